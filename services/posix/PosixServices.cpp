// The POSIX services: drive letters over native folders, and the file operations on them.
#include "services/posix/PosixServices.h"

#include "base/Shortcut.h"
#include "base/Text.h"
#include "services/posix/DeviceNames.h"
#include "services/posix/DriveTable.h"
#include "services/posix/FileIo.h"
#include "services/posix/Launch.h"
#include "services/posix/LettersFile.h"
#include "services/posix/MeasureFiles.h"
#include "services/posix/MountTable.h"
#include "services/posix/NativePath.h"
#include "services/posix/RuntimeLock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace tl {

namespace {

// The open lock file; closing it releases the flock.
class FileLock final : public InstanceLock {
public:
    explicit FileLock(int fd) : m_fd(fd) {}
    ~FileLock() override { ::close(m_fd); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

using posix::Drive;
using posix::DriveMap;

constexpr size_t shortcutLimit = 1 << 20;
// The settings file is small; the limit only keeps a wrong path from exhausting memory.
constexpr size_t wholeFileLimit = 256 << 20;

Error failure(int code, const std::u16string& path) {
    const std::error_code ec(code, std::generic_category());
    return Error{ec, path + u": " + Utf8ToUtf16(ec.message())};
}

Error failure(int code, const std::u16string& path, std::string_view why) {
    return Error{std::error_code(code, std::generic_category()), path + u": " + Utf8ToUtf16(why)};
}

// The failure of reading, writing or locking the file `path` (at `native`): an entry that is no
// regular file is named for what it is, and said to be left alone.
Error fileFailure(int code, const std::u16string& path, const std::string& native) {
    if (code == posix::NotRegularFile || code == EISDIR) {
        const std::string kind = posix::NonRegularKind(native);
        if (!kind.empty())
            return Error{std::error_code(code, std::generic_category()),
                         path + u" is not a regular file (" + Utf8ToUtf16(kind) +
                             u"); it was left as it is"};
    }
    return failure(code, path);
}

std::u16string driveName(char16_t letter) {
    return std::u16string{letter, u':'};
}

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

// An open folder of a path of any length and the last name below it, for the calls that take a
// folder and a name; the folder is AT_FDCWD when the path fits one call.
struct NativeAt {
    int folder = AT_FDCWD;
    std::string name;
    NativeAt() = default;
    NativeAt(const NativeAt&) = delete;
    NativeAt& operator=(const NativeAt&) = delete;
    ~NativeAt() {
        if (folder >= 0)
            ::close(folder);
    }
};

bool openAt(const std::string& native, NativeAt& at) {
    if (native.size() < PATH_MAX) {
        at.name = native;
        return true;
    }
    const size_t slash = native.rfind('/');
    at.name = native.substr(slash + 1);
    at.folder = posix::OpenNative(slash == 0 ? std::string("/") : native.substr(0, slash),
                                  O_RDONLY | O_DIRECTORY);
    return at.folder >= 0;
}

int statNative(const std::string& native, struct stat& st) {
    NativeAt at;
    if (!openAt(native, at))
        return -1;
    return ::fstatat(at.folder, at.name.c_str(), &st, 0);
}

// A folder that the walk holds open.
struct PosixFolder final : FolderHandle {
    explicit PosixFolder(int descriptor) : fd(descriptor) {}
    ~PosixFolder() override { ::close(fd); }
    int fd;
};

// Lets the listing cache be searched with a view of the name.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view name) const {
        return std::hash<std::u16string_view>{}(name);
    }
};

// The program's folder in native form.
std::string nativeAppFolder(const std::string& appFolder) {
    return appFolder.empty() ? nativeFolderOf(executablePath()) : appFolder;
}

class PosixServices final : public Services {
public:
    // Over the fixed drives of a drive table.
    PosixServices(const std::vector<Drive>& drives, const std::string& appFolder) {
        setDrives(drives);
        m_appFolder = programFormOf(appFolder);
    }

    // Over the volumes of a mount table, with the letters remembered in `letters`.
    PosixServices(std::shared_ptr<posix::VolumeSource> volumes,
                  std::unique_ptr<posix::LettersFile> letters, const std::string& appFolder)
        : m_volumes(std::move(volumes)), m_letters(std::move(letters)) {
        refreshDrives(true);
        m_appFolder = programFormOf(appFolder);
    }

