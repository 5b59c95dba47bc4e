// The instance lock of the POSIX backend: a flock on the lock file beside the settings, or on a
// file in this user's runtime folder where the settings' folder takes none (RuntimeLock.h).
#pragma once

#include "base/Result.h"
#include "services/InstanceServices.h"

#include <memory>
#include <string>

namespace tl::posix {

// LockInstance of InstanceServices for the lock file at `native` (`path` names it in errors).
Result<std::unique_ptr<InstanceLock>> LockInstanceAt(const std::string& native,
                                                     const std::u16string& path);

} // namespace tl::posix
