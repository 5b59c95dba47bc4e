// What the platform's desktop gives the program: its own folder, the file explorer, shortcut
// targets, notices for the user and desktop notifications.
#pragma once

#include "base/Result.h"

#include <string>
#include <vector>

namespace tl {

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // The folder holding the executable, without a trailing backslash (a drive root keeps it).
    virtual std::u16string AppFolder() = 0;

    // Starts the system file explorer without waiting for it.
    virtual Status OpenExplorer() = 0;

    // --- Shell ---

    // The target path of the shortcut (.lnk) file at `path`.
    virtual Result<std::u16string> ShortcutTarget(const std::u16string& path) = 0;

    // --- Notices ---

    // What the platform had to tell the user that no operation reported, such as a damaged file
    // of remembered drive letters that was put aside. Each notice is given once.
    virtual std::vector<std::u16string> TakeNotices() { return {}; }

    // Shows a desktop notification without waiting for it; where the desktop has none, nothing
    // is shown and that is no failure.
    virtual Status ShowNotification(const std::u16string& title, const std::u16string& text) {
        (void)title, (void)text;
        return {};
    }
};

} // namespace tl
