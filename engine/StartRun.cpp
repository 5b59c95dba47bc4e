// The run driver: the library walk once, then each device in turn.
#include "engine/StartRun.h"

#include "engine/FindDeviceC.h"
#include "engine/FindFilesC.h"
#include "engine/FindFolderC.h"
#include "services/Helpers.h"

#include <algorithm>
#include <set>
#include <utility>

namespace tl {

RunState& ProgramRunState() {
    static RunState state;
    return state;
}

namespace {

// Drops the failures from `first` on that the run already recorded before it: a library folder
// that cannot be read fails the same way in every device's scan, and one cause gives one line.
void dropRepeats(std::vector<RunFailure>& failures, size_t first) {
    std::set<std::pair<std::u16string, std::u16string>> seen;
    for (size_t i = 0; i < first && i < failures.size(); ++i)
        seen.emplace(failures[i].path, failures[i].reason);
    size_t kept = first;
    for (size_t i = first; i < failures.size(); ++i)
        if (seen.emplace(failures[i].path, failures[i].reason).second) {
            if (kept != i)
                failures[kept] = std::move(failures[i]);
            ++kept;
        }
    failures.resize(std::min(kept, failures.size()));
}

} // namespace

RunReport StartRun(RunContext& context) {
    RunState& run = context.run;
    RunDisplay& display = context.display;
    display.SetMainEnabled(false);
    run.Failures.clear();
    RunReport report;
    int16_t devicesDone = 0;

    BeginFolders(context, context.settings.Header.LibraryPath);
    CollectFolders(context, run.Folders[0]);
    if (run.LibraryUnreadable) {
        // Nothing is known of the library, so nothing may be deleted to make room for it.
        report.libraryUnreadable = run.LibraryUnreadable;
        report.failures = run.Failures;
        display.SetMessL(u"No Library.");
        display.SetMainEnabled(true);
        return report;
    }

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
        // Only an old settings file can hold a capacity below 0; it would empty the device.
        if (profile.CapacityMB < 0) {
            report.skipped.push_back({profile.Name, run.DevicePath, SkipReason::NegativeCapacity});
            continue;
        }
        display.SetMessL(profile.Name);
        display.SetWorkL(u"Working...");
        display.SetPercL(u"");
        display.SetPercT(u"");
        run.ExtLast = -1;
        ParseExtensions(run, profile.Extensions);
        const size_t failuresBefore = run.Failures.size();
        CollectLibraryFiles(context);
        dropRepeats(run.Failures, failuresBefore);
        if (run.LibFileLast < 0) {
            // Nothing to refill the device with: its files stay.
            report.skipped.push_back(
                {profile.Name, run.DevicePath, SkipReason::NoMatchingLibraryFile});
            display.SetWorkL(u"");
            continue;
        }
        Increment(devicesDone);
        CollectDeviceFiles(context);
        PickFiles(context, profile.CapacityMB);
        SyncDevice(context, run.DevicePath, profile.CapacityMB);
    }

    display.SetMessL(devicesDone == 0 ? std::u16string(u"No Device.")
                                      : NumText(devicesDone) + u" Finished.");
    display.SetMainEnabled(true);
    report.devicesDone = devicesDone;
    report.failures = run.Failures;
    return report;
}

} // namespace tl
