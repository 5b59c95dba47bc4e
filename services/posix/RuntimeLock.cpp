// The lock file's place in the user's runtime folder.
#include "services/posix/RuntimeLock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tl::posix {

namespace {

std::string hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// FNV-1a: a settings file's name may hold any byte, the lock file's name only safe ones.
uint64_t nameHash(const std::string& name) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

RuntimeLockPlace refused(int error, std::string why) {
    return {{}, error, std::move(why)};
}

std::string reasonOf(int code) {
    return std::error_code(code, std::generic_category()).message();
}

// The folder of this user's locks, made when missing.
RuntimeLockPlace lockFolder() {
    const uid_t uid = ::geteuid();
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    const std::string runUser = "/run/user/" + std::to_string(uid);
    if (runtime && runtime[0] == '/')
        folder = std::string(runtime) + "/tumbleload";
    else if (::stat(runUser.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid)
        folder = runUser + "/tumbleload";
    else
        folder = "/tmp/tumbleload-" + std::to_string(uid);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return refused(errno, folder + ": " + reasonOf(errno));
    // In a folder that others may write to (/tmp), a folder of that name may be anybody's.
    if (::lstat(folder.c_str(), &st) != 0)
        return refused(errno, folder + ": " + reasonOf(errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 077) != 0)
        return refused(EPERM, folder + ": not a folder of this user's own (mode 0700)");
    return {folder, 0, {}};
}

} // namespace

RuntimeLockPlace RuntimeLockPath(const std::string& lockPath) {
    const size_t slash = lockPath.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : lockPath.substr(0, slash));
    const std::string name = slash == std::string::npos ? lockPath : lockPath.substr(slash + 1);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return refused(errno, folder + ": " + reasonOf(errno));
    RuntimeLockPlace place = lockFolder();
    if (place.path.empty())
        return place;
    place.path += "/" + hex(static_cast<uint64_t>(st.st_dev)) + "-" +
                  hex(static_cast<uint64_t>(st.st_ino)) + "-" + hex(nameHash(name)) + ".lock";
    return place;
}

} // namespace tl::posix
