// Path helpers built on the platform services: folder creation along a path and shortcut
// resolution.
#pragma once

#include "base/Result.h"

#include <string>

namespace tl {

class DesktopServices;
class FileServices;

// Creates every missing folder of `path` (which begins with a drive, as in E:\Music\Rock),
// from the top down. The drive itself is never tested or created. Gives the first folder that
// could not be created.
Status MakePath(FileServices& files, const std::u16string& path);

// The target of a shortcut file (a path ending in ".lnk" in any case); any other path, and a
// shortcut that cannot be read, comes back unchanged.
std::u16string ResolveShortcut(DesktopServices& desktop, const std::u16string& path);

} // namespace tl
