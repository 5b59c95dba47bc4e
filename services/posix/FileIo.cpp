// Opening, reading, flushing, atomically replacing and locking files with POSIX calls.
#include "services/posix/FileIo.h"

#include "base/TemporaryName.h"
#include "base/Text.h"
#include "services/posix/FileHandles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl::posix {

int OpenNative(const std::string& native, int flags) {
    if (native.size() < PATH_MAX)
        return ::open(native.c_str(), flags | O_CLOEXEC);
    int at = AT_FDCWD;
    size_t pos = 0;
    while (native.size() - pos >= PATH_MAX) {
        const size_t slash = native.rfind('/', pos + PATH_MAX - 2);
        if (slash == std::string::npos || slash < pos) {
            if (at != AT_FDCWD)
                ::close(at);
            errno = ENAMETOOLONG; // one name longer than the system allows
            return -1;
        }
        if (slash == pos && pos > 0) {
            pos = slash + 1; // a doubled "/"
            continue;
        }
        const std::string piece = slash == pos ? std::string("/") : native.substr(pos, slash - pos);
        const int next = ::openat(at, piece.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int err = errno;
        if (at != AT_FDCWD)
            ::close(at);
        if (next < 0) {
            errno = err;
            return -1;
        }
        at = next;
        pos = slash + 1;
    }
    const int fd = ::openat(at, native.c_str() + pos, flags | O_CLOEXEC);
    const int err = errno;
    ::close(at);
    errno = err;
    return fd;
}

bool OpenAt(const std::string& native, NativeAt& at) {
    if (native.size() < PATH_MAX) {
        at.name = native;
        return true;
    }
    const size_t slash = native.rfind('/');
    at.name = native.substr(slash + 1);
    at.folder =
        OpenNative(slash == 0 ? std::string("/") : native.substr(0, slash), O_RDONLY | O_DIRECTORY);
    return at.folder >= 0;
}

int StatNative(const std::string& native, struct stat& st) {
    NativeAt at;
    if (!OpenAt(native, at))
        return -1;
    return ::fstatat(at.folder, at.name.c_str(), &st, 0);
}

std::string NonRegularKind(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    if (S_ISFIFO(st.st_mode))
        return "a named pipe";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "a device";
    if (S_ISDIR(st.st_mode))
        return "a folder";
    if (S_ISSOCK(st.st_mode))
        return "a socket";
    if (S_ISLNK(st.st_mode))
        return "a symbolic link";
    return "not a file";
}

int OpenRegular(const std::string& path, int flags) {
    // O_NONBLOCK keeps the open itself from waiting: on a named pipe for a writer, on some
    // devices for a carrier. On a regular file it changes nothing and is cleared again below.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        // A socket, or a named pipe opened for writing with no reader.
        if (errno == ENXIO)
            errno = NotRegularFile;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : NotRegularFile;
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int ReadAll(const std::string& path, std::string& out, size_t limit, bool anyEntry) {
    out.clear();
    Fd fd(anyEntry ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)
                   : OpenRegular(path, O_RDONLY));
    if (fd.get() < 0)
        return errno;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        st.st_size = 0; // a pipe's size says nothing about what it holds
    if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) > limit)
        return EFBIG;
    // Files under /proc report no size, so read to the end whatever the size said.
    out.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        if (out.size() + static_cast<size_t>(n) > limit)
            return EFBIG;
        out.append(buffer, static_cast<size_t>(n));
    }
}

int ReadStart(const std::string& path, std::string& out, size_t count) {
    out.assign(count, '\0');
    Fd fd(OpenRegular(path, O_RDONLY));
    if (fd.get() < 0)
        return errno;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd.get(), out.data() + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    return 0;
}

int RemoveTemporaryFilesIn(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return errno;
    int firstError = 0;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(Utf8ToUtf16(entry->d_name))) {
            errno = 0;
            continue;
        }
        // Only a plain file: a folder or a link of that name is not the program's.
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && ::unlinkat(::dirfd(dir), entry->d_name, 0) != 0 &&
            firstError == 0)
            firstError = errno;
        errno = 0;
    }
    if (errno != 0 && firstError == 0)
        firstError = errno;
    ::closedir(dir);
    return firstError;
}

int WriteAtomically(const std::string& target, std::string_view bytes) {
    // The entry itself, not what a link leads to: only a regular file of the program's is
    // replaced; a link, a named pipe or a device there stays exactly as it is.
    struct stat existing;
    const bool exists = ::lstat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return S_ISDIR(existing.st_mode) ? EISDIR : NotRegularFile;
    const std::string folder = ParentFolderOf(target);
    TempFile temp(folder);
    if (temp.error() != 0)
        return temp.error();
    if (exists)
        ::fchmod(temp.file().get(), existing.st_mode & 07777);
    if (auto failed = WriteAll(temp.file().get(), bytes.data(), bytes.size()))
        return failed->code;
    if (::fsync(temp.file().get()) != 0)
        return errno;
    if (const int err = temp.file().close())
        return err;
    if (const int err = temp.renameOver(target))
        return err;
    // The rename itself reaches the disk with the folder. The file is already replaced, so a
    // folder that cannot be flushed (some file systems refuse) is not a failure.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return 0;
}

int WriteBeside(const std::string& target, std::string_view bytes, bool replace,
                KernelCalls& calls) {
    struct stat existing;
    if (::lstat(target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            return S_ISDIR(existing.st_mode) ? EISDIR : NotRegularFile;
        if (!replace)
            return EEXIST;
    }
    TempFile temp(ParentFolderOf(target));
    if (temp.error() != 0)
        return temp.error();
    if (auto failed = WriteAll(temp.file().get(), bytes.data(), bytes.size()))
        return failed->code;
    if (const int err = temp.file().close())
        return err;
    return replace ? temp.renameOver(target) : temp.renameBeside(target, calls);
}

int LockFileExclusive(const std::string& path, int& fd) {
    fd = OpenRegular(path, O_RDWR | O_CREAT | O_NOFOLLOW);
    // A lock file of another user, or one in a folder mounted read-only, may still be read.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        const int refused = errno;
        fd = OpenRegular(path, O_RDONLY | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT)
            errno = refused; // there is none, and none can be made
    }
    if (fd < 0)
        return errno == ELOOP ? NotRegularFile : errno;
    // flock belongs to the open file description, so the kernel drops it with the last
    // descriptor, however the process ends; a stale lock file holds nothing.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int err = errno == EAGAIN ? EWOULDBLOCK : errno;
        ::close(fd);
        fd = -1;
        return err;
    }
    return 0;
}

} // namespace tl::posix
