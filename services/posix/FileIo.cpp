// Reading, copying and atomically replacing files with POSIX calls.
#include "services/posix/FileIo.h"

#include "base/TemporaryName.h"
#include "base/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace tl::posix {

namespace {

constexpr size_t bufferSize = 1 << 20;

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A file descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now and reports the error, which NFS and full disks may give only here.
    int close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// A new hidden file in `folder`, created with O_EXCL so that nothing else can be hit, and
// removed again unless kept. Its mode is 0666 less the umask, as for any new file.
class TempFile {
public:
    explicit TempFile(const std::string& folder) {
        static std::mt19937_64 random(
            std::random_device{}() ^ static_cast<uint64_t>(::getpid()) ^
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = "/" + Utf16ToUtf8(MakeTemporaryName(random()));
            m_path = folder == "/" ? name : folder + name;
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                m_file.reset(fd);
                m_error = 0;
                return;
            }
            m_error = errno;
            if (m_error != EEXIST)
                break;
        }
        m_path.clear();
    }
    ~TempFile() {
        m_file.reset();
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }

    int error() const { return m_error; }
    Fd& file() { return m_file; }
    // Renames the file over `target`; from then on it is no longer removed.
    int renameOver(const std::string& target) {
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            return errno;
        m_path.clear();
        return 0;
    }
    // Gives the file the name `target` only where no entry has it: EEXIST otherwise, and the
    // entry there stays as it was.
    int renameBeside(const std::string& target) {
#ifdef __linux__
        if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
            0) {
            m_path.clear();
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
#endif
        // A hard link fails where the name is taken, as the rename above does.
        if (::link(m_path.c_str(), target.c_str()) == 0) {
            ::unlink(m_path.c_str());
            m_path.clear();
            return 0;
        }
        if (errno == EEXIST)
            return EEXIST;
        // FAT and exFAT know neither: the name is tested just before the rename, which leaves
        // only the moment between the two to another program.
        struct stat st;
        if (::lstat(target.c_str(), &st) == 0)
            return EEXIST;
        if (errno != ENOENT)
            return errno;
        return renameOver(target);
    }

private:
    std::string m_path;
    Fd m_file;
    int m_error = 0;
};

std::optional<IoError> writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return IoError{errno, false};
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return std::nullopt;
}

// How many bytes more may be read: one more than the limit allows, to notice a longer source.
uint64_t allowedAfter(uint64_t done, uint64_t limit) {
    return limit == UINT64_MAX ? UINT64_MAX : limit - done + 1;
}

// Reads and writes until the end, or until one byte more than `limit` was copied.
std::optional<IoError> readWriteLoop(int from, int to, uint64_t limit, uint64_t& done) {
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[bufferSize]);
    if (!buffer)
        return IoError{ENOMEM, false};
    while (done <= limit) {
        const uint64_t allowed = allowedAfter(done, limit);
        const size_t want = static_cast<size_t>(std::min<uint64_t>(bufferSize, allowed));
        const ssize_t n = ::read(from, buffer.get(), want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return IoError{errno, true};
        }
        if (n == 0)
            return std::nullopt;
        if (auto failed = writeAll(to, buffer.get(), static_cast<size_t>(n)))
            return failed;
        done += static_cast<uint64_t>(n);
    }
    return std::nullopt;
}

} // namespace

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

std::optional<IoError> CopyContents(int from, int to, bool kernelCopy, uint64_t byteLimit) {
    uint64_t done = 0;
#ifdef __linux__
    if (kernelCopy) {
        // A reflink shares the blocks on file systems that can (Btrfs, XFS); any failure just
        // means this file system cannot.
        if (::ioctl(to, FICLONE, from) == 0) {
            struct stat st;
            if (::fstat(to, &st) != 0)
                return IoError{errno, false};
            if (static_cast<uint64_t>(st.st_size) > byteLimit)
                return IoError{EFBIG, true};
            return std::nullopt;
        }
        while (done <= byteLimit) {
            const uint64_t allowed = allowedAfter(done, byteLimit);
            const ssize_t n = ::copy_file_range(
                from, nullptr, to, nullptr,
                static_cast<size_t>(std::min<uint64_t>(allowed, uint64_t{1} << 30)), 0);
            if (n > 0) {
                done += static_cast<uint64_t>(n);
                continue;
            }
            if (n == 0)
                break; // end of file; the loop below finds nothing more, or what /proc hides
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)
                break; // both offsets stand where the data ended, so reading on continues it
            return IoError{errno, false};
        }
    }
