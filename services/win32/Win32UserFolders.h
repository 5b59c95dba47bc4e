// The user's folder for settings, and whether the program may write into a folder.
#pragma once

#include "base/Result.h"

#include <string>

namespace tl::win32 {

// %APPDATA%\Tumbleload (the roaming application data). Not created here.
Result<std::u16string> UserSettingsFolder();

// %LOCALAPPDATA%\Tumbleload (the machine's own application data, for caches). Not created here.
Result<std::u16string> UserCacheFolder();

// True when a file can be created in `folder`: a file is made there and removed at once (as
// the system closes it), since only trying tells what the folder's access rules allow.
bool CanWriteFolder(const std::u16string& folder);

} // namespace tl::win32
