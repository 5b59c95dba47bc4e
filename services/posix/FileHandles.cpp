// The self-closing descriptor, the temporary file beside a target, and whole writes.
#include "services/posix/FileHandles.h"

#include "base/TemporaryName.h"
#include "base/Text.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tl::posix {

std::string ParentFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

// The unnamed file is named through its descriptor: with AT_EMPTY_PATH where the process may
// (CAP_DAC_READ_SEARCH), else through /proc, which must then be there.
std::atomic<bool> emptyPathRefused{false};

bool canNameUnnamedFiles() {
    static const bool procThere = ::access("/proc/self/fd", X_OK) == 0;
    return procThere || !emptyPathRefused;
}

} // namespace

TempFile::TempFile(const std::string& folder, bool* unnamed) {
#ifdef O_TMPFILE
    if (unnamed && *unnamed && canNameUnnamedFiles()) {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_file.reset(fd);
            m_unnamed = true;
            return;
        }
        if (MeansUnsupported(KernelCall::UnnamedFile, errno))
            *unnamed = false;
        // Any other failure is the named file's to meet and report below.
    }
#else
    if (unnamed)
        *unnamed = false;
#endif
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

TempFile::~TempFile() {
    m_file.reset();
    if (!m_path.empty())
        ::unlink(m_path.c_str());
}

int TempFile::nameAs(const std::string& target) {
#ifdef __linux__
    if (!emptyPathRefused) {
        if (::linkat(m_file.get(), "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0) {
            m_unnamed = false;
            return 0;
        }
        if (errno != ENOENT)
            return errno;
    }
    // Without the capability AT_EMPTY_PATH gives ENOENT, as does a folder that has gone.
    const std::string self = "/proc/self/fd/" + std::to_string(m_file.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return errno;
    emptyPathRefused = true;
    m_unnamed = false;
    return 0;
#else
    (void)target;
    return ENOTSUP;
#endif
}

int TempFile::renameOver(const std::string& target) {
    if (::rename(m_path.c_str(), target.c_str()) != 0)
        return errno;
    m_path.clear();
    return 0;
}

int TempFile::renameBeside(const std::string& target, KernelCalls& calls) {
#ifdef __linux__
    if (calls.renameNoReplace) {
        if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
            0) {
            m_path.clear();
            return 0;
        }
        if (!MeansUnsupported(KernelCall::RenameNoReplace, errno))
            return errno;
        calls.renameNoReplace = false;
    }
#endif
    if (calls.link) {
        // A hard link fails where the name is taken, as the rename above does.
        if (::link(m_path.c_str(), target.c_str()) == 0) {
            ::unlink(m_path.c_str());
            m_path.clear();
            return 0;
        }
        if (errno == EEXIST)
            return EEXIST;
        if (MeansUnsupported(KernelCall::Link, errno))
            calls.link = false;
    }
    // FAT and exFAT know neither: the name is tested just before the rename, which leaves
    // only the moment between the two to another program.
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return renameOver(target);
}

std::optional<IoError> WriteAll(int fd, const char* data, size_t size) {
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

} // namespace tl::posix
