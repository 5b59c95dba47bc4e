// Reader for the Windows shortcut (.lnk) file format, independent of the platform.
#pragma once

#include "base/Result.h"

#include <string>
#include <string_view>

namespace tl {

// The target path stored in the shortcut file `bytes`. Every offset is checked against the
// length of the data; damaged data gives an Error, never a read past the end.
Result<std::u16string> ReadShortcutTarget(std::string_view bytes);

// The same for the content `bytes` of the shortcut file at `path`; an Error names the path.
Result<std::u16string> ReadShortcutFile(const std::u16string& path, std::string_view bytes);

} // namespace tl
