// The run driver: the library walk once, then each device in turn.
#include "engine/StartRun.h"

#include "engine/FindDeviceC.h"
#include "engine/FindFilesC.h"
#include "engine/FindFolderC.h"
#include "services/Helpers.h"

namespace tl {

RunState& ProgramRunState() {
    static RunState state;
    return state;
}

RunReport StartRun(RunContext& context) {
    RunState& run = context.run;
    RunDisplay& display = context.display;
    display.SetMainEnabled(false);
    run.Failures.clear();
    int16_t devicesDone = 0;

    BeginFolders(context, context.settings.Header.LibraryPath);
    CollectFolders(context, run.Folders[0]);

    // The profiles as they stand now: the windows stay usable during the run's yields, and an
    // edit made there must not resize the list under the loop.
    const int16_t count = context.settings.Header.DeviceCount;
    std::vector<DeviceProfile> profiles;
    for (int i = 1; i <= count && i <= context.settings.Devices.size(); ++i)
        profiles.push_back(context.settings.Devices(i));

    for (const DeviceProfile& profile : profiles) {
        run.DevicePath = FindDevice(context.services, profile);
        if (run.DevicePath.empty())
            continue;
        display.SetMessL(profile.Name);
        display.SetWorkL(u"Working...");
        display.SetPercL(u"");
        display.SetPercT(u"");
        Increment(devicesDone);
        run.ExtLast = -1;
        ParseExtensions(run, profile.Extensions);
        CollectLibraryFiles(context);
        CollectDeviceFiles(context);
        PickFiles(context, profile.CapacityMB);
        SyncDevice(context, run.DevicePath, profile.CapacityMB);
    }

    display.SetMessL(devicesDone == 0 ? std::u16string(u"No Device.")
                                      : NumText(devicesDone) + u" Finished.");
    display.SetMainEnabled(true);
    return RunReport{devicesDone, run.Failures};
}

} // namespace tl