    Result<std::vector<std::u16string>> ListFolder(const std::u16string& folder,
                                                   bool includeFolders) override {
        auto target = resolve(folder);
        if (!target)
            return target.error();
        const int fd = posix::OpenNative(target.value().native, O_RDONLY | O_DIRECTORY);
        DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!dir) {
            const int err = errno;
            if (fd >= 0)
                ::close(fd);
            return failure(err, folder);
        }
        std::vector<std::u16string> names;
        if (includeFolders) {
            m_listed.folder = folder;
            m_listed.isFolder.clear();
        }
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (!posix::IsListableName(name))
                continue;
            bool isFile = entry->d_type == DT_REG;
            bool isFolder = entry->d_type == DT_DIR;
            // A link counts as what it points to; some file systems give no type at all.
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0) {
                    isFile = S_ISREG(st.st_mode);
                    isFolder = S_ISDIR(st.st_mode);
                }
            }
            if (isFile || (includeFolders && isFolder)) {
                names.push_back(Utf8ToUtf16(name));
                if (includeFolders)
                    m_listed.isFolder.emplace(names.back(), isFolder);
            }
            errno = 0;
        }
        const int readError = errno;
        ::closedir(dir);
        if (readError != 0)
            return failure(readError, folder);
        // The file system's own order depends on hashes; code-unit order is the same everywhere.
        std::sort(names.begin(), names.end());
        if (includeFolders)
            names.insert(names.begin(), {u".", u".."});
        return names;
    }

    Result<std::unique_ptr<FolderHandle>> OpenFolder(const std::u16string& path,
                                                     FolderHandle* parent,
                                                     std::u16string_view name) override {
        int fd = -1;
        if (auto* open = dynamic_cast<PosixFolder*>(parent)) {
            fd = ::openat(open->fd, Utf16ToUtf8(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } else {
            auto target = resolve(path);
            if (!target)
                return target.error();
            fd = posix::OpenNative(target.value().native, O_RDONLY | O_DIRECTORY);
        }
        if (fd < 0)
            return failure(errno, path);
        return std::unique_ptr<FolderHandle>(std::make_unique<PosixFolder>(fd));
    }

    Result<FolderContents> ReadFolder(FolderHandle& folder, const std::u16string& path) override {
        auto* open = dynamic_cast<PosixFolder*>(&folder);
        if (!open)
            return Services::ReadFolder(folder, path);
        // The listing reads through its own descriptor; the handle's stays for the subfolders.
        const int fd = ::dup(open->fd);
        DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!dir) {
            const int err = errno;
            if (fd >= 0)
                ::close(fd);
            return failure(err, path);
        }
        ::rewinddir(dir);
        FolderContents contents;
        std::vector<std::pair<std::u16string, Result<FolderId>>> folders;
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (!posix::IsListableName(name)) {
                errno = 0;
                continue;
            }
            bool isFile = entry->d_type == DT_REG;
            bool isFolder = entry->d_type == DT_DIR;
            struct stat st;
            bool known = false;
            // A link counts as what it points to; some file systems give no type at all.
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN || isFolder) {
                known = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0;
                const int statError = errno;
                if (known) {
                    isFile = S_ISREG(st.st_mode);
                    isFolder = S_ISDIR(st.st_mode);
                }
                if (isFolder) {
                    std::u16string program = Utf8ToUtf16(name);
                    if (known)
                        folders.emplace_back(std::move(program),
                                             FolderId{static_cast<uint64_t>(st.st_dev),
                                                      static_cast<uint64_t>(st.st_ino)});
                    else
                        folders.emplace_back(program, failure(statError, path + u"\\" + program));
                }
            }
            if (isFile)
                contents.files.push_back(Utf8ToUtf16(name));
            errno = 0;
        }
        const int readError = errno;
        ::closedir(dir);
        if (readError != 0)
            return failure(readError, path);
        // The same order as ListFolder gives.
        std::sort(contents.files.begin(), contents.files.end());
        std::sort(folders.begin(), folders.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        contents.folders.reserve(folders.size());
        for (auto& [name, id] : folders)
            contents.folders.push_back({std::move(name), std::move(id)});
        return contents;
    }

    bool EntryExists(const std::u16string& path, bool foldersCount) override {
        auto target = resolve(path);
        struct stat st;
        if (!target || ::stat(target.value().native.c_str(), &st) != 0)
            return false;
        if (S_ISDIR(st.st_mode))
            return foldersCount;
        return S_ISREG(st.st_mode) && !target.value().name.starts_with('.');
    }

    bool IsFolder(const std::u16string& path) override {
        // The folder walk asks this of every name that a listing just returned; the listing
        // already knows the answer, so a stat per file is saved.
        if (path.size() > m_listed.folder.size() && path.starts_with(m_listed.folder)) {
            auto known =
                m_listed.isFolder.find(std::u16string_view(path).substr(m_listed.folder.size()));
            if (known != m_listed.isFolder.end())
                return known->second;
        }
        auto target = resolve(path);
        struct stat st;
        return target && ::stat(target.value().native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

    Result<std::vector<FolderId>> FolderAncestry(const std::u16string& path) override {
        auto target = resolve(path);
        if (!target)
            return target.error();
            // Opening the folder follows every link on its path; each ".." from there is the real
            // parent, across mount points up to "/". A path-only descriptor needs no permission to
            // read the folders it passes.
#ifdef O_PATH
        constexpr int flags = O_PATH | O_DIRECTORY;
#else
        constexpr int flags = O_RDONLY | O_DIRECTORY;
#endif
        int fd = posix::OpenNative(target.value().native, flags);
        if (fd < 0)
            return failure(errno, path);
        std::vector<FolderId> ancestry;
        // Deeper than any real tree: a file system that never reaches its root is an error.
        constexpr size_t depthLimit = 1 << 16;
        for (;;) {
            struct stat st;
            if (::fstat(fd, &st) != 0) {
                const int err = errno;
                ::close(fd);
                return failure(err, path);
            }
            const FolderId id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
            if (!ancestry.empty() && ancestry.back() == id)
                break; // ".." of the root is the root
            ancestry.push_back(id);
            if (ancestry.size() > depthLimit) {
                ::close(fd);
                return failure(ELOOP, path, "its parents never reach the root");
            }
            const int parent = ::openat(fd, "..", flags | O_CLOEXEC);
            const int err = errno;
            ::close(fd);
            if (parent < 0)
                return failure(err, path);
            fd = parent;
        }
        ::close(fd);
        return ancestry;
    }

    Result<std::u16string> VolumeIdentity(char16_t letter) override {
        refreshDrives();
        const Drive* drive = m_drives.find(letter);
        if (!drive || !drive->ready)
            return failure(ENODEV, driveName(letter), "the drive is not ready");
        // A drive of a drive table is its folder.
        return Utf8ToUtf16(drive->identity.empty() ? "root " + drive->root : drive->identity);
    }

    std::vector<int64_t> FileLengths(const std::vector<FolderFile>& files) override {
        // Each folder is resolved once here; the stats, one name each below its open folder,
        // run on several threads. A folder that does not resolve leaves its files to FileLength.
        refreshDrives();
        std::vector<posix::MeasureGroup> groups;
        for (size_t i = 0; i < files.size();) {
            const std::u16string_view folder = files[i].folder;
            size_t end = i + 1;
            while (end < files.size() && files[end].folder == folder)
                ++end;
            if (auto target = resolveKnown(std::u16string(folder) + u"\\"))
                groups.push_back({std::move(target.value().native), i, end - i});
            i = end;
        }
        return posix::MeasureFiles(groups, files);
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
        auto target = resolve(path);
        if (!target)
            return target.error();
        // unlink never removes a folder, and removes a link rather than what it points to.
        if (::unlink(target.value().native.c_str()) != 0)
            return failure(errno, path);
        return {};
    }

    Status MakeFolder(const std::u16string& path) override {
        auto target = resolve(path);
        if (!target)
            return target.error();
        if (::mkdir(target.value().native.c_str(), 0777) != 0)
            return failure(errno, path);
        return {};
    }

    std::u16string AppFolder() override {
        return m_appFolder;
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

    bool DriveExists(char16_t letter) override {
        refreshDrives();
        return m_drives.find(letter) != nullptr;
    }

    bool IsReady(char16_t letter) override {
        refreshDrives();
        const Drive* drive = m_drives.find(letter);
        struct stat st;
        return drive && drive->ready && ::stat(drive->root.c_str(), &st) == 0 &&
               S_ISDIR(st.st_mode);
    }

    int16_t DriveType(char16_t letter) override {
        refreshDrives();
        const Drive* drive = m_drives.find(letter);
        return drive ? drive->kind : 0;
    }

    bool NamesIgnoreCase(const std::u16string& folder) override {
        auto target = resolve(folder);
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

    Result<int64_t> FreeSpace(char16_t letter) override {
        refreshDrives();
        const Drive* drive = m_drives.find(letter);
        if (!drive || !drive->ready)
            return failure(ENODEV, driveName(letter), "the drive is not ready");
        if (drive->freeBytes)
            return *drive->freeBytes;
        struct statvfs vfs;
        if (::statvfs(drive->root.c_str(), &vfs) != 0)
            return failure(errno, driveName(letter) + u"\\");
        const unsigned long long bytes =
            static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
        return static_cast<int64_t>(std::min<unsigned long long>(bytes, INT64_MAX));
    }

    Result<uint16_t> Attributes(const std::u16string& path) override {
        // The entry itself: a link's target may be anybody's file, anywhere.
        auto target = resolve(path);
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
        auto target = resolve(path);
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
        auto target = resolve(path);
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

    Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string& destFolder,
                                 const CopyRules& rules) override {
        auto from = resolve(source);
        if (!from)
            return from.error();
        if (from.value().name.empty())
            return failure(EISDIR, source);
        auto folder = resolve(destFolder);
        if (!folder)
            return folder.error();
        if (auto refused = deviceRefusal(from.value(), folder.value()))
            return failure(refused->first, withName(destFolder, from.value().name),
                           refused->second);
        const std::string destination =
            posix::JoinNative(folder.value().native, {from.value().name});
        // A source deeper than one call can name is reached through its open folder.
        NativeAt sourceAt;
        std::string sourcePath = from.value().native;
        if (sourcePath.size() >= PATH_MAX) {
            if (!openAt(sourcePath, sourceAt))
                return failure(errno, source);
            sourcePath = "/proc/self/fd/" + std::to_string(sourceAt.folder) + "/" + sourceAt.name;
        }
        int64_t copied = 0;
        if (auto failed = posix::CopyFileTo(sourcePath, destination, rules.replace, rules.byteLimit,
                                            copied)) {
            if (failed->atSource && failed->code == EFBIG)
                return failure(EFBIG, source, "the file is longer than the space left for it");
            if (failed->atSource)
                return failure(failed->code, source);
            std::u16string destPath = destFolder;
            if (destPath.empty() || destPath.back() != u'\\')
                destPath.push_back(u'\\');
            destPath += Utf8ToUtf16(from.value().name);
            if (failed->code == EEXIST)
                return failure(EEXIST, destPath, "a file of that name is already on the device");
            return failure(failed->code, destPath);
        }
        return copied;
    }

    Status FlushFiles(const std::vector<std::u16string>& paths) override {
        std::vector<std::string> natives;
        for (const std::u16string& path : paths) {
            auto target = resolve(path);
            if (!target)
                return target.error();
            natives.push_back(target.value().native);
        }
        if (natives.empty())
            return {};
        if (const int err = posix::FlushToDevice(natives))
            return failure(err, paths.front());
        return {};
    }

    Status RemoveTemporaryFiles(const std::u16string& folder) override {
        auto target = resolve(folder);
        if (!target)
            return target.error();
        if (const int err = posix::RemoveTemporaryFilesIn(target.value().native))
            return failure(err, folder);
        return {};
    }

    Result<std::u16string> ShortcutTarget(const std::u16string& path) override {
        auto bytes = read(path, shortcutLimit);
        if (!bytes)
            return bytes.error();
        return ReadShortcutFile(path, bytes.value());
    }

    Result<std::string> ReadWholeFile(const std::u16string& path) override {
        return read(path, wholeFileLimit);
    }

    Status WriteFileAtomic(const std::u16string& path, const std::string& bytes) override {
        auto target = resolve(path);
        if (!target)
            return target.error();
        if (target.value().name.empty())
            return failure(EISDIR, path);
        if (const int err = posix::WriteAtomically(target.value().native, bytes))
            return fileFailure(err, path, target.value().native);
        return {};
    }

    std::optional<std::u16string> FromNativePath(const std::string& native) override {
        refreshDrives();
        return posix::ProgramPathOf(native, m_roots);
    }

    Result<std::unique_ptr<InstanceLock>> LockInstance(const std::u16string& path) override {
        auto target = resolve(path);
        if (!target)
            return target.error();
        const std::string& native = target.value().native;
        int fd = -1;
        int err = posix::LockFileExclusive(native, fd);
        if (err == EWOULDBLOCK)
            return std::unique_ptr<InstanceLock>();
        if (err == 0)
            return std::unique_ptr<InstanceLock>(std::make_unique<FileLock>(fd));
        // The settings' folder takes no lock file (it is read-only, or the lock file is another
        // user's): every program of this user on these settings meets in its runtime folder.
        const Error beside = fileFailure(err, path, native);
        const posix::RuntimeLockPlace place = posix::RuntimeLockPath(native);
        if (place.path.empty())
            return Error{beside.code, beside.message + u"; nor can one be kept elsewhere: " +
                                          Utf8ToUtf16(place.why)};
        err = posix::LockFileExclusive(place.path, fd);
        if (err == EWOULDBLOCK)
            return std::unique_ptr<InstanceLock>();
        if (err != 0)
            return Error{beside.code,
                         beside.message + u"; nor can one be kept elsewhere: " +
                             fileFailure(err, Utf8ToUtf16(place.path), place.path).message};
        return std::unique_ptr<InstanceLock>(std::make_unique<FileLock>(fd));
    }

    std::optional<std::u16string> NativePathText(const std::u16string& path) override {
        auto target = resolve(path);
        if (!target)
            return std::nullopt;
        return Utf8ToUtf16(target.value().native);
    }

    std::vector<std::u16string> TakeNotices() override {
        std::vector<std::u16string> notices;
        for (const std::string& n : m_notices)
            notices.push_back(Utf8ToUtf16(n));
        m_notices.clear();
        return notices;
    }

private:
    struct Target {
        std::string native;
        std::string name;       // the last native name; empty for the drive's root
        std::string fileSystem; // of the drive
    };

    void setDrives(const std::vector<Drive>& drives) {
        m_drives = DriveMap(drives);
        m_roots.clear();
        // A root reached through a symbolic link is also matched by its resolved form, which
        // is what the executable's path and many file managers give.
        for (const Drive& d : m_drives.all()) {
            if (!d.ready)
                continue;
            m_roots.emplace_back(d.letter, d.root);
            if (char* resolved = ::realpath(d.root.c_str(), nullptr)) {
                if (d.root != resolved)
                    m_roots.emplace_back(d.letter, resolved);
                std::free(resolved);
            }
        }
    }

    // Reads the mount table again when it changed, so that a volume that left loses its drive
    // and one that came back has its letter again, wherever it is mounted now.
    void refreshDrives(bool always = false) {
        if (!m_volumes || (!always && !m_volumes->changed()))
            return;
        setDrives(
            m_letters->drivesFor(m_volumes->volumes(), static_cast<int64_t>(std::time(nullptr))));
        for (std::string& notice : m_letters->takeNotices()) {
            std::fprintf(stderr, "tumbleload: %s\n", notice.c_str());
            m_notices.push_back(std::move(notice));
        }
    }

    std::u16string programFormOf(const std::string& folder) const {
        return posix::ProgramPathOf(folder, m_roots).value_or(Utf8ToUtf16(folder));
    }

    static std::u16string withName(std::u16string folder, const std::string& name) {
        if (folder.empty() || folder.back() != u'\\')
            folder.push_back(u'\\');
        return folder + Utf8ToUtf16(name);
    }

    // Why the destination's file system cannot take the file, before anything is written: the
    // error the system would give is often a misleading "No such file or directory".
    static std::optional<std::pair<int, std::string>> deviceRefusal(const Target& from,
                                                                    const Target& folder) {
        struct stat st;
        const int64_t size =
            ::stat(from.native.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
        auto refused = posix::DeviceRefusal(folder.fileSystem, from.name, size);
        if (!refused)
            return std::nullopt;
        return std::pair{refused->tooLarge ? EFBIG : EINVAL, refused->reason};
    }

    Result<Target> resolve(const std::u16string& path) {
        refreshDrives();
        return resolveKnown(path);
    }

    // As resolve, over the drives as they were last read.
    Result<Target> resolveKnown(const std::u16string& path) const {
        const std::optional<posix::ProgramPath> parsed = posix::ParseProgramPath(path);
        if (!parsed)
            return failure(EINVAL, path, "the path cannot be mapped to a native path");
        const Drive* drive = m_drives.find(static_cast<char16_t>(parsed->letter));
        if (!drive)
            return failure(ENODEV, path, "there is no such drive");
        if (!drive->ready)
            return failure(ENODEV, path, "the drive is not ready");
        Target target{posix::JoinNative(drive->root, parsed->names),
                      parsed->names.empty() ? std::string() : parsed->names.back(),
                      drive->fileSystem};
        return target;
    }

    Result<struct stat> statOf(const std::u16string& path) {
        auto target = resolve(path);
        if (!target)
            return target.error();
        struct stat st;
        if (statNative(target.value().native, st) != 0)
            return failure(errno, path);
        return st;
    }

    Result<std::string> read(const std::u16string& path, size_t limit) {
        auto target = resolve(path);
        if (!target)
            return target.error();
        std::string bytes;
        if (const int err = posix::ReadAll(target.value().native, bytes, limit))
            return fileFailure(err, path, target.value().native);
        return bytes;
    }

    DriveMap m_drives;
    std::vector<std::pair<char, std::string>> m_roots;
    // The kinds of the entries of the last listing with folders included.
    struct {
        std::u16string folder;
        std::unordered_map<std::u16string, bool, NameHash, std::equal_to<>> isFolder;
    } m_listed;
    std::u16string m_appFolder;
    // The mount table and the remembered letters; both null over a drive table.
    std::shared_ptr<posix::VolumeSource> m_volumes;
    std::unique_ptr<posix::LettersFile> m_letters;
    std::vector<std::string> m_notices;
};

} // namespace

Result<std::unique_ptr<Services>> CreatePosixServices(const PosixServicesOptions& options) {
    std::vector<Drive> drives;
    if (options.driveTable.empty()) {
        // The program's folder is known before any letter is: the letters file lies in it.
        const std::string appFolder = nativeAppFolder(options.appFolder);
        std::string lettersFile = options.lettersFile;
        if (lettersFile.empty())
            lettersFile =
                (appFolder == "/" ? std::string() : appFolder) + "/" + posix::lettersFileName;
        std::shared_ptr<posix::VolumeSource> volumes =
            options.volumes ? options.volumes : posix::SystemVolumeSource();
        return std::unique_ptr<Services>(std::make_unique<PosixServices>(
            std::move(volumes), std::make_unique<posix::LettersFile>(lettersFile), appFolder));
    } else {
        std::string text;
        // Named by the user, perhaps as a pipe (a shell's process substitution).
        if (const int err = posix::ReadAll(options.driveTable, text, 1 << 20, true))
            return fileFailure(err, Utf8ToUtf16(options.driveTable), options.driveTable);
        auto parsed = posix::ParseDriveTable(text, options.driveTable);
        if (!parsed)
            return parsed.error();
        drives = std::move(parsed.value());
    }
    return std::unique_ptr<Services>(
        std::make_unique<PosixServices>(drives, nativeAppFolder(options.appFolder)));
}

Result<std::unique_ptr<Services>> CreatePlatformServices() {
    PosixServicesOptions options;
    if (const char* table = std::getenv("TUMBLELOAD_DRIVES"))
        options.driveTable = table;
    return CreatePosixServices(options);
}

} // namespace tl
