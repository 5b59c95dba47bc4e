// The user's folder for settings, and whether the program may write into a folder.
#pragma once

#include "base/Result.h"

#include <string>

namespace tl::win32 {

// %APPDATA%\Tumbleload (the roaming application data). Not created here.
Result<std::u16string> UserSettingsFolder();

// %LOCALAPPDATA%\Tumbleload (the machine's own application data, for caches). Not created here.
Result<std::u16string> UserCacheFolder();

// True when this user may create files in `folder`: it is a folder, on a volume that is not
// read-only, whose access rules grant this process's user the right to add a file. Asked of
// the rules themselves, so that nothing is created, not even for a moment (a command that only
// reads asks this too).
bool CanWriteFolder(const std::u16string& folder);

} // namespace tl::win32
