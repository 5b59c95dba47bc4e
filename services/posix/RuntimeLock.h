// Where the lock of a settings file is kept when the settings file's own folder takes no lock
// file (a folder mounted read-only, a lock file of another user).
#pragma once

#include <string>

namespace tl::posix {

// A lock file's place in this user's own runtime folder, or why there is none.
struct RuntimeLockPlace {
    std::string path; // empty when there is no such place; `why` then says why
    int error = 0;
    std::string why;
};

// The place for the lock file `lockPath`: in $XDG_RUNTIME_DIR/tumbleload, else in
// /run/user/UID/tumbleload, else in /tmp/tumbleload-UID; that folder is made when missing and
// used only when it is a folder (not a link) of this user that no one else may enter. The name
// is keyed by the device and inode of the lock file's folder and by its name, so that every
// spelling of the same folder (a link, a bind mount) meets at the same lock, and a settings file
// replaced by a rename on each save keeps it.
RuntimeLockPlace RuntimeLockPath(const std::string& lockPath);

} // namespace tl::posix
