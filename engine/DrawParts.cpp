// The pieces that the song draw and the album draw share.
#include "engine/DrawParts.h"

#include "engine/DeviceLayout.h"

#include <algorithm>
#include <optional>

namespace tl {

namespace {

// How many files a batch measure asks about at once: enough to keep the backend's threads busy,
// few enough that the request stays small beside the library.
constexpr size_t batchFiles = 1 << 15;

// XORs the upper half into the lower, so that all 64 bits of the hash still count in the 32 that
// TakenNames keeps beside an index.
uint32_t fold(uint64_t h) {
    return static_cast<uint32_t>(h ^ (h >> 32));
}

} // namespace

void ClearSelection(RunState& run) {
    run.TotalBytes = 0;
    run.SelLast = -1;
    run.Selection.clear();
    run.SelAlbums.clear();
    run.OnDevice.clear();
}

std::u16string_view BareName(const PathList& files, size_t i) {
    if (files.FolderOf(i) >= 0)
        return files.NameOf(i);
    // Without a folder index the stored name may still carry a path, so it is cut after the last
    // backslash: "D:\a\b.mp3" gives "b.mp3", and a name without one is returned whole.
    const std::u16string_view name = files.PartsOf(i).name;
    const size_t slash = name.rfind(u'\\');
    return slash == std::u16string_view::npos ? name : name.substr(slash + 1);
}

Landing::Landing(const RunState& run, bool ignoreCase)
    : m_run(run), m_hash{ignoreCase}, m_equal{ignoreCase} {}

Landing::Landing(const RunState& run, const ProfileOptions& options, bool ignoreCase)
    : Landing(run, ignoreCase) {
    if (!options.keepFolders)
        return;
    m_options = &options;
    // Album slots need LibSongs parallel to LibFiles, because slotKey and discKey read it by
    // library index.
    m_albums = options.fill == FillMode::Albums && run.LibSongs.size() == run.LibFiles.size();
    // One slot for each album tag, one for files without a folder, then one for each folder. With
    // 3 tags and 2 folders that is 6: folder -1 takes slot 3, folder 0 slot 4 and folder 1 slot 5.
    m_slotOfKey.assign(run.AlbumTags.size() + run.Folders.size() + 1, -1);
}

size_t Landing::slotKey(size_t i) const {
    if (m_albums) {
        const int32_t tag = m_run.LibSongs[i].albumTag;
        if (tag >= 0 && static_cast<size_t>(tag) < m_run.AlbumTags.size())
            return static_cast<size_t>(tag);
    }
    const int64_t folder = m_run.LibFiles.FolderOf(i);
    const auto key = m_run.AlbumTags.size() + static_cast<size_t>(folder + 1);
    return std::min(key, m_slotOfKey.size() - 1);
}

// The disc slot key of file `i` when its album lands a folder per disc, else none.
std::optional<uint64_t> Landing::discKey(size_t i) const {
    if (!m_albums)
        return std::nullopt;
    const SongFacts& song = m_run.LibSongs[i];
    if (song.albumTag < 0 || static_cast<size_t>(song.albumTag) >= m_run.DiscFolders.size() ||
        m_run.DiscFolders[static_cast<size_t>(song.albumTag)] == 0)
        return std::nullopt;
    // Discs 0 and 1 share the first disc's folder.
    const auto disc = static_cast<uint64_t>(std::max<int16_t>(song.disc, 1));
    // The disc is at least 1 and fits an int16_t, so it stays within the low 16 bits and keys of
    // different albums cannot meet: tag 5, disc 2 gives 5 * 65536 + 2 = 327682.
    return static_cast<uint64_t>(song.albumTag) << 16 | disc;
}

// A disc seen for the first time is entered with -1, and emplace leaves a known one alone. Hash
// fills in the slot through the returned reference.
int32_t& Landing::slotOf(size_t i) {
    if (const std::optional<uint64_t> disc = discKey(i))
        return m_discSlots.emplace(*disc, -1).first->second;
    return m_slotOfKey[slotKey(i)];
}

// The lookup for Same adds nothing: a disc not hashed yet gives -1, which Same cannot use as an
// index. Hence both files must go through Hash first.
int32_t Landing::slotOf(size_t i) const {
    if (const std::optional<uint64_t> disc = discKey(i)) {
        const auto found = m_discSlots.find(*disc);
        return found == m_discSlots.end() ? -1 : found->second;
    }
    return m_slotOfKey[slotKey(i)];
}

std::u16string_view Landing::nameOf(size_t i) const {
    const std::vector<std::u16string>& converted = m_run.Convert.libNames;
    if (i < converted.size() && !converted[i].empty())
        return converted[i];
    return BareName(m_run.LibFiles, i);
}

// DeviceSubfolder is asked once for each slot, by the first file hashed there; later files of the
// slot reuse the stored path and its hash.
uint32_t Landing::Hash(size_t i) {
    const uint32_t name = fold(m_hash(nameOf(i)));
    if (m_options == nullptr)
        return name;
    int32_t& slot = slotOf(i);
    if (slot < 0) {
        std::u16string path = DeviceSubfolder(m_run, *m_options, i);
        const uint32_t hash = fold(m_hash(path));
        slot = static_cast<int32_t>(m_subfolders.size());
        m_subfolders.push_back({std::move(path), hash});
    }
    // The multiplier is odd, so it loses no bits of the folder's hash, and it keeps equal name and
    // folder hashes from simply cancelling to 0 in the XOR.
    return name ^ (m_subfolders[static_cast<size_t>(slot)].hash * 0x9E3779B1u);
}

bool Landing::Same(size_t a, size_t b) const {
    if (!m_equal(nameOf(a), nameOf(b)))
        return false;
    if (m_options == nullptr)
        return true;
    const int32_t slotA = slotOf(a);
    const int32_t slotB = slotOf(b);
    // Different slots can still hold paths that compare equal, so unequal slot numbers alone do
    // not prove different places.
    return slotA == slotB || m_equal(m_subfolders[static_cast<size_t>(slotA)].path,
                                     m_subfolders[static_cast<size_t>(slotB)].path);
}

// Linear probing from the hash's home slot. The mask works because the size is a power of two
// (1024, then doubled), and the loop ends because insert keeps at least half the slots empty. No
// probe may follow release(), which leaves no slots.
bool TakenNames::contains(size_t index, uint32_t hash) const {
    for (size_t at = hash & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
        const uint64_t slot = m_slots[at];
        if (slot == empty)
            return false;
        if (slot != withdrawn && slot >> 32 == hash && m_landing.Same(slot & 0xFFFFFFFFu, index))
            return true;
    }
}

void TakenNames::insert(size_t index, uint32_t hash) {
    // The table grows before it would be more than half used: with 1024 slots, the 513th insert
    // doubles it to 2048.
    if ((m_used + 1) * 2 > m_slots.size())
        grow();
    place((uint64_t{hash} << 32) | index);
    ++m_used;
}

void TakenNames::withdraw(size_t index, uint32_t hash) {
    const uint64_t wanted = (uint64_t{hash} << 32) | index;
    // Compares the whole slot, so only this very index is withdrawn, not another file that lands
    // on the same path.
    for (size_t at = hash & (m_slots.size() - 1); m_slots[at] != empty;
         at = (at + 1) & (m_slots.size() - 1))
        if (m_slots[at] == wanted) {
            // Marking the slot empty would end probes here and hide entries placed further along.
            // It still counts in m_used until grow drops it.
            m_slots[at] = withdrawn;
            return;
        }
}

void TakenNames::place(uint64_t slot) {
    // The upper half is the hash, so an entry finds its home slot again after growing without
    // asking the Landing.
    size_t at = (slot >> 32) & (m_slots.size() - 1);
    while (m_slots[at] != empty)
        at = (at + 1) & (m_slots.size() - 1);
    m_slots[at] = slot;
}

void TakenNames::grow() {
    std::vector<uint64_t> old(m_slots.size() * 2, empty);
    old.swap(m_slots);
    m_used = 0;
    for (uint64_t slot : old)
        if (slot != empty && slot != withdrawn) {
            place(slot);
            ++m_used;
        }
}

void MeasureRemaining(RunContext& context, std::span<const DrawSlots> slots) {
    const RunState& run = context.run;
    const PathList& files = run.LibFiles;
    // Which files to ask about, by library index: LibFiles holds each folder's files together,
    // so in this order they reach the services a folder at a time.
    constexpr int64_t notAsked = -2;
    // Keyed by library index, a file that stands in several slots is asked about once.
    std::vector<int64_t> byIndex(files.size(), notAsked);
    for (const DrawSlots& s : slots)
        for (size_t k = 0; k < s.count; ++k)
            if (s.files[k] >= 0 && s.lengths[k] < 0 &&
                files.FolderOf(static_cast<size_t>(s.files[k])) >= 0)
                byIndex[static_cast<size_t>(s.files[k])] = kNotMeasured;

    std::vector<FolderFile> batch;
    std::vector<size_t> asked;
    batch.reserve(std::min(batchFiles, byIndex.size()));
    asked.reserve(batch.capacity());
    const auto measure = [&] {
        const std::vector<int64_t> measured = context.services.FileLengths(batch);
        // An answer of another size cannot be matched to the files asked about, so measuring stops
        // and the rest stay kNotMeasured.
        if (measured.size() != batch.size())
            return false;
        for (size_t k = 0; k < asked.size(); ++k)
            byIndex[asked[k]] = measured[k];
        batch.clear();
        asked.clear();
        return true;
    };
    bool measuring = true;
    for (size_t i = 0; i < byIndex.size() && measuring; ++i) {
        if (byIndex[i] != kNotMeasured)
            continue;
        batch.push_back({run.Folders[static_cast<size_t>(files.FolderOf(i))], files.NameOf(i)});
        asked.push_back(i);
        if (batch.size() == batchFiles)
            measuring = measure();
    }
    // Sends the last, partly filled batch: 70,000 files go as 32,768, 32,768 and 4,464. After a
    // failed batch the old entries are still in it, and `measuring` keeps them from being sent
    // again.
    if (measuring && !batch.empty())
        measure();

    for (const DrawSlots& s : slots)
        for (size_t k = 0; k < s.count; ++k)
            if (s.files[k] >= 0 && s.lengths[k] < 0) {
                const int64_t length = byIndex[static_cast<size_t>(s.files[k])];
                // Files never asked about hold -2 here, which must not reach the caller as a
                // length.
                s.lengths[k] = length >= 0 ? length : kNotMeasured;
            }
}

} // namespace tl
