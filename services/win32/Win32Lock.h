// The instance lock: a locked byte of the lock file beside the settings, or of a file in this
// user's own folder where the settings' folder takes none.
#pragma once

#include "base/Result.h"
#include "services/InstanceServices.h"

#include <memory>
#include <string>

namespace tl::win32 {

// LockInstance of InstanceServices.
Result<std::unique_ptr<InstanceLock>> LockInstance(const std::u16string& path);

} // namespace tl::win32
