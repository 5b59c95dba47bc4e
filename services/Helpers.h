// Small path and value helpers shared by the engine and the windows.
#pragma once

#include "services/Result.h"

#include <cstdint>
#include <string>

namespace tl {

class Services;

// Decimal digits of `value`, with a leading minus sign when negative and no blanks.
std::u16string NumText(int64_t value);

// Adds 1 to `value`.
template <class T> void Increment(T& value) {
    value = static_cast<T>(value + 1);
}

// Creates every missing folder of `path` (which begins with a drive, as in E:\Music\Rock),
// from the top down. The drive itself is never tested or created. Gives the first folder that
// could not be created.
Status MakePath(Services& services, const std::u16string& path);

// The target of a shortcut file (a path ending in ".lnk" in any case); any other path, and a
// shortcut that cannot be read, comes back unchanged.
std::u16string ResolveShortcut(Services& services, const std::u16string& path);

} // namespace tl
