// The lock file beside the settings, else in the runtime folder.
#include "services/posix/PosixLock.h"

#include "base/Text.h"
#include "services/posix/FileIo.h"
#include "services/posix/PosixFailure.h"
#include "services/posix/RuntimeLock.h"

#include <cerrno>
#include <unistd.h>

namespace tl::posix {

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

} // namespace

Result<std::unique_ptr<InstanceLock>> LockInstanceAt(const std::string& native,
                                                     const std::u16string& path) {
    int fd = -1;
    int err = LockFileExclusive(native, fd);
    if (err == EWOULDBLOCK)
        return std::unique_ptr<InstanceLock>();
    if (err == 0)
        return std::unique_ptr<InstanceLock>(std::make_unique<FileLock>(fd));
    // The settings' folder takes no lock file (it is read-only, or the lock file is another
    // user's): every program of this user on these settings meets in its runtime folder.
    const Error beside = fileFailure(err, path, native);
    const RuntimeLockPlace place = RuntimeLockPath(native);
    if (place.path.empty())
        return Error{beside.code, beside.message + u"; nor can one be kept elsewhere: " +
                                      Utf8ToUtf16(place.why)};
    err = LockFileExclusive(place.path, fd);
    if (err == EWOULDBLOCK)
        return std::unique_ptr<InstanceLock>();
    if (err != 0)
        return Error{beside.code,
                     beside.message + u"; nor can one be kept elsewhere: " +
                         fileFailure(err, Utf8ToUtf16(place.path), place.path).message};
    return std::unique_ptr<InstanceLock>(std::make_unique<FileLock>(fd));
}

} // namespace tl::posix
