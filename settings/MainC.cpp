// Start-up of the program.
#include "settings/MainC.h"

#include "services/Services.h"

namespace tl {

std::u16string LockFilePath(const std::u16string& iniPath) {
    return iniPath + u".lock";
}

std::u16string WakeFilePath(const std::u16string& iniPath) {
    return iniPath + u".wake";
}

std::u16string WakeFileOf(const SetParState& state) {
    return state.WakePath.empty() ? WakeFilePath(state.IniPath) : state.WakePath;
}

std::u16string SettingsFolder(const std::u16string& iniPath) {
    size_t last = iniPath.rfind(u'\\');
    if (last == std::u16string::npos)
        return iniPath;
    // A drive root keeps its backslash; C:\\tumbleload.ini has two.
    while (last > 2 && iniPath[last - 1] == u'\\')
        --last;
    return iniPath.substr(0, last <= 2 ? 3 : last);
}

FirstRunFolders ProposedFirstRunFolders(Services& services, const std::string& nativeMusicFolder) {
    FirstRunFolders proposed;
    if (!nativeMusicFolder.empty())
        if (auto music = services.FromNativePath(nativeMusicFolder);
            music && services.IsFolder(*music))
            proposed.library = *music;
    for (char16_t letter = u'C'; letter <= u'Z'; ++letter)
        if (services.DriveExists(letter) && services.IsReady(letter) &&
            services.DriveType(letter) == KindRemovable) {
            proposed.device = std::u16string{letter, u':', u'\\'};
            break;
        }
    return proposed;
}

void Main(SetParState& state, Services& services, StartupWindows& windows) {
    Main(state, services, windows, PlaceBeside(services.AppFolder() + u"\\tumbleload.ini"), {});
}

void Main(SetParState& state, Services& services, StartupWindows& windows, SettingsPlace place,
          const FirstRunFolders& firstRun) {
    if (Status made = PrepareSettingsPlace(services, place, true); !made) {
        windows.ReportSaveFailure(made.error());
        return;
    }
    state.IniPath = place.iniPath;
    state.WakePath = place.wakePath;
    state.IndexPath = place.libraryIndex;
    state.ConvertedPath = place.convertedCache;
    const std::u16string appFolder = services.AppFolder();

    // Two programs on one settings file would run the same devices at once and overwrite each
    // other's settings. Without any lock the settings can still be looked at, but no run may
    // start.
    auto lock = services.LockInstance(place.lockPath);
    if (lock && !lock.value()) {
        windows.WakeRunningInstance();
        return;
    }
    if (lock)
        windows.KeepInstanceLock(std::move(lock.value()));
    else
        windows.ReportNoInstanceLock(lock.error());

    // A save killed between its write and its rename leaves a temporary file beside the
    // settings; only now, with the lock held, can none of them belong to a running program.
    // Failing to remove one costs only its space, so start-up goes on.
    if (lock)
        (void)services.RemoveTemporaryFiles(SettingsFolder(state.IniPath));

    if (FileExists(services, state.IniPath)) {
        const LoadReport report = LoadSettings(state, services);
        if (report.defaultProfileAdded || report.firstRunDefaults) {
            // Led through the dialogs as on a first run; the device settings dialog can only be
            // left by OK. Untouched first-run defaults mean that the first run ended before
            // its OK: it starts again from the library folder dialog, and the file keeps its
            // bytes until that OK saves.
            state.EditMode = EditFirstRun;
            state.SelectedIndex = 1;
        } else {
            state.EditMode = EditNormal;
        }
        if (report.libraryPathLost || report.firstRunDefaults)
            windows.ShowLibraryDialog();
        else if (report.defaultProfileAdded)
            windows.ShowDeviceDialog();
        else
            windows.ShowMainWindow();
        if (report.damaged)
            windows.ReportDamagedSettings(report);
        return;
    }

    SetFirstRunDefaults(state, firstRun.library.empty() ? appFolder : firstRun.library,
                        firstRun.device.empty() ? appFolder : firstRun.device);
    if (Status s = SaveSettings(state, services); !s)
        windows.ReportSaveFailure(s.error());
    state.EditMode = EditFirstRun;
    state.SelectedIndex = 1;
    windows.ShowLibraryDialog();
}

} // namespace tl
