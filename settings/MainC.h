// Start-up: find, load or create the settings, then show the first window.
#pragma once

#include "settings/Func.h"
#include "settings/SettingsPlace.h"

#include <memory>
#include <optional>

namespace tl {

class InstanceLock;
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
    // This program holds the settings file for as long as it runs.
    virtual void KeepInstanceLock(std::unique_ptr<InstanceLock> lock) = 0;
    // No lock could be had at all, not even in the user's runtime folder: the windows still
    // open and show the settings, but no run may start, since another program could refill
    // the same devices at the same time. `error` says why.
    virtual void ReportNoInstanceLock(const Error& error) = 0;
    // Another running program holds the settings file: ask it to come to the front, or where
    // that cannot be done say that it is running. Start-up then shows nothing.
    virtual void WakeRunningInstance() = 0;
};

// Beside the settings file: the lock held while a program runs on it, and the file that a
// second start writes to bring the running one to the front.
std::u16string LockFilePath(const std::u16string& iniPath);
std::u16string WakeFilePath(const std::u16string& iniPath);
// The wake file of the running program's settings: state.WakePath, or beside IniPath.
std::u16string WakeFileOf(const SetParState& state);
// The folder that holds the settings file: C:\Apps for C:\Apps\tumbleload.ini, C:\ for
// C:\\tumbleload.ini. The program's own temporary files there are removed by whoever holds
// the lock.
std::u16string SettingsFolder(const std::u16string& iniPath);

// Sets IniPath beside the executable and takes the settings file's lock (a second start on the
// same file wakes the running program and ends); loads the settings and shows the main window, or
// on the very first start saves the defaults and shows the library folder dialog, as it does
// again while the file holds those defaults untouched (the first run ended before its OK). What a
// damaged file lost is asked again as on a first run: the library folder dialog for a lost
// library path, the device settings dialog for a profile that had to be added, so that no run
// reaches a folder the user never confirmed.
void Main(SetParState& state, Services& services, StartupWindows& windows);

// What a fresh start with no settings proposes; an empty text keeps the program's folder.
struct FirstRunFolders {
    std::u16string library; // the user's music folder
    std::u16string device;  // the first removable drive
};

// What a fresh start proposes: the user's music folder `nativeMusicFolder` (native form) where it
// is a folder on a drive, and the root of the first removable drive that is ready.
FirstRunFolders ProposedFirstRunFolders(Services& services, const std::string& nativeMusicFolder);

// Main over the settings at `place` (FindSettingsPlace), whose folders it makes first: where the
// user's folder for settings cannot be made, that is said (ReportSaveFailure) and nothing is
// shown or changed.
void Main(SetParState& state, Services& services, StartupWindows& windows, SettingsPlace place,
          const FirstRunFolders& firstRun);

} // namespace tl
