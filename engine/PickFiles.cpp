// The random selection of library files that fits a device's capacity.
#include "engine/PickFiles.h"

#include "engine/CapacityBytes.h"
#include "engine/DrawParts.h"
#include "engine/RandomDraw.h"
#include "engine/UnitDraw.h"

#include <algorithm>

namespace tl {

namespace {

constexpr int64_t notMeasured = kNotMeasured;
constexpr int32_t notSelected = -1;

// Draws measured one by one before the room left is trusted to say that most files will fit.
constexpr int64_t sampleDraws = 8;

// Files still to draw, with their lengths where known, side by side so that a draw reads both
// at once. Drawing evenly among them gives each the same chance as drawing among all files and
// drawing again on a picked one, without the repeated draws that made a selection of nearly
// everything cost n log n. A file that leaves is swapped to the end of the live part, so that
// behind it the files taken stay in the order taken, the last first.
struct Pool {
    std::vector<int32_t> files;
    std::vector<int64_t> lengths;
    // The hash of each file's name as the device compares names, made while the files are
    // added in library order, where reading the names costs least.
    std::vector<uint32_t> hashes;
    size_t live = 0;

    void add(int32_t file, int64_t length, uint32_t hash) {
        files.push_back(file);
        lengths.push_back(length);
        hashes.push_back(hash);
        live = files.size();
    }
    void leave(size_t slot, bool selected) {
        --live;
        std::swap(files[slot], files[live]);
        std::swap(lengths[slot], lengths[live]);
        std::swap(hashes[slot], hashes[live]);
        if (!selected)
            files[live] = notSelected;
    }
};

// Measures at once every file still to draw whose length is not known yet.
void measureRemaining(RunContext& context, Pool* pools, size_t poolCount) {
    std::vector<DrawSlots> slots;
    for (size_t p = 0; p < poolCount; ++p)
        slots.push_back({pools[p].files.data(), pools[p].lengths.data(), pools[p].live});
    MeasureRemaining(context, slots);
}

} // namespace

void PickFiles(RunContext& context, int32_t capacityMB) {
    RunState& run = context.run;
    ClearSelection(run);
    int16_t misses = 0;
    const int64_t budget = CapacityBytes(capacityMB);
    const int64_t count = static_cast<int64_t>(run.LibFileLast) + 1;

    // The names taken so far, compared as the device's file system compares them: a file whose
    // copy would land on the copy of a file already taken is passed over, so that every file
    // selected lands beside the others.
    Landing landing(run, context.services.NamesIgnoreCase(run.DevicePath));
    TakenNames names(landing);

    // The files to draw from, with the lengths the listing gave; files of the device's recent
    // refills wait in a second pool until the others are used up.
    Pool pools[2];
    const bool recent = run.Recent.size() == static_cast<size_t>(count);
    const bool listed = run.LibSizes.size() == run.LibFiles.size();
    for (int32_t i = 0; i < count; ++i) {
        const auto at = static_cast<size_t>(i);
        if (run.Picked[at] == 1)
            continue;
        const int64_t length = listed && run.LibSizes[at] >= 0 ? run.LibSizes[at] : notMeasured;
        pools[recent && run.Recent[at] ? 1 : 0].add(i, length, landing.Hash(at));
    }
    size_t current = 0;

    // The files measured so far, for a guess at how many more will fit. When the room left
    // would take most of the files still to draw, nearly all of them will be measured anyway:
    // then they are measured together, once.
    int64_t measuredFiles = 0, measuredBytes = 0;
    bool batchTried = false;
    const auto mostWillFit = [&] {
        if (measuredFiles < std::min<int64_t>(sampleDraws, count))
            return false;
        const int64_t room = budget - run.TotalBytes;
        const int64_t mean = std::max<int64_t>(1, measuredBytes / measuredFiles);
        return room / mean >= static_cast<int64_t>(pools[0].live + pools[1].live) / 3 * 2;
    };

    RandomDraw random(context.clock);
    size_t taken = 0;
    for (;;) {
        if (pools[current].live == 0) {
            if (current == 1 || pools[1].live == 0)
                break;
            current = 1;
        }
        Pool& pool = pools[current];
        random.Reseed();
        const auto slot = static_cast<size_t>(random.NextIndex(static_cast<int64_t>(pool.live)));
        if (!batchTried && mostWillFit()) {
            batchTried = true;
            measureRemaining(context, pools, 2);
        }
        const auto index = static_cast<size_t>(pool.files[slot]);
        const uint32_t hash = pool.hashes[slot];
        if (names.contains(index, hash)) {
            pool.leave(slot, false); // no miss: the draw goes on among the others
            continue;
        }
        int64_t size = pool.lengths[slot];
        if (size < 0) {
            auto length = context.services.FileLength(run.LibFiles[index]);
            if (!length) {
                run.Failures.push_back({run.LibFiles[index], length.error().message});
                run.Picked[index] = 1; // never drawn again, never selected
                pool.leave(slot, false);
                continue;
            }
            size = length.value();
            pool.lengths[slot] = size;
        }
        ++measuredFiles;
        measuredBytes += size;
        if (run.TotalBytes + size > budget) {
            if (++misses == 3)
                break;
            continue; // stays in the pool: it may be drawn and missed again
        }
        run.TotalBytes += size;
        run.Picked[index] = 1;
        pool.leave(slot, true);
        names.insert(index, hash);
        ++taken;
    }

    names.release();
    for (Pool& pool : pools)
        std::vector<uint32_t>().swap(pool.hashes);

    // The selection in the order taken, each file by its numbers in the library list: its path
    // is made only where a copy, a record or a report needs it.
    run.Selection.BindTo(run.LibFiles);
    run.Selection.reserve(taken);
    for (const Pool& pool : pools)
        for (size_t k = pool.files.size(); k-- > pool.live;)
            if (pool.files[k] != notSelected)
                run.Selection.PushLibraryFile(run.LibFiles, static_cast<size_t>(pool.files[k]),
                                              pool.lengths[k]);
    run.OnDevice.assign(run.Selection.size(), 0);
    run.SelLast = static_cast<int32_t>(run.Selection.size()) - 1;
}

void PickFiles(RunContext& context, int32_t capacityMB, const ProfileOptions& options) {
    if (options.NeedsTags() || options.keepFolders)
        DrawUnits(context, capacityMB, options);
    else
        PickFiles(context, capacityMB);
}

} // namespace tl
