// Copies of regular files: the kernel's reflink or copy_file_range, else reads and writes.
#include "services/posix/FileCopy.h"

#include "services/posix/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace tl::posix {

namespace {

constexpr size_t bufferSize = 1 << 20;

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
        if (auto failed = WriteAll(to, buffer.get(), static_cast<size_t>(n)))
            return failed;
        done += static_cast<uint64_t>(n);
    }
    return std::nullopt;
}

} // namespace

std::optional<IoError> CopyContents(int from, int to, bool kernelCopy, uint64_t byteLimit) {
    KernelCalls calls;
    calls.reflink = calls.copyRange = kernelCopy;
    uint64_t copied = 0;
    return CopyContents(from, to, calls, byteLimit, copied);
}

std::optional<IoError> CopyContents(int from, int to, KernelCalls& calls, uint64_t byteLimit,
                                    uint64_t& copied) {
    uint64_t done = 0;
    copied = 0;
#ifdef __linux__
    // A reflink shares the blocks on file systems that can (Btrfs, XFS); any failure just means
    // this file system cannot, or not for this file.
    if (calls.reflink) {
        if (::ioctl(to, FICLONE, from) == 0) {
            struct stat st;
            if (::fstat(to, &st) != 0)
                return IoError{errno, false};
            if (static_cast<uint64_t>(st.st_size) > byteLimit)
                return IoError{EFBIG, true};
            copied = static_cast<uint64_t>(st.st_size);
            return std::nullopt;
        }
        if (MeansUnsupported(KernelCall::Reflink, errno))
            calls.reflink = false;
    }
    while (calls.copyRange && done <= byteLimit) {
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
        if (!MeansUnsupported(KernelCall::CopyRange, errno))
            return IoError{errno, false};
        // Both offsets stand where the data ended, so reading on continues it.
        calls.copyRange = false;
    }
#else
    (void)calls;
#endif
    if (auto failed = readWriteLoop(from, to, byteLimit, done))
        return failed;
    if (done > byteLimit)
        return IoError{EFBIG, true};
    copied = done;
    return std::nullopt;
}

std::optional<IoError> CopyFileReplacing(const std::string& source,
                                         const std::string& destination) {
    int64_t copied = 0;
    return CopyFileTo(source, destination, true, INT64_MAX, copied);
}

std::optional<IoError> CopyFileTo(const std::string& source, const std::string& destination,
                                  bool replace, int64_t byteLimit, int64_t& copied,
                                  const CallMemory& memory) {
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

    // A new file's device is its folder's, whatever mount led there.
    const std::string folder = ParentFolderOf(destination);
    struct stat into;
    if (::stat(folder.c_str(), &into) != 0)
        return IoError{errno, false};
    const VolumeKey from{static_cast<uint64_t>(st.st_dev), memory.sourceFileSystem};
    const VolumeKey onto{static_cast<uint64_t>(into.st_dev), memory.destinationFileSystem};
    KernelCalls calls = memory.refused ? memory.refused->allowed(from, onto) : KernelCalls{};
    KernelCalls known = calls;
    // A file without a name cannot replace one: a copy that may replace gets a hidden name.
    bool unnamed = calls.unnamedFile && !replace;
    TempFile temp(folder, &unnamed);
    if (!replace)
        calls.unnamedFile = unnamed;
    if (temp.error() != 0) {
        if (memory.refused && !(calls == known))
            memory.refused->remember(from, onto, calls);
        return IoError{temp.error(), false};
    }
    // What the file systems refused is remembered whether the copy lands or not.
    const auto learn = [&] {
        if (memory.refused && !(calls == known)) {
            memory.refused->remember(from, onto, calls);
            known = calls;
        }
    };

    uint64_t length = 0;
    const auto failed = CopyContents(in.get(), temp.file().get(), calls, limit, length);
    learn();
    if (failed)
        return failed;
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
    if (length >= memory.headStartFrom)
        ::sync_file_range(temp.file().get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    if (temp.unnamed()) {
        // Named while still open; a close that fails then takes the name back, since the data
        // may not all be there.
        if (const int err = temp.nameAs(destination))
            return IoError{err, false};
        if (const int err = temp.file().close()) {
            ::unlink(destination.c_str());
            return IoError{err, false};
        }
        copied = static_cast<int64_t>(length);
        return std::nullopt;
    }
    if (const int err = temp.file().close())
        return IoError{err, false};
    const int renamed =
        replace ? temp.renameOver(destination) : temp.renameBeside(destination, calls);
    learn();
    if (renamed != 0)
        return IoError{renamed, false};
    copied = static_cast<int64_t>(length);
    return std::nullopt;
}

} // namespace tl::posix
