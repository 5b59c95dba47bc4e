// The POSIX services: the Services implementation over the drives of PosixDrives, each
// operation resolving its program path and handing the native one to the file of its concern
// (PosixListing, FolderAncestry, PosixCopy, FileIo, Launch, RuntimeLock).
#include "services/posix/PosixServices.h"

#include "base/Shortcut.h"
#include "base/Text.h"
#include "services/posix/DeviceFlush.h"
#include "services/posix/DeviceNames.h"
#include "services/posix/DriveTable.h"
#include "services/posix/FileIo.h"
#include "services/posix/FolderAncestry.h"
#include "services/posix/Launch.h"
#include "services/posix/LettersFile.h"
#include "services/posix/MeasureFiles.h"
#include "services/posix/MountTable.h"
#include "services/posix/Parallel.h"
#include "services/posix/PosixCopy.h"
#include "services/posix/PosixDrives.h"
#include "services/posix/PosixFailure.h"
#include "services/posix/PosixListing.h"
#include "services/posix/PosixLock.h"
#include "services/posix/RefusedCalls.h"
#include "services/posix/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace tl {

namespace {

using posix::Drive;
using posix::failure;
using posix::fileFailure;

constexpr size_t shortcutLimit = 1 << 20;
// The settings file is small; the limit only keeps a wrong path from exhausting memory.
constexpr size_t wholeFileLimit = 256 << 20;
// Copies onto a volume flushed whole start going to the device at once from this size on: the
// writes of larger files then overlap the copies, smaller ones go out faster all together.
constexpr uint64_t headStartOnWholeVolumes = 64 << 10;
// Removals of one call run on this many threads, however many cores there are: each mostly
// waits for the journal.
constexpr unsigned deleteThreads = 8;

std::string nativeFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string executablePath() {
#ifdef __APPLE__
    char buffer[PATH_MAX];
    uint32_t size = sizeof buffer;
    if (_NSGetExecutablePath(buffer, &size) != 0)
        return {};
    char resolved[PATH_MAX];
    return ::realpath(buffer, resolved) ? std::string(resolved) : std::string(buffer);
#else
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
#endif
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string("/");
}

// The program's folder in native form.
std::string nativeAppFolder(const std::string& appFolder) {
    return appFolder.empty() ? nativeFolderOf(executablePath()) : appFolder;
}

class PosixServices final : public Services {
public:
    // Over the fixed drives of a drive table.
    PosixServices(const std::vector<Drive>& drives, const std::string& appFolder)
        : m_drives(drives), m_appFolder(m_drives.programFormOf(appFolder)),
          m_nativeAppFolder(appFolder) {}

    // Over the volumes of a mount table, with the letters remembered in `letters`.
    PosixServices(std::shared_ptr<posix::VolumeSource> volumes,
                  std::unique_ptr<posix::LettersFile> letters, const std::string& appFolder)
        : m_drives(std::move(volumes), std::move(letters)),
          m_appFolder(m_drives.programFormOf(appFolder)), m_nativeAppFolder(appFolder) {}

    // --- FileServices ---

    Result<std::vector<std::u16string>> ListFolder(const std::u16string& folder,
                                                   bool includeFolders) override {
        auto target = m_drives.resolve(folder);
        if (!target)
            return target.error();
        return posix::ListNativeFolder(target.value().native, folder, includeFolders, m_listed);
    }

    Result<std::unique_ptr<FolderHandle>> OpenFolder(const std::u16string& path,
                                                     FolderHandle* parent,
                                                     std::u16string_view name) override {
        if (posix::IsOpenFolder(parent))
            return posix::OpenSubfolder(*parent, name, path);
        auto target = m_drives.resolve(path);
        if (!target)
            return target.error();
        return posix::OpenNativeFolder(target.value().native, path);
    }

    Result<FolderContents> ReadFolder(FolderHandle& folder, const std::u16string& path) override {
        if (!posix::IsOpenFolder(&folder))
            return FileServices::ReadFolder(folder, path);
        return posix::ReadOpenFolder(folder, path);
    }

