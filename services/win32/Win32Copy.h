// Copies to a device through a temporary file moved into place, the flush of the copies, and the
// clean-up of temporary files that a killed copy left. Each is the operation of the same name
// of FileServices.
#pragma once

#include "base/Result.h"
#include "services/FileServices.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tl::win32 {

Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string& destFolder,
                             const CopyRules& rules);
Status FlushFiles(const std::vector<std::u16string>& paths);
Status RemoveTemporaryFiles(const std::u16string& folder);

} // namespace tl::win32
