// The Win32 services: the Services implementation, each operation handed to the file of its
// concern (Win32Listing, Win32Entries, Win32Identity, Win32Copy, Win32FileIo, Win32Drives,
// Win32Lock, Win32Shell). It keeps what lives from one call to the next: the program's folder,
// whether shortcuts go through the shell, and the kinds of the last listing's entries.
#include "services/win32/Win32Services.h"

#include "services/win32/Win32Copy.h"
#include "services/win32/Win32Drives.h"
#include "services/win32/Win32Entries.h"
#include "services/win32/Win32FileIo.h"
#include "services/win32/Win32Identity.h"
#include "services/win32/Win32Listing.h"
#include "services/win32/Win32Lock.h"
#include "services/win32/Win32Native.h"
#include "services/win32/Win32Paths.h"
#include "services/win32/Win32Shell.h"
#include "services/win32/Win32UserFolders.h"

#include <unordered_map>

namespace tl {

namespace {

using namespace win32;

// Implements the whole Services interface, mostly by passing each call to the function of the same
// name in win32. ListFolder does its own work: it walks the folder through ForEachEntry and, when
// folders are included, records each entry's kind in m_listed. IsFolder answers from that record
// where it can and asks the system otherwise, so a listing followed by a kind test of each name
// costs one walk. The application folder and the shortcut setting are fixed at construction.
class Win32Services final : public Services {
public:
    // An empty appFolder option means the folder of the running module, worked out once here.
    explicit Win32Services(const Win32ServicesOptions& options)
        : m_appFolder(options.appFolder.empty() ? win32::FolderOfModule(modulePath())
                                                : options.appFolder),
          m_shellShortcuts(options.shellShortcuts) {}

    // --- FileServices ---

    Result<std::vector<std::u16string>> ListFolder(const std::u16string& folder,
                                                   bool includeFolders) override {
        NoDiskPrompts quiet;
        std::u16string pattern = folder;
        if (pattern.empty() || pattern.back() != u'\\')
            pattern.push_back(u'\\');
        auto native = nativeOf(pattern + u'*');
        if (!native)
            return failure(ERROR_BAD_PATHNAME, folder);
        // Only a listing with folders replaces the record; one without them leaves the earlier
        // record in force. Folder and kinds change together and before the walk, so names of the
        // previous folder can never be looked up under the new one.
        if (includeFolders) {
            m_listed.folder = pattern;
            m_listed.isFolder.clear();
        }
        std::vector<std::u16string> names;
        Status listed = ForEachEntry(native.value(), pattern, folder,
                                     [&](const std::u16string& name, const WIN32_FIND_DATAW& data) {
                                         // This is the same bit that isFolderAt tests, so a
                                         // recorded answer and a fresh one agree on a link to a
                                         // folder as well.
                                         const bool isFolder = (data.dwFileAttributes &
                                                                FILE_ATTRIBUTE_DIRECTORY) != 0;
                                         if (isFolder && !includeFolders)
                                             return;
                                         names.push_back(name);
                                         if (includeFolders)
                                             m_listed.isFolder.emplace(name, isFolder);
                                     });
        // A failed walk drops the names gathered so far, but the kinds already recorded stay in
        // m_listed.
        if (!listed)
            return listed.error();
        // A drive root lists neither "." nor ".."; callers expect both with folders included.
        if (includeFolders)
            names.insert(names.begin(), {u".", u".."});
        // ForEachEntry skips "." and "..", so the two put in front above are never doubled. They
        // are not in m_listed, and IsFolder asks the system about them.
        return names;
    }

    // The folder handle is not used; the walk goes by path. It does not touch m_listed either. The
    // win32:: qualifier is needed here and in the similar methods below, because an unqualified
    // name would find the member itself first.
    Result<FolderContents> ReadFolder(FolderHandle&, const std::u16string& path) override {
        return win32::ReadFolder(path);
    }
    std::vector<FileStamp> FileStamps(const std::vector<FolderFile>& files) override {
        return win32::FileStamps(files);
    }

    bool EntryExists(const std::u16string& path, bool foldersCount) override {
        return win32::EntryExists(path, foldersCount);
    }

    bool IsFolder(const std::u16string& path) override {
        // The folder walk asks this of every name that a listing just returned; the listing
        // already knows the answer.
        if (path.size() > m_listed.folder.size() && path.starts_with(m_listed.folder)) {
            // Before the first listing the recorded folder is empty and every non-empty path
            // starts with it, but the map is empty too, so the search misses.
            auto known = m_listed.isFolder.find(path.substr(m_listed.folder.size()));
            if (known != m_listed.isFolder.end())
                return known->second;
        }
        NoDiskPrompts quiet;
        return isFolderAt(path);
    }

    Result<FolderId> FolderIdentity(const std::u16string& path) override {
        return win32::FolderIdentity(path);
    }
    Result<std::vector<FolderId>> FolderAncestry(const std::u16string& path) override {
        return win32::FolderAncestry(path);
    }
    Result<FileId> FileIdentity(const std::u16string& path) override {
        return win32::FileIdentity(path);
    }
    Result<int64_t> FileLength(const std::u16string& path) override {
        return win32::FileLength(path);
    }
    Result<int64_t> ModificationTime(const std::u16string& path) override {
        return win32::ModificationTime(path);
    }
    // The member can bear this name only because Win32Native.h undefines the DeleteFile macro of
    // windows.h; CopyFile is undefined there too.
    Status DeleteFile(const std::u16string& path) override { return win32::DeleteFile(path); }
    Status MakeFolder(const std::u16string& path) override { return win32::MakeFolder(path); }
    Result<bool> RemoveEmptyFolder(const std::u16string& path) override {
        return win32::RemoveEmptyFolder(path);
    }
    bool CanWriteFolder(const std::u16string& path) override { return win32::CanWriteFolder(path); }

