// The random selection of library files that fits a device's capacity.
#include "engine/FindFilesC.h"
#include "engine/RandomDraw.h"

namespace tl {

namespace {

// The length of library file `index`: the one the listing gave, or a fresh measure.
Result<int64_t> lengthOf(RunContext& context, size_t index) {
    const RunState& run = context.run;
    if (index < run.LibSizes.size() && run.LibSizes[index] >= 0)
        return run.LibSizes[index];
    return context.services.FileLength(run.LibFiles[index]);
}

} // namespace

void PickFiles(RunContext& context, int32_t capacityMB) {
    RunState& run = context.run;
    run.TotalBytes = 0;
    run.SelLast = -1;
    run.Selection.clear();
    run.OnDevice.clear();
    int16_t misses = 0;
    const int64_t budget = static_cast<int64_t>(capacityMB) * 1048576;
    const int64_t count = static_cast<int64_t>(run.LibFileLast) + 1;

    // The files still to draw from. Drawing evenly among them gives each the same chance as
    // drawing among all files and drawing again on a picked one, without the repeated draws
    // that made a selection of nearly everything cost n log n. A taken file (or one that
    // vanished since the scan) leaves the pool by swapping the last one into its place.
    std::vector<int32_t> pool;
    pool.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        if (run.Picked[static_cast<size_t>(i)] != 1)
            pool.push_back(i);
    const auto leave = [&pool](size_t slot) {
        pool[slot] = pool.back();
        pool.pop_back();
    };

    RandomDraw random(context.clock);
    while (!pool.empty()) {
        random.Reseed();
        const auto slot = static_cast<size_t>(random.NextIndex(static_cast<int64_t>(pool.size())));
        const auto index = static_cast<size_t>(pool[slot]);
        auto length = lengthOf(context, index);
        if (!length) {
            run.Failures.push_back({run.LibFiles[index], length.error().message});
            run.Picked[index] = 1; // never drawn again, never selected
            leave(slot);
            continue;
        }
        const int64_t size = length.value();
        if (run.TotalBytes + size > budget) {
            if (++misses == 3)
                break;
            continue; // stays in the pool: it may be drawn and missed again
        }
        run.TotalBytes += size;
        ++run.SelLast;
        run.Selection.push_back({run.LibFiles[index], size});
        run.OnDevice.push_back(0);
        run.Picked[index] = 1;
        leave(slot);
    }
}

} // namespace tl
