// The shell: the executable's own path, the file explorer, and shortcut targets read through
// the shell's link object or, failing that, from the file's own parts.
#pragma once

#include "base/Result.h"

#include <string>

namespace tl::win32 {

// The full path of the running executable; empty when the system does not give it.
std::u16string modulePath();

// OpenExplorer of DesktopServices.
Status OpenExplorer();

// ShortcutTarget of DesktopServices. With `shellShortcuts` the shell's link object is asked
// first; the portable reader of Shortcut.h reads the file without it, or when the shell cannot.
Result<std::u16string> ShortcutTarget(const std::u16string& path, bool shellShortcuts);

} // namespace tl::win32