    bool IsFolder(const std::u16string& path) override {
        // The folder walk asks this of every name that a listing just returned; the listing
        // already knows the answer, so a stat per file is saved.
        if (const std::optional<bool> known = m_listed.folderAt(path))
            return *known;
        auto target = m_drives.resolve(path);
        struct stat st;
        return target && ::stat(target.value().native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    Result<std::vector<FolderId>> FolderAncestry(const std::u16string& path) override {
        auto target = m_drives.resolve(path);
        if (!target)
            return target.error();
        return posix::FolderAncestryAt(target.value().native, path);
    }

    Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string& destFolder,
                                 const CopyRules& rules) override {
        auto from = m_drives.resolve(source);
        if (!from)
            return from.error();
        if (from.value().name.empty())
            return failure(EISDIR, source);
        auto folder = m_drives.resolve(destFolder);
        if (!folder)
            return folder.error();
        dev_t sourceVolume = 0;
        auto copied = posix::CopyToFolder(
            from.value(), folder.value(), source, destFolder, rules, m_refusedCalls,
            flushedOneByOne(folder.value()) ? 0 : headStartOnWholeVolumes, sourceVolume);
        if (copied) {
            noteSourceVolume(sourceVolume);
            m_unflushedBytes += copied.value();
        }
        return copied;
    }

    Result<std::string> ReadWholeFile(const std::u16string& path) override {
        return read(path, wholeFileLimit);
    }

    Result<std::string> ReadFileStart(const std::u16string& path, size_t count) override {
        return read(path, count, true);
    }

    bool EntryExists(const std::u16string& path, bool foldersCount) override {
        auto target = m_drives.resolve(path);
        struct stat st;
        if (!target || ::stat(target.value().native.c_str(), &st) != 0)
            return false;
        if (S_ISDIR(st.st_mode))
            return foldersCount;
        return S_ISREG(st.st_mode) && !target.value().name.starts_with('.');
    }

    Result<FolderId> FolderIdentity(const std::u16string& path) override {
        auto st = statOf(path);
        if (!st)
            return st.error();
        if (!S_ISDIR(st.value().st_mode))
            return failure(ENOTDIR, path);
        return FolderId{static_cast<uint64_t>(st.value().st_dev),
                        static_cast<uint64_t>(st.value().st_ino)};
    }

    std::vector<int64_t> FileLengths(const std::vector<FolderFile>& files) override {
        return posix::MeasureFiles(measureGroups(files), files);
    }

    std::vector<FileStamp> FileStamps(const std::vector<FolderFile>& files) override {
        return posix::StampFiles(measureGroups(files), files);
    }

    // Each folder is resolved once here; the stats, one name each below its open folder, run on
    // several threads. A folder that does not resolve leaves its files unmeasured.
    std::vector<posix::MeasureGroup> measureGroups(const std::vector<FolderFile>& files) {
        m_drives.refresh();
        std::vector<posix::MeasureGroup> groups;
        for (size_t i = 0; i < files.size();) {
            const std::u16string_view folder = files[i].folder;
            size_t end = i + 1;
            while (end < files.size() && files[end].folder == folder)
                ++end;
            if (auto target = m_drives.resolveKnown(std::u16string(folder) + u"\\"))
                groups.push_back({std::move(target.value().native), i, end - i});
            i = end;
        }
        return groups;
    }

    Result<FileId> FileIdentity(const std::u16string& path) override {
        auto st = statOf(path);
        if (!st)
            return st.error();
        return FileId{static_cast<uint64_t>(st.value().st_dev),
                      static_cast<uint64_t>(st.value().st_ino)};
    }

    Result<int64_t> FileLength(const std::u16string& path) override {
        auto st = statOf(path);
        if (!st)
            return st.error();
        if (S_ISDIR(st.value().st_mode))
            return failure(EISDIR, path);
        return static_cast<int64_t>(st.value().st_size);
    }

    Result<int64_t> ModificationTime(const std::u16string& path) override {
        auto st = statOf(path);
        if (!st)
            return st.error();
#ifdef __APPLE__
        const struct timespec when = st.value().st_mtimespec;
#else
        const struct timespec when = st.value().st_mtim;
#endif
        return static_cast<int64_t>(when.tv_sec) * 1000000000 + when.tv_nsec;
    }

    Status DeleteFile(const std::u16string& path) override {
        auto target = m_drives.resolve(path);
        if (!target)
            return target.error();
        // unlink never removes a folder, and removes a link rather than what it points to.
        if (::unlink(target.value().native.c_str()) != 0)
            return failure(errno, path);
        return {};
    }

    std::vector<Status> DeleteFiles(const std::vector<std::u16string>& paths) override {
        std::vector<Status> results(paths.size());
        std::vector<std::string> natives(paths.size());
        for (size_t i = 0; i < paths.size(); ++i)
            if (auto target = m_drives.resolve(paths[i]))
                natives[i] = std::move(target.value().native);
            else
                results[i] = target.error();
        // A removal waits for the file system's journal, which commits many of them together.
        std::vector<int> errors(paths.size(), 0);
        posix::ForEachPiece(paths.size(), deleteThreads, [&](size_t i) {
            if (!natives[i].empty() && ::unlink(natives[i].c_str()) != 0)
                errors[i] = errno;
        });
        for (size_t i = 0; i < paths.size(); ++i)
            if (errors[i] != 0)
                results[i] = failure(errors[i], paths[i]);
        return results;
    }

    Status MakeFolder(const std::u16string& path) override {
        auto target = m_drives.resolve(path);
        if (!target)
            return target.error();
        if (::mkdir(target.value().native.c_str(), 0777) != 0)
            return failure(errno, path);
        return {};
    }

    Result<bool> RemoveEmptyFolder(const std::u16string& path) override {
        auto target = m_drives.resolve(path);
        if (!target)
            return target.error();
        // rmdir removes only an empty folder, and refuses a link (ENOTDIR) rather than follow it.
        if (::rmdir(target.value().native.c_str()) == 0)
            return true;
        if (errno == ENOTEMPTY || errno == EEXIST)
            return false;
        return failure(errno, path);
    }

    bool CanWriteFolder(const std::u16string& path) override {
        auto target = m_drives.resolve(path);
        // access() also says EROFS for a read-only mount, for root as well.
        return target && ::access(target.value().native.c_str(), W_OK | X_OK) == 0;
    }

    bool NamesIgnoreCase(const std::u16string& folder) override {
        auto target = m_drives.resolve(folder);
        if (!target)
            return false;
        if (!target.value().fileSystem.empty())
            return posix::NamesIgnoreCase(target.value().fileSystem);
        // A drive of a drive table: the file system that the folder lies on.
        struct statfs system;
        if (::statfs(target.value().native.c_str(), &system) != 0)
            return false;
        return posix::NamesIgnoreCase(static_cast<int64_t>(system.f_type));
    }

    Result<uint16_t> Attributes(const std::u16string& path) override {
        // The entry itself: a link's target may be anybody's file, anywhere.
        auto target = m_drives.resolve(path);
        if (!target)
            return target.error();
        struct stat st;
        if (::lstat(target.value().native.c_str(), &st) != 0)
            return failure(errno, path);
        if (S_ISLNK(st.st_mode))
            return uint16_t{0}; // a link has no permission bits of its own
        uint16_t attributes = 0;
        if (!(st.st_mode & S_IWUSR))
            attributes |= AttrReadOnly;
        if (S_ISDIR(st.st_mode))
            attributes |= AttrFolder;
        return attributes;
    }

    Result<EntryKind> EntryKindOf(const std::u16string& path) override {
        auto target = m_drives.resolve(path);
        if (!target)
            return target.error();
        struct stat st;
        if (::lstat(target.value().native.c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                return EntryKind::Missing;
            return failure(errno, path);
        }
        return S_ISREG(st.st_mode) ? EntryKind::PlainFile : EntryKind::Other;
    }

    Status SetAttributes(const std::u16string& path, uint16_t attributes) override {
        auto target = m_drives.resolve(path);
        if (!target)
            return target.error();
        struct stat st;
        if (::lstat(target.value().native.c_str(), &st) != 0)
            return failure(errno, path);
        // chmod would change what the link points to; the link itself has nothing to change.
        if (S_ISLNK(st.st_mode))
            return {};
        const mode_t mode =
            (attributes & AttrReadOnly) ? (st.st_mode & ~S_IWUSR) : (st.st_mode | S_IWUSR);
        if (mode != st.st_mode && ::chmod(target.value().native.c_str(), mode & 07777) != 0)
            return failure(errno, path);
        return {};
    }

    Status FlushFiles(const std::vector<std::u16string>& paths) override {
        std::vector<posix::FlushTarget> natives;
        for (const std::u16string& path : paths) {
            auto target = m_drives.resolve(path);
            if (!target)
                return target.error();
            natives.push_back({target.value().native, target.value().fileSystem});
        }
        if (natives.empty())
            return {};
        const std::vector<dev_t> shared = busyVolumes();
        m_unflushedBytes = 0;
        m_flushWays.clear();
        if (const int err = posix::FlushToDevice(natives, shared))
            return failure(err, paths.front());
        return {};
    }

    Status RemoveTemporaryFiles(const std::u16string& folder) override {
        auto target = m_drives.resolve(folder);
        if (!target)
            return target.error();
        if (const int err = posix::RemoveTemporaryFilesIn(target.value().native))
            return failure(err, folder);
        return {};
    }

    Status WriteFileAtomic(const std::u16string& path, const std::string& bytes) override {
        auto target = m_drives.resolve(path);
        if (!target)
            return target.error();
        if (target.value().name.empty())
            return failure(EISDIR, path);
        if (const int err = posix::WriteAtomically(target.value().native, bytes))
            return fileFailure(err, path, target.value().native);
        return {};
    }

    Result<int64_t> WriteFileWith(const std::u16string& path, const std::string& bytes,
                                  const CopyRules& rules) override {
        if (int64_t(bytes.size()) > rules.byteLimit)
            return failure(EFBIG, path);
        auto target = m_drives.resolve(path);
        if (!target)
            return target.error();
        if (target.value().name.empty())
            return failure(EISDIR, path);
        // Only the renaming calls matter here; what the volume refused is learnt anew for each
        // write, whose fallbacks do the same.
        posix::KernelCalls calls;
        calls.unnamedFile = false;
        if (const int err = posix::WriteBeside(target.value().native, bytes, rules.replace, calls))
            return fileFailure(err, path, target.value().native);
        m_unflushedBytes += int64_t(bytes.size());
        return int64_t(bytes.size());
    }

    // --- DriveServices ---

    bool DriveExists(char16_t letter) override {
        return m_drives.DriveExists(letter);
    }
    bool IsReady(char16_t letter) override {
        return m_drives.IsReady(letter);
    }
    int16_t DriveType(char16_t letter) override {
        return m_drives.DriveType(letter);
    }
    Result<int64_t> FreeSpace(char16_t letter) override {
        return m_drives.FreeSpace(letter);
    }
    Result<std::u16string> VolumeIdentity(char16_t letter) override {
        return m_drives.VolumeIdentity(letter);
    }
    std::optional<std::u16string> FromNativePath(const std::string& native) override {
        return m_drives.FromNativePath(native);
    }
    std::optional<std::u16string> NativePathText(const std::u16string& path) override {
        auto target = m_drives.resolve(path);
        if (!target)
            return std::nullopt;
        return Utf8ToUtf16(target.value().native);
    }

    // --- DesktopServices ---

    std::u16string AppFolder() override {
        return m_appFolder;
    }

    Result<std::u16string> UserSettingsFolder() override {
        const std::string native = posix::UserSettingsFolder();
        if (auto path = FromNativePath(native))
            return *path;
        return Error{std::make_error_code(std::errc::no_such_device),
                     u"the folder for settings " + Utf8ToUtf16(native) +
                         u" is on no drive that Tumbleload knows"};
    }

    Result<std::u16string> UserCacheFolder() override {
        const std::string native = posix::UserCacheFolder();
        if (auto path = FromNativePath(native))
            return *path;
        return Error{std::make_error_code(std::errc::no_such_device),
                     u"the folder for caches " + Utf8ToUtf16(native) +
                         u" is on no drive that Tumbleload knows"};
    }

    std::optional<std::u16string> UserRuntimeFolder() override {
        // Made here, private to the user, as the lock's own fallback (RuntimeLock) expects of
        // the same folder.
        const std::string native = posix::UserRuntimeFolder();
        if (native.empty() || posix::MakeFolders(native) != 0)
            return std::nullopt;
        return FromNativePath(native);
    }

    Status OpenExplorer() override {
#ifdef __APPLE__
        const std::string program = "open";
#else
        const std::string program = "xdg-open";
#endif
        if (const int err = posix::StartDetached({program, homeFolder()}))
            return failure(err, Utf8ToUtf16(program));
        return {};
    }

    Status ShowNotification(const std::u16string& title, const std::u16string& text) override {
#ifdef __APPLE__
        // No notification tool ships with the system; the front end prints its lines anyway.
        (void)title, (void)text;
#else
        // notify-send (libnotify) where the desktop has it; a desktop without it shows nothing.
        posix::StartDetached({"notify-send", "--app-name=Tumbleload", "--icon=tumbleload",
                              Utf16ToUtf8(title), Utf16ToUtf8(text)});
#endif
        return {};
    }

    Result<std::u16string> ShortcutTarget(const std::u16string& path) override {
        auto bytes = read(path, shortcutLimit);
        if (!bytes)
            return bytes.error();
        return ReadShortcutFile(path, bytes.value());
    }

    std::vector<std::u16string> TakeNotices() override {
        return m_drives.TakeNotices();
    }

    // --- InstanceServices ---

    Result<std::unique_ptr<InstanceLock>> LockInstance(const std::u16string& path) override {
        auto target = m_drives.resolve(path);
        if (!target)
            return target.error();
        return posix::LockInstanceAt(target.value().native, path);
    }

private:
    Result<struct stat> statOf(const std::u16string& path) {
        auto target = m_drives.resolve(path);
        if (!target)
            return target.error();
        struct stat st;
        if (posix::StatNative(target.value().native, st) != 0)
            return failure(errno, path);
        return st;
    }

    // The file whole, at most `limit` bytes of it; or with `start` its first `limit` bytes.
    Result<std::string> read(const std::u16string& path, size_t limit, bool start = false) {
        auto target = m_drives.resolve(path);
        if (!target)
            return target.error();
        std::string bytes;
        const std::string& native = target.value().native;
        if (const int err = start ? posix::ReadStart(native, bytes, limit)
                                  : posix::ReadAll(native, bytes, limit))
            return fileFailure(err, path, native);
        return bytes;
    }

    // The volumes not to flush whole. One that holds the system, the home folder, the program
    // or a library is not flushed whole while other programs have much to write: that is not
    // the run's to wait for. With little pending beyond what this program copied, a syncfs
    // there costs less than a flush of each copy.
    std::vector<dev_t> busyVolumes() const {
        const std::optional<int64_t> pending = posix::PendingWrites();
        if (pending && posix::OthersPendingIsSmall(*pending, m_unflushedBytes))
            return {};
        std::vector<dev_t> shared = m_sourceVolumes;
        for (const std::string& folder : {std::string("/"), homeFolder(), m_nativeAppFolder}) {
            struct stat st;
            if (!folder.empty() && ::stat(folder.c_str(), &st) == 0)
                shared.push_back(st.st_dev);
        }
        return shared;
    }

    // Whether copies into `folder` will be flushed one by one, as the volume looks at the first
    // copy there since the last flush.
    bool flushedOneByOne(const posix::Target& folder) {
        const auto known = m_flushWays.find(folder.native);
        if (known != m_flushWays.end())
            return known->second;
        bool oneByOne = true;
#ifdef __linux__
        struct stat st;
        struct statfs sf;
        if (::stat(folder.native.c_str(), &st) == 0 && ::statfs(folder.native.c_str(), &sf) == 0)
            oneByOne =
                posix::ChooseFlushWay(st.st_dev, static_cast<long>(sf.f_type), folder.fileSystem,
                                      busyVolumes(),
                                      posix::SyncfsReportsErrors()) == posix::FlushWay::EachFile;
#endif
        m_flushWays.emplace(folder.native, oneByOne);
        return oneByOne;
    }

    void noteSourceVolume(dev_t volume) {
        if (volume != 0 && std::find(m_sourceVolumes.begin(), m_sourceVolumes.end(), volume) ==
                               m_sourceVolumes.end())
            m_sourceVolumes.push_back(volume);
    }

    posix::DriveState m_drives;
    std::u16string m_appFolder;
    std::string m_nativeAppFolder;
    // The volumes that copies were read from: the library's.
    std::vector<dev_t> m_sourceVolumes;
    int64_t m_unflushedBytes = 0; // copied since the last flush
    // Destination folders since the last flush, and whether their copies are flushed one by one.
    std::unordered_map<std::string, bool> m_flushWays;
    posix::ListedKinds m_listed;
    // The copies' kernel calls that a device's file system refused, not tried there again.
    posix::RefusedCalls m_refusedCalls;
};

} // namespace

Result<std::unique_ptr<Services>> CreatePosixServices(const PosixServicesOptions& options) {
    std::vector<Drive> drives;
    if (options.driveTable.empty()) {
        // The letters describe the user's volumes, not a copy of the program: they live in the
        // user's folder for settings whether the program is portable or not.
        const std::string appFolder = nativeAppFolder(options.appFolder);
        const bool inUsersFolder = options.lettersFile.empty();
        std::string lettersFile = inUsersFolder
                                      ? posix::UserSettingsFolder() + "/" + posix::lettersFileName
                                      : options.lettersFile;
        const std::string earlier =
            (appFolder == "/" ? std::string() : appFolder) + "/" + posix::lettersFileName;
        if (inUsersFolder && options.rememberLetters) {
            posix::AdoptLettersFile(earlier, lettersFile);
        } else if (inUsersFolder) {
            struct stat st;
            if (::lstat(lettersFile.c_str(), &st) != 0 && errno == ENOENT)
                lettersFile = earlier; // what a program that writes would carry over
        }
        std::shared_ptr<posix::VolumeSource> volumes =
            options.volumes ? options.volumes : posix::SystemVolumeSource();
        return std::unique_ptr<Services>(std::make_unique<PosixServices>(
            std::move(volumes),
            std::make_unique<posix::LettersFile>(lettersFile, inUsersFolder,
                                                 options.rememberLetters),
            appFolder));
    } else {
        std::string text;
        // Named by the user, perhaps as a pipe (a shell's process substitution).
        if (const int err = posix::ReadAll(options.driveTable, text, 1 << 20, true))
            return fileFailure(err, Utf8ToUtf16(options.driveTable), options.driveTable);
        auto parsed = posix::ParseDriveTable(text, options.driveTable);
        if (!parsed)
            return parsed.error();
        drives = std::move(parsed.value());
        // The file system decides which names a device takes and how its copies are flushed.
        for (Drive& drive : drives)
            if (drive.ready && drive.fileSystem.empty())
                drive.fileSystem = posix::FileSystemHolding(drive.root);
    }
    return std::unique_ptr<Services>(
        std::make_unique<PosixServices>(drives, nativeAppFolder(options.appFolder)));
}

Result<std::unique_ptr<Services>> CreatePlatformServices(PlatformUse use) {
    PosixServicesOptions options;
    options.rememberLetters = use != PlatformUse::OnlyReads;
    if (const char* table = std::getenv("TUMBLELOAD_DRIVES"))
        options.driveTable = table;
    return CreatePosixServices(options);
}

} // namespace tl
