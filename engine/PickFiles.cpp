// The random selection of library files that fits a device's capacity.
#include "engine/FindFilesC.h"
#include "engine/RandomDraw.h"

#include <algorithm>

namespace tl {

namespace {

constexpr int64_t notMeasured = -1;
constexpr int64_t measureAlone = -2; // its folder was measured at once, but not this file

// Measures at once the unmeasured files around `index` that share its folder (LibFiles holds
// each folder's files together), when the services can do that faster than one by one.
void measureFolderOf(RunContext& context, std::vector<int64_t>& sizes, size_t index) {
    const RunState& run = context.run;
    const PathList& files = run.LibFiles;
    const int64_t folder = files.FolderOf(index);
    if (folder < 0) {
        sizes[index] = measureAlone;
        return;
    }
    const auto inFolder = [&](size_t i) {
        return sizes[i] == notMeasured && files.FolderOf(i) == folder;
    };
    size_t first = index, end = index + 1;
    while (first > 0 && inFolder(first - 1))
        --first;
    while (end < files.size() && inFolder(end))
        ++end;
    std::vector<std::u16string_view> names;
    names.reserve(end - first);
    for (size_t i = first; i < end; ++i)
        names.push_back(files.NameOf(i));
    const std::vector<int64_t> measured =
        context.services.FileLengths(run.Folders[static_cast<size_t>(folder)] + u"\\", names);
    for (size_t i = first; i < end; ++i)
        sizes[i] = measured.size() == names.size() && measured[i - first] >= 0 ? measured[i - first]
                                                                               : measureAlone;
}

// The length of library file `index`: the one the listing gave, or a measure now. `dense` says
// that most of the files still to draw will be measured anyway, so that measuring the rest of
// their folder with them costs nothing extra.
Result<int64_t> lengthOf(RunContext& context, std::vector<int64_t>& sizes, size_t index,
                         bool dense) {
    if (sizes[index] == notMeasured && dense)
        measureFolderOf(context, sizes, index);
    if (sizes[index] >= 0)
        return sizes[index];
    return context.services.FileLength(context.run.LibFiles[index]);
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
    // Files of the device's recent refills wait until the others are used up.
    std::vector<int32_t> later;
    const bool recent = run.Recent.size() == static_cast<size_t>(count);
    for (int32_t i = 0; i < count; ++i)
        if (run.Picked[static_cast<size_t>(i)] != 1)
            (recent && run.Recent[static_cast<size_t>(i)] ? later : pool).push_back(i);
    const auto leave = [&pool](size_t slot) {
        pool[slot] = pool.back();
        pool.pop_back();
    };

    // Lengths as the listing gave them, or measured a folder at a time on the first draw there.
    std::vector<int64_t> sizes(static_cast<size_t>(count), notMeasured);
    if (run.LibSizes.size() == run.LibFiles.size())
        for (size_t i = 0; i < sizes.size(); ++i)
            sizes[i] = run.LibSizes[i] >= 0 ? run.LibSizes[i] : notMeasured;

    // Room for everything up front: when the whole library fits, growing the list would hold
    // two copies of it for a moment.
    run.Selection.reserve(pool.size() + later.size());
    run.OnDevice.reserve(pool.size() + later.size());

    // The files measured so far, for a guess at how many more will fit.
    int64_t measuredFiles = 0, measuredBytes = 0;
    const auto mostWillFit = [&] {
        if (measuredFiles == 0)
            return false;
        const int64_t room = budget - run.TotalBytes;
        const int64_t mean = std::max<int64_t>(1, measuredBytes / measuredFiles);
        return room / mean >= static_cast<int64_t>(pool.size()) / 3 * 2;
    };

    RandomDraw random(context.clock);
    for (;;) {
        if (pool.empty()) {
            if (later.empty())
                break;
            pool.swap(later);
        }
        random.Reseed();
        const auto slot = static_cast<size_t>(random.NextIndex(static_cast<int64_t>(pool.size())));
        const auto index = static_cast<size_t>(pool[slot]);
        auto length = lengthOf(context, sizes, index, mostWillFit());
        if (length) {
            ++measuredFiles;
            measuredBytes += length.value();
        }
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
