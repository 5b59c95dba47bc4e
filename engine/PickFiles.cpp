// The random selection of library files that fits a device's capacity.
#include "engine/PickFiles.h"

#include "base/NameCase.h"
#include "engine/CapacityBytes.h"
#include "engine/RandomDraw.h"

#include <algorithm>

namespace tl {

namespace {

constexpr int64_t notMeasured = -1;
constexpr int32_t notSelected = -1;

// How many files a batch measure asks about at once: enough to keep the backend's threads busy,
// few enough that the request stays small beside the library.
constexpr size_t batchFiles = 1 << 15;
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

// Measures at once every file still to draw whose length is not known yet, when the services
// can do that faster than one by one.
void measureRemaining(RunContext& context, Pool* pools, size_t poolCount) {
    const RunState& run = context.run;
    const PathList& files = run.LibFiles;
    // Which files to ask about, by library index: LibFiles holds each folder's files together,
    // so in this order they reach the services a folder at a time.
    constexpr int64_t notAsked = -2;
    std::vector<int64_t> byIndex(files.size(), notAsked);
    for (size_t p = 0; p < poolCount; ++p)
        for (size_t k = 0; k < pools[p].live; ++k)
            if (pools[p].lengths[k] < 0 &&
                files.FolderOf(static_cast<size_t>(pools[p].files[k])) >= 0)
                byIndex[static_cast<size_t>(pools[p].files[k])] = notMeasured;

    std::vector<FolderFile> batch;
    std::vector<size_t> slots;
    batch.reserve(std::min(batchFiles, byIndex.size()));
    slots.reserve(batch.capacity());
    const auto measure = [&] {
        const std::vector<int64_t> measured = context.services.FileLengths(batch);
        if (measured.size() != batch.size())
            return false;
        for (size_t k = 0; k < slots.size(); ++k)
            byIndex[slots[k]] = measured[k];
        batch.clear();
        slots.clear();
        return true;
    };
    bool measuring = true;
    for (size_t i = 0; i < byIndex.size() && measuring; ++i) {
        if (byIndex[i] != notMeasured)
            continue;
        batch.push_back({run.Folders[static_cast<size_t>(files.FolderOf(i))], files.NameOf(i)});
        slots.push_back(i);
        if (batch.size() == batchFiles)
            measuring = measure();
    }
    if (measuring && !batch.empty())
        measure();

    // Files that could not be measured together are asked about on their own when drawn.
    for (size_t p = 0; p < poolCount; ++p)
        for (size_t k = 0; k < pools[p].live; ++k)
            if (pools[p].lengths[k] < 0) {
                const int64_t length = byIndex[static_cast<size_t>(pools[p].files[k])];
                pools[p].lengths[k] = length >= 0 ? length : notMeasured;
            }
}

// The bare name of library file `i`, which the device folder, being flat, gives its copy.
std::u16string_view bareName(const PathList& files, size_t i) {
    if (files.FolderOf(i) >= 0)
        return files.NameOf(i);
    const std::u16string_view name = files.PartsOf(i).name;
    const size_t slash = name.rfind(u'\\');
    return slash == std::u16string_view::npos ? name : name.substr(slash + 1);
}

// The hash of a bare name as the device compares names.
uint32_t nameHash(const NameHash& hash, std::u16string_view name) {
    const uint64_t h = hash(name);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// The names of the files taken, as their library indices in a table of open addressing: a few
// bytes a file, where a set of names would cost a node each beside the selection. Each slot
// keeps its name's hash beside the index, so that a probe reads another name only when the
// hashes match.
class TakenNames {
public:
    TakenNames(const PathList& files, bool ignoreCase)
        : m_files(files), m_equal{ignoreCase}, m_slots(1024, empty) {}

    // Whether the name of library file `index`, of hash `hash`, is taken.
    bool contains(size_t index, uint32_t hash) const {
        for (size_t at = hash & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
            const uint64_t slot = m_slots[at];
            if (slot == empty)
                return false;
            if (slot >> 32 == hash &&
                m_equal(bareName(m_files, slot & 0xFFFFFFFFu), bareName(m_files, index)))
                return true;
        }
    }
    // `index` names a file whose name is not taken yet.
    void insert(size_t index, uint32_t hash) {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        place((uint64_t{hash} << 32) | index);
        ++m_count;
    }
    // Gives the table's memory back, before the selection takes its own.
    void release() { std::vector<uint64_t>().swap(m_slots); }

private:
    static constexpr uint64_t empty = ~0ull;

    void place(uint64_t slot) {
        size_t at = (slot >> 32) & (m_slots.size() - 1);
        while (m_slots[at] != empty)
            at = (at + 1) & (m_slots.size() - 1);
        m_slots[at] = slot;
    }
    void grow() {
        std::vector<uint64_t> old(m_slots.size() * 2, empty);
        old.swap(m_slots);
        for (uint64_t slot : old)
            if (slot != empty)
                place(slot);
    }

    const PathList& m_files;
    NameEqual m_equal;
    std::vector<uint64_t> m_slots;
    size_t m_count = 0;
};

} // namespace

void PickFiles(RunContext& context, int32_t capacityMB) {
    RunState& run = context.run;
    run.TotalBytes = 0;
    run.SelLast = -1;
    run.Selection.clear();
    run.OnDevice.clear();
    int16_t misses = 0;
    const int64_t budget = CapacityBytes(capacityMB);
    const int64_t count = static_cast<int64_t>(run.LibFileLast) + 1;

    // The names taken so far, compared as the device's file system compares them: a file whose
    // copy would land on the copy of a file already taken is passed over, so that every file
    // selected lands beside the others.
    const bool ignoreCase = context.services.NamesIgnoreCase(run.DevicePath);
    const NameHash hashName{ignoreCase};
    TakenNames names(run.LibFiles, ignoreCase);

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
        pools[recent && run.Recent[at] ? 1 : 0].add(i, length,
                                                    nameHash(hashName, bareName(run.LibFiles, at)));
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

} // namespace tl
