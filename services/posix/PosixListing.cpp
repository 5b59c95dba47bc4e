// Listings by path and through the walk's open folders.
#include "services/posix/PosixListing.h"

#include "base/Text.h"
#include "services/posix/FileIo.h"
#include "services/posix/NativePath.h"
#include "services/posix/PosixFailure.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl::posix {

namespace {

// A folder that the walk holds open.
struct PosixFolder final : FolderHandle {
    // The handle owns the descriptor from here on and closes it when destroyed. Folders opened
    // through it have descriptors of their own, so they outlive it.
    explicit PosixFolder(int descriptor) : fd(descriptor) {}
    ~PosixFolder() override { ::close(fd); }
    int fd;
};

} // namespace

// Only one folder is remembered at a time: a new listing drops the kinds of the one before.
void ListedKinds::start(const std::u16string& folder) {
    m_folder = folder;
    m_isFolder.clear();
}

void ListedKinds::note(const std::u16string& name, bool isFolder) {
    m_isFolder.emplace(name, isFolder);
}

// After a listing of E:\Music\, the path E:\Music\Live is looked up as "Live". The remembered
// folder must end in a backslash for this, since otherwise the rest would be "\Live", which no
// listed name equals. Nothing means not known, not that the path is missing.
std::optional<bool> ListedKinds::folderAt(const std::u16string& path) const {
    if (path.size() > m_folder.size() && path.starts_with(m_folder)) {
        auto known = m_isFolder.find(std::u16string_view(path).substr(m_folder.size()));
        if (known != m_isFolder.end())
            return known->second;
    }
    return std::nullopt;
}

Result<std::vector<std::u16string>> ListNativeFolder(const std::string& native,
                                                     const std::u16string& folder,
                                                     bool includeFolders, ListedKinds& listed) {
    const int fd = OpenNative(native, O_RDONLY | O_DIRECTORY);
    // On success the stream owns the descriptor and closedir closes it; on failure it is still
    // ours to close.
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        // Saved at once, because close may overwrite errno.
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        return failure(err, folder);
    }
    std::vector<std::u16string> names;
    if (includeFolders)
        listed.start(folder);
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be zero before the call.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!IsListableName(name))
            continue;
        bool isFile = entry->d_type == DT_REG;
        bool isFolder = entry->d_type == DT_DIR;
        // A link counts as what it points to; some file systems give no type at all.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st;
            // Flags of 0 follow links. A link to nothing fails here, leaves both kinds false and
            // so drops out of the list.
            if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0) {
                isFile = S_ISREG(st.st_mode);
                isFolder = S_ISDIR(st.st_mode);
            }
        }
        if (isFile || (includeFolders && isFolder)) {
            names.push_back(Utf8ToUtf16(name));
            if (includeFolders)
                listed.note(names.back(), isFolder);
        }
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    // A listing that broke off midway is an error, never a shorter list.
    if (readError != 0)
        return failure(readError, folder);
    // The file system's own order depends on hashes; code-unit order is the same everywhere.
    std::sort(names.begin(), names.end());
    // Put in after sorting, because a name such as "!intro.mp3" would sort before them. The
    // folder's own "." and ".." entries were skipped with the hidden names.
    if (includeFolders)
        names.insert(names.begin(), {u".", u".."});
    return names;
}

Result<std::unique_ptr<FolderHandle>> OpenNativeFolder(const std::string& native,
                                                       const std::u16string& path) {
    // O_DIRECTORY makes the open fail on anything but a folder, so a handle always stands for one.
    const int fd = OpenNative(native, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return failure(errno, path);
    return std::unique_ptr<FolderHandle>(std::make_unique<PosixFolder>(fd));
}

// OpenSubfolder and ReadOpenFolder cast their handle without a check, so a handle of unknown
// origin must pass this test first. Null gives false.
bool IsOpenFolder(const FolderHandle* folder) {
    return dynamic_cast<const PosixFolder*>(folder) != nullptr;
}

Result<std::unique_ptr<FolderHandle>> OpenSubfolder(FolderHandle& parent, std::u16string_view name,
                                                    const std::u16string& path) {
    // Opening one name relative to the parent keeps deep folders clear of the path length limit
    // and still works when a folder above was renamed. `path` serves only the error message.
    const int fd = ::openat(static_cast<PosixFolder&>(parent).fd, Utf16ToUtf8(name).c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failure(errno, path);
    return std::unique_ptr<FolderHandle>(std::make_unique<PosixFolder>(fd));
}

// Gives the files by name and the subfolders with their device and inode numbers, which stay the
// same whichever link leads to the folder. One unreadable subfolder does not fail the listing: its
// error takes the place of its id.
Result<FolderContents> ReadOpenFolder(FolderHandle& folder, const std::u16string& path) {
    auto* open = static_cast<PosixFolder*>(&folder);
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
        if (!IsListableName(name)) {
            errno = 0;
            continue;
        }
        bool isFile = entry->d_type == DT_REG;
        bool isFolder = entry->d_type == DT_DIR;
        struct stat st;
        bool known = false;
        // A link counts as what it points to; some file systems give no type at all.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN || isFolder) {
            // Unlike ListNativeFolder, this also asks about entries already known to be folders,
            // since the id needs st_dev and st_ino.
            known = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0;
            const int statError = errno;
            if (known) {
                isFile = S_ISREG(st.st_mode);
                isFolder = S_ISDIR(st.st_mode);
            }
            // When fstatat failed, only an entry that readdir itself called a folder gets here,
            // and it is kept with its error. A broken link is dropped.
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
    // Compares names alone, since the second half may hold an error instead of an id.
    std::sort(folders.begin(), folders.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    contents.folders.reserve(folders.size());
    for (auto& [name, id] : folders)
        contents.folders.push_back({std::move(name), std::move(id)});
    return contents;
}

} // namespace tl::posix
