// What the file operations share: a descriptor that closes itself, a new temporary file beside
// a target that is renamed into place or removed, and writing all of a buffer.
#pragma once

#include "services/posix/RefusedCalls.h"

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <unistd.h>

namespace tl::posix {

// A failed native operation: the errno value and whether the source file caused it.
struct IoError {
    int code = 0;
    bool atSource = false;
};

// The folder of the native path `path`: "." for a bare name, "/" for a name in the root.
std::string ParentFolderOf(const std::string& path);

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
// removed again unless kept. Its mode is 0666 less the umask, as for any new file. Where
// `unnamed` is given and set, it is first made without any name (O_TMPFILE): nothing can see
// it or find it left behind, and it gets its name only through nameAs; `unnamed` is cleared
// where the file system cannot make such a file.
class TempFile {
public:
    explicit TempFile(const std::string& folder, bool* unnamed = nullptr);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int error() const { return m_error; }
    Fd& file() { return m_file; }
    // Renames the file over `target`; from then on it is no longer removed.
    int renameOver(const std::string& target);
    // Gives the file the name `target` only where no entry has it: EEXIST otherwise, and the
    // entry there stays as it was. Tries renameat2 with RENAME_NOREPLACE, then link, only where
    // `calls` allows them, and clears in `calls` what the file system refused as not supported.
    int renameBeside(const std::string& target, KernelCalls& calls);
    // Whether the file has no name yet.
    bool unnamed() const { return m_unnamed; }
    // Gives the unnamed file the name `target` only where no entry has it: EEXIST otherwise,
    // and the entry there stays as it was. The file must still be open.
    int nameAs(const std::string& target);

private:
    std::string m_path;
    Fd m_file;
    int m_error = 0;
    bool m_unnamed = false;
};

// Writes all `size` bytes at `data` to `fd`, again after an interruption.
std::optional<IoError> WriteAll(int fd, const char* data, size_t size);

} // namespace tl::posix
