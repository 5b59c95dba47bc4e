// The random selection of library files that fits a device's capacity.
#include "engine/FindFilesC.h"
#include "engine/RandomDraw.h"

namespace tl {

void PickFiles(RunContext& context, int32_t capacityMB) {
    RunState& run = context.run;
    run.TotalBytes = 0;
    run.SelLast = -1;
    run.Selection.clear();
    run.OnDevice.clear();
    int16_t misses = 0;
    const int64_t budget = static_cast<int64_t>(capacityMB) * 1048576;
    const int64_t count = static_cast<int64_t>(run.LibFileLast) + 1;

    // Files taken plus files that vanished since the scan: once every file is one or the
    // other, nothing is left to draw.
    int64_t settled = 0;
    RandomDraw random(context.clock);
    while (settled < count) {
        random.Reseed();
        const auto index = static_cast<size_t>(random.NextIndex(count));
        if (run.Picked[index] == 1)
            continue;
        auto length = context.services.FileLength(run.LibFiles[index]);
        if (!length) {
            run.Failures.push_back({run.LibFiles[index], length.error().message});
            run.Picked[index] = 1; // never drawn again, never selected
            ++settled;
            continue;
        }
        const int64_t size = length.value();
        if (run.TotalBytes + size > budget) {
            if (++misses == 3)
                break;
            continue;
        }
        run.TotalBytes += size;
        ++run.SelLast;
        run.Selection.push_back({run.LibFiles[index], size});
        run.OnDevice.push_back(0);
        run.Picked[index] = 1;
        ++settled;
    }
}

} // namespace tl