    // The file systems that Windows gives drive letters to compare names ignoring case.
    bool NamesIgnoreCase(const std::u16string&) override { return true; }

    Result<uint16_t> Attributes(const std::u16string& path) override {
        return win32::Attributes(path);
    }
    Result<EntryKind> EntryKindOf(const std::u16string& path) override {
        return win32::EntryKindOf(path);
    }
    Status HideFile(const std::u16string& path) override { return win32::HideFile(path); }
    Status SetAttributes(const std::u16string& path, uint16_t attributes) override {
        return win32::SetAttributes(path, attributes);
    }
    Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string& destFolder,
                                 const CopyRules& rules) override {
        return win32::CopyFileWith(source, destFolder, rules);
    }
    Status FlushFiles(const std::vector<std::u16string>& paths) override {
        return win32::FlushFiles(paths);
    }
    Status RemoveTemporaryFiles(const std::u16string& folder) override {
        return win32::RemoveTemporaryFiles(folder);
    }
    Result<std::string> ReadWholeFile(const std::u16string& path) override {
        return win32::ReadWholeFile(path);
    }
    Result<std::string> ReadFileStart(const std::u16string& path, size_t count) override {
        return win32::ReadFileStart(path, count);
    }
    Status WriteFileAtomic(const std::u16string& path, const std::string& bytes) override {
        return win32::WriteFileAtomic(path, bytes);
    }
    Result<int64_t> WriteFileWith(const std::u16string& path, const std::string& bytes,
                                  const CopyRules& rules) override {
        // The limit is checked before anything is written, so a refused file leaves the
        // destination untouched. A size equal to the limit passes: 10 bytes fit a limit of 10. Of
        // the rules, only `replace` goes further down.
        if (int64_t(bytes.size()) > rules.byteLimit)
            return Error{std::make_error_code(std::errc::file_too_large),
                         u"the file is larger than the room left: " + path};
        return win32::WriteFileWith(path, bytes, rules.replace);
    }

    // --- DriveServices ---

    bool DriveExists(char16_t letter) override { return win32::DriveExists(letter); }
    bool IsReady(char16_t letter) override { return win32::IsReady(letter); }
    int16_t DriveType(char16_t letter) override { return win32::DriveType(letter); }
    Result<int64_t> FreeSpace(char16_t letter) override { return win32::FreeSpace(letter); }
    Result<std::u16string> VolumeIdentity(char16_t letter) override {
        return win32::VolumeIdentity(letter);
    }
    std::u16string DriveDescription(char16_t letter) override { return win32::VolumeLabel(letter); }
    // Gives nothing for a path that has no drive form after conversion, such as a network share; a
    // bare E: comes back as E:\.
    std::optional<std::u16string> FromNativePath(const std::string& native) override {
        return win32::ProgramPathOfNative(native);
    }
    // The reason for a refusal is dropped, and the caller only learns that there is no native
    // form. A long path comes back with the "\\?\" prefix, which FromNativePath takes off again.
    std::optional<std::u16string> NativePathText(const std::u16string& path) override {
        auto native = nativeOf(path);
        if (!native)
            return std::nullopt;
        return native.value();
    }

    // --- DesktopServices ---

    std::u16string AppFolder() override { return m_appFolder; }
    Result<std::u16string> UserSettingsFolder() override { return win32::UserSettingsFolder(); }
    Result<std::u16string> UserCacheFolder() override { return win32::UserCacheFolder(); }
    Status OpenExplorer() override { return win32::OpenExplorer(); }
    // The shortcut setting is passed along on each call, since the win32 function is not a member
    // and cannot see it.
    Result<std::u16string> ShortcutTarget(const std::u16string& path) override {
        return win32::ShortcutTarget(path, m_shellShortcuts);
    }

    // --- InstanceServices ---

    Result<std::unique_ptr<InstanceLock>> LockInstance(const std::u16string& path) override {
        return win32::LockInstance(path);
    }

private:
    std::u16string m_appFolder;
    bool m_shellShortcuts;
    // The kinds of the entries of the last listing with folders included.
    struct {
        std::u16string folder;
        // Keyed by the bare name as the system spelled it; true means the folder bit was set.
        std::unordered_map<std::u16string, bool> isFolder;
    } m_listed;
};

} // namespace

// The caller owns the services, and each call makes a new object with an empty listing record of
// its own.
std::unique_ptr<Services> CreateWin32Services(const Win32ServicesOptions& options) {
    return std::make_unique<Win32Services>(options);
}

// Ignores the stated use and takes the default options. It returns no Error of its own.
Result<std::unique_ptr<Services>> CreatePlatformServices(PlatformUse) {
    // Nothing below these services writes unless asked to: the same services serve both uses.
    return CreateWin32Services({});
}

} // namespace tl