#else
    (void)kernelCopy;
#endif
    if (auto failed = readWriteLoop(from, to, byteLimit, done))
        return failed;
    if (done > byteLimit)
        return IoError{EFBIG, true};
    return std::nullopt;
}

std::optional<IoError> CopyFileReplacing(const std::string& source,
                                         const std::string& destination) {
    int64_t copied = 0;
    return CopyFileTo(source, destination, true, INT64_MAX, copied);
}

std::optional<IoError> CopyFileTo(const std::string& source, const std::string& destination,
                                  bool replace, int64_t byteLimit, int64_t& copied) {
    copied = 0;
    // A named pipe put in a library file's place after the listing would hang a plain open.
    Fd in(OpenRegular(source, O_RDONLY));
    if (in.get() < 0)
        return IoError{errno == NotRegularFile ? EINVAL : errno, true};
    struct stat st;
    if (::fstat(in.get(), &st) != 0)
        return IoError{errno, true};
    // A folder of that name would only fail the rename after all data was copied; so would
    // any entry when nothing may be replaced.
    struct stat existing;
    if (::lstat(destination.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return IoError{EISDIR, false};
        if (!replace)
            return IoError{EEXIST, false};
    }
    const uint64_t limit = byteLimit < 0 ? 0 : static_cast<uint64_t>(byteLimit);
    if (static_cast<uint64_t>(st.st_size) > limit)
        return IoError{EFBIG, true};

    TempFile temp(folderOf(destination));
    if (temp.error() != 0)
        return IoError{temp.error(), false};
    if (auto failed = CopyContents(in.get(), temp.file().get(), true, limit))
        return failed;
    struct stat written;
    if (::fstat(temp.file().get(), &written) != 0)
        return IoError{errno, false};
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
#ifdef __APPLE__
    times[1] = st.st_mtimespec;
#else
    times[1] = st.st_mtim;
#endif
    if (::futimens(temp.file().get(), times) != 0)
        return IoError{errno, false};
#ifdef __linux__
    // Starts writing the copy out now, while the next one is made, so that flushing a device's
    // copies at its end waits for writes mostly done, and the first flush commits the journal
    // for all of them. It is only a head start: the flush that follows is what reports failures.
    ::sync_file_range(temp.file().get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    if (const int err = temp.file().close())
        return IoError{err, false};
    if (const int err = replace ? temp.renameOver(destination) : temp.renameBeside(destination))
        return IoError{err, false};
    copied = static_cast<int64_t>(written.st_size);
    return std::nullopt;
}

int FlushToDevice(const std::vector<std::string>& files) {
    int firstError = 0;
    const auto note = [&](int err) {
        if (firstError == 0)
            firstError = err;
    };
    // Each file on its own rather than the whole file system: a device folder may lie on a
    // disk that other programs keep busy, and their data is not this run's to wait for.
    std::vector<std::string> folders;
    for (const std::string& file : files) {
        if (std::find(folders.begin(), folders.end(), folderOf(file)) == folders.end())
            folders.push_back(folderOf(file));
        Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        // A copy that another program took away meanwhile has nothing left to flush.
        if (fd.get() < 0 ? (errno != ENOENT && errno != ENOTDIR) : ::fsync(fd.get()) != 0)
            note(errno);
    }
    // The names of the copies live in their folders.
    for (const std::string& folder : folders) {
        Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() < 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                note(errno);
            continue;
        }
        // Some file systems cannot flush a folder; the files themselves are flushed by then.
        if (::fsync(dir.get()) != 0 && errno != EINVAL && errno != EROFS)
            note(errno);
    }
    return firstError;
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
    const std::string folder = folderOf(target);
    TempFile temp(folder);
    if (temp.error() != 0)
        return temp.error();
    if (exists)
        ::fchmod(temp.file().get(), existing.st_mode & 07777);
    if (auto failed = writeAll(temp.file().get(), bytes.data(), bytes.size()))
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
