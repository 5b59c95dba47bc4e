// Mapping a run's devices to their profiles' options.
#include "engine/RememberVolumes.h"

#include <algorithm>
#include <vector>

namespace tl {

bool RememberVolumes(const RunReport& report, SetParState& now) {
    // Profile indices here count from 0 while Devices is read from 1, hence the index + 1. The
    // smaller of the two counts bounds every lookup.
    const int count = std::min<int>(now.Header.DeviceCount, now.Devices.size());
    const auto same = [&](int index, const DeviceOutcome& device) {
        const DeviceProfile& p = now.Devices(index + 1);
        return p.Name == device.name && p.DestPath == device.destPath;
    };
    bool changed = false;
    for (const DeviceOutcome& device : report.devices) {
        // An unknown volume leaves the profiles' options untouched.
        if (device.volume.empty())
            continue;
        std::vector<int> owners;
        // The range check comes first, as the list may have become shorter since the run.
        if (device.profile >= 0 && device.profile < count && same(device.profile, device))
            owners.push_back(device.profile);
        else
            for (int i = 0; i < count; ++i)
                if (same(i, device))
                    owners.push_back(i);
        // The call stands left of || so that it is still made for later owners once changed is
        // true.
        for (int i : owners)
            changed = now.Devices(i + 1).Options.RememberVolume(device.volume) || changed;
    }
    return changed;
}

} // namespace tl
