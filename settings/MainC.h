// Start-up: find, load or create the settings, then show the first window.
#pragma once

#include "settings/Func.h"

#include <optional>

namespace tl {

class Services;

// The windows that start-up can show; the window layer provides the real ones.
class StartupWindows {
public:
    virtual ~StartupWindows() = default;
    virtual void ShowMainWindow() = 0;
    virtual void ShowLibraryDialog() = 0;
    virtual void ShowDeviceDialog() = 0;
    // A damaged or unreadable settings file was found and what could be was recovered.
    virtual void ReportDamagedSettings(const LoadReport& report) = 0;
    // The first-run defaults could not be written.
    virtual void ReportSaveFailure(const Error& error) = 0;
};

// Sets IniPath beside the executable; loads the settings and shows the main window, or on the
// very first start saves the defaults and shows the library folder dialog. What a damaged file
// lost is asked again as on a first run: the library folder dialog for a lost library path,
// the device settings dialog for a profile that had to be added, so that no run reaches a
// folder the user never confirmed.
void Main(SetParState& state, Services& services, StartupWindows& windows);

} // namespace tl
