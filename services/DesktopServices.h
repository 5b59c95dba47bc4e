// What the platform's desktop gives the program: its own folder, the file explorer, shortcut
// targets, notices for the user and desktop notifications.
#pragma once

#include "base/Result.h"

#include <optional>
#include <string>
#include <vector>

namespace tl {

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // The folder holding the executable, without a trailing backslash (a drive root keeps it).
    virtual std::u16string AppFolder() = 0;

    // The user's own folder for this program's settings, in program form, whether it exists yet
    // or not: $XDG_CONFIG_HOME/tumbleload (~/.config/tumbleload) on POSIX,
    // %APPDATA%\Tumbleload on Windows. An Error when the environment names none or no drive
    // holds it.
    virtual Result<std::u16string> UserSettingsFolder() {
        return Error{std::make_error_code(std::errc::not_supported),
                     u"this system has no folder for a user's settings"};
    }

    // The user's own folder for this program's caches (files it can make again, such as the
    // library index), in program form, whether it exists yet or not:
    // $XDG_CACHE_HOME/tumbleload (~/.cache/tumbleload) on POSIX, %LOCALAPPDATA%\Tumbleload on
    // Windows. An Error when the environment names none or no drive holds it.
    virtual Result<std::u16string> UserCacheFolder() {
        return Error{std::make_error_code(std::errc::not_supported),
                     u"this system has no folder for a user's caches"};
    }

    // The user's folder for files that live only while the user is logged in (the lock), in
    // program form: $XDG_RUNTIME_DIR/tumbleload on POSIX where that is set, made (mode 0700)
    // when missing. Nothing where the system has none or it cannot be made; the lock then lies
    // beside the settings.
    virtual std::optional<std::u16string> UserRuntimeFolder() { return std::nullopt; }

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
