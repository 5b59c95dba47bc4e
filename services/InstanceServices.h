// One running program per settings file: the platform's lock.
#pragma once

#include "base/Result.h"

#include <memory>
#include <string>

namespace tl {

// The hold that LockInstance gives, released with it.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
};

class InstanceServices {
public:
    virtual ~InstanceServices() = default;

    // Takes the exclusive hold on the lock file at `path`, creating the file when it is
    // missing (it is never written to or removed). When no lock file can be had there (a
    // read-only folder, another user's file, an entry that is no regular file), the hold is
    // taken on a file in this user's own runtime folder instead, keyed by the identity of the
    // folder of `path` and by its name, so that every program of this user on the same settings
    // meets there. Gives a null lock when another process holds it, an Error that says why when
    // neither place gives a lock. The system drops the hold when the lock is destroyed or its
    // process ends in any way, a kill included, so no stale hold outlives it.
    virtual Result<std::unique_ptr<InstanceLock>> LockInstance(const std::u16string& path) = 0;
};

} // namespace tl
