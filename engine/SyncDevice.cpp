// Bringing a device folder into line with the selection in one step.
#include "engine/SyncDevice.h"

#include "engine/RefillPlan.h"

#include <algorithm>

namespace tl {

void RemoveLeftovers(RunContext& context, const std::u16string& devicePath) {
    // A folder that could not even be listed has been reported already.
    std::vector<RunFailure>& failures = context.run.Failures;
    if (Status cleaned = context.services.RemoveTemporaryFiles(devicePath);
        !cleaned && std::none_of(failures.begin(), failures.end(),
                                 [&](const RunFailure& f) { return f.path == devicePath; }))
        failures.push_back({devicePath, cleaned.error().message});
    // A copy killed in one of the program's own folders left its temporary file there.
    if (context.run.Kept.on)
        for (const std::u16string& folder : context.run.Kept.known.folders)
            if (Status inside = context.services.RemoveTemporaryFiles(devicePath + u"\\" + folder);
                !inside)
                failures.push_back({devicePath + u"\\" + folder, inside.error().message});
}

void SyncDevice(RunContext& context, const std::u16string& devicePath, int32_t capacityMB) {
    RemoveLeftovers(context, devicePath);
    ApplyRefill(context, DecideRefill(context, devicePath, capacityMB));
}

} // namespace tl
