// The user's folders for settings and runtime files.
#include "services/posix/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace tl::posix {

namespace {

std::string absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // An empty or relative value counts as unset, so callers need only test for an empty string.
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// $variable, or the folder below the home folder that the XDG base directories name for it.
std::string baseFolder(const char* variable, const char* belowHome) {
    std::string base = absoluteVariable(variable);
    if (base.empty()) {
        const std::string home = absoluteVariable("HOME");
        // A home of "/" is dropped, since belowHome brings its own slash: "/.config" rather than
        // "//.config".
        base = (home == "/" ? std::string() : home) + belowHome;
    }
    return base;
}

} // namespace

std::string UserSettingsFolder() {
    return baseFolder("XDG_CONFIG_HOME", "/.config") + "/tumbleload";
}

std::string UserCacheFolder() {
    return baseFolder("XDG_CACHE_HOME", "/.cache") + "/tumbleload";
}

std::string UserRuntimeFolder() {
    const std::string runtime = absoluteVariable("XDG_RUNTIME_DIR");
    return runtime.empty() ? runtime : runtime + "/tumbleload";
}

int MakeFolders(const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const size_t slash = folder.rfind('/');
    // Parents come first: for /a/b/c with only /a there, the inner call makes /a/b, then this one
    // makes c. The recursion ends at a folder that exists, at a name directly below "/", or at a
    // relative name without a slash.
    if (slash != std::string::npos && slash > 0)
        if (const int err = MakeFolders(folder.substr(0, slash)))
            return err;
    // Another process may make the folder after the stat above, so EEXIST is no failure.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

} // namespace tl::posix
