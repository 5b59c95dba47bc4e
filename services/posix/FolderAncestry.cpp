// A folder's real parents, through ".." from the folder itself.
#include "services/posix/FolderAncestry.h"

#include "services/posix/FileIo.h"
#include "services/posix/PosixFailure.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl::posix {

Result<std::vector<FolderId>> FolderAncestryAt(const std::string& native,
                                               const std::u16string& path) {
    // Opening the folder follows every link on its path; each ".." from there is the real
    // parent, across mount points up to "/". A path-only descriptor needs no permission to
    // read the folders it passes.
#ifdef O_PATH
    constexpr int flags = O_PATH | O_DIRECTORY;
#else
    constexpr int flags = O_RDONLY | O_DIRECTORY;
#endif
    int fd = OpenNative(native, flags);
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

} // namespace tl::posix
