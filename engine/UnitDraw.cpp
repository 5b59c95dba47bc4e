// The draw of whole albums and of songs weighted by their stars.
#include "engine/UnitDraw.h"

#include "engine/CapacityBytes.h"
#include "engine/DrawParts.h"
#include "engine/RandomDraw.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

namespace tl {

namespace {

constexpr int32_t gone = -1; // a file that vanished: never drawn again
// Draws measured one by one before the room left is trusted to say that most files will fit.
constexpr int64_t sampleDraws = 8;
// An album's weight is its songs' mean doubled weight in steps of 1/65536, so that it is whole.
constexpr int64_t weightScale = 65536;

// The weights of the units still to draw as prefix sums (a Fenwick tree): a draw finds the unit
// whose share of the total holds a point, and a unit leaves by giving its weight back, each in
// log n steps, so a whole draw costs n log n whatever the weights.
class WeightTree {
public:
    explicit WeightTree(std::vector<int64_t> weights) : m_tree(std::move(weights)) {
        const size_t n = m_tree.size();
        for (int64_t weight : m_tree)
            m_total += weight;
        for (size_t i = 1; i <= n; ++i) {
            const size_t up = i + (i & (~i + 1));
            if (up <= n)
                m_tree[up - 1] += m_tree[i - 1];
        }
        m_top = n == 0 ? 0 : std::bit_floor(n);
    }
    int64_t Total() const { return m_total; }
    // The unit whose share holds `point`, 0 <= point < Total(): never one that left.
    size_t Find(int64_t point) const {
        size_t at = 0;
        for (size_t step = m_top; step != 0; step >>= 1)
            if (at + step <= m_tree.size() && m_tree[at + step - 1] <= point) {
                at += step;
                point -= m_tree[at - 1];
            }
        return at;
    }
    void Remove(size_t unit) {
        const int64_t weight = prefix(unit + 1) - prefix(unit);
        for (size_t i = unit + 1; i <= m_tree.size(); i += i & (~i + 1))
            m_tree[i - 1] -= weight;
        m_total -= weight;
    }

private:
    int64_t prefix(size_t count) const {
        int64_t sum = 0;
        for (size_t i = count; i != 0; i -= i & (~i + 1))
            sum += m_tree[i - 1];
        return sum;
    }
    std::vector<int64_t> m_tree;
    int64_t m_total = 0;
    size_t m_top = 0;
};

// The candidates (library indices) sorted into albums: by album, then disc, track and name.
// Returns where each album begins in `files`, with files.size() at the end.
std::vector<uint32_t> sortIntoAlbums(const RunState& run, bool facts, std::vector<int32_t>& files) {
    const PathList& lib = run.LibFiles;
    // An untagged file's album is its library folder; a path of its own (a folder listed afresh)
    // is placed by its folder's text.
    std::unordered_map<std::u16string_view, uint64_t> folderOfText;
    const auto folderKey = [&](size_t i) -> uint64_t {
        const int64_t folder = lib.FolderOf(i);
        if (folder >= 0)
            return static_cast<uint64_t>(folder);
        if (folderOfText.empty())
            for (size_t f = 0; f < run.Folders.size(); ++f)
                folderOfText.emplace(run.Folders[f], f);
        const std::u16string_view path = lib.PartsOf(i).name;
        const size_t slash = path.rfind(u'\\');
        const std::u16string_view text =
            slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
        return folderOfText.emplace(text, run.Folders.size() + folderOfText.size()).first->second;
    };
    struct Keyed {
        uint64_t album;
        uint32_t place; // disc, then track
        int32_t file;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(files.size());
    for (int32_t file : files) {
        const auto i = static_cast<size_t>(file);
        const SongFacts song = facts ? run.LibSongs[i] : SongFacts{};
        const bool tagged =
            song.albumTag >= 0 && static_cast<size_t>(song.albumTag) < run.AlbumTags.size();
        const uint64_t album =
            tagged ? static_cast<uint64_t>(song.albumTag) : (uint64_t{1} << 40) + folderKey(i);
        const auto disc = static_cast<uint32_t>(song.disc > 0 ? song.disc : 1);
        const auto track = static_cast<uint32_t>(song.track > 0 ? song.track : 0xFFFF);
        keyed.push_back({album, disc << 16 | track, file});
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.album != b.album)
            return a.album < b.album;
        if (a.place != b.place)
            return a.place < b.place;
        const std::u16string_view nameA = BareName(lib, static_cast<size_t>(a.file));
        const std::u16string_view nameB = BareName(lib, static_cast<size_t>(b.file));
        return nameA != nameB ? nameA < nameB : a.file < b.file;
    });
    std::vector<uint32_t> begins;
    for (size_t k = 0; k < keyed.size(); ++k) {
        if (k == 0 || keyed[k].album != keyed[k - 1].album)
            begins.push_back(static_cast<uint32_t>(k));
        files[k] = keyed[k].file;
    }
    begins.push_back(static_cast<uint32_t>(files.size()));
    return begins;
}

} // namespace

int32_t DoubledSongWeight(int8_t stars) {
    return stars < 0 ? 7 : 2 + 2 * std::min<int32_t>(stars, kMaxStars);
}

bool MeetsMinRating(int8_t stars, int8_t minRating) {
    if (minRating <= 0)
        return true;
    // In half stars, an unrated song being 2.5 stars.
    return (stars < 0 ? 5 : 2 * stars) >= 2 * minRating;
}

void DrawUnits(RunContext& context, int32_t capacityMB, const ProfileOptions& options) {
    RunState& run = context.run;
    run.TotalBytes = 0;
    run.SelLast = -1;
    run.Selection.clear();
    run.SelAlbums.clear();
    run.OnDevice.clear();
    int16_t misses = 0;
    const int64_t budget = CapacityBytes(capacityMB);
    const auto count = static_cast<size_t>(static_cast<int64_t>(run.LibFileLast) + 1);
    const bool albums = options.fill == FillMode::Albums;
    const bool facts = run.LibSongs.size() == run.LibFiles.size() && !run.LibSongs.empty();
    const auto starsOf = [&](size_t i) -> int8_t { return facts ? run.LibSongs[i].stars : -1; };

    // The candidates, songs below the minimum rating left out before albums are formed, then
    // cut into units: albums, or each song its own.
    std::vector<int32_t> files;
    files.reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (run.Picked[i] != 1 && MeetsMinRating(starsOf(i), options.minRating))
            files.push_back(static_cast<int32_t>(i));
    std::vector<uint32_t> begins;
    if (albums) {
        begins = sortIntoAlbums(run, facts, files);
    } else {
        begins.resize(files.size() + 1);
        for (size_t k = 0; k < begins.size(); ++k)
            begins[k] = static_cast<uint32_t>(k);
    }
    size_t units = begins.size() - 1;

    // Units with a file of the device's recent refills wait in a second pool: they follow the
    // others in `files`, so that each pool is a range of units.
    size_t freshUnits = units;
    if (run.Recent.size() == count) {
        std::vector<uint8_t> recent(units, 0);
        for (size_t u = 0; u < units; ++u)
            for (uint32_t k = begins[u]; k < begins[u + 1] && !recent[u]; ++k)
                recent[u] = run.Recent[static_cast<size_t>(files[k])];
        freshUnits = static_cast<size_t>(std::count(recent.begin(), recent.end(), 0));
        if (freshUnits != units) {
            std::vector<int32_t> ordered;
            std::vector<uint32_t> orderedBegins;
            ordered.reserve(files.size());
            orderedBegins.reserve(begins.size());
            for (uint8_t pass : {0, 1})
                for (size_t u = 0; u < units; ++u)
                    if (recent[u] == pass) {
                        orderedBegins.push_back(static_cast<uint32_t>(ordered.size()));
                        ordered.insert(ordered.end(), files.begin() + begins[u],
                                       files.begin() + begins[u + 1]);
                    }
            orderedBegins.push_back(static_cast<uint32_t>(ordered.size()));
            files.swap(ordered);
            begins.swap(orderedBegins);
        }
    }

    // Each file's length where the listing gave it, and where its copy lands.
    Landing landing(run, options, context.services.NamesIgnoreCase(run.DevicePath));
    TakenNames names(landing);
    const bool listed = run.LibSizes.size() == run.LibFiles.size();
    std::vector<int64_t> lengths(files.size(), kNotMeasured);
    std::vector<uint32_t> hashes(files.size());
    for (size_t k = 0; k < files.size(); ++k) {
        const auto i = static_cast<size_t>(files[k]);
        if (listed && run.LibSizes[i] >= 0)
            lengths[k] = run.LibSizes[i];
        hashes[k] = landing.Hash(i);
    }

    // The weights, one pool's units in each tree.
    const auto poolTree = [&](size_t from, size_t to) {
        std::vector<int64_t> weights(to - from, 1);
        if (options.favourRated)
            for (size_t u = from; u < to; ++u) {
                int64_t sum = 0;
                for (uint32_t k = begins[u]; k < begins[u + 1]; ++k)
                    sum += DoubledSongWeight(starsOf(static_cast<size_t>(files[k])));
                const int64_t n = begins[u + 1] - begins[u];
                weights[u - from] = (sum * weightScale + n / 2) / n;
            }
        return WeightTree(std::move(weights));
    };
    WeightTree pools[2] = {poolTree(0, freshUnits), poolTree(freshUnits, units)};
    const size_t poolFirst[2] = {0, freshUnits};
    size_t current = 0;

    // As the song draw does: once the first draws show that the room left would take most of
    // the files still to draw, they are measured together, once.
    size_t liveFiles = files.size();
    int64_t measuredFiles = 0, measuredBytes = 0;
    bool batchTried = false;
    const auto mostWillFit = [&] {
        if (measuredFiles < std::min<int64_t>(sampleDraws, static_cast<int64_t>(count)))
            return false;
        const int64_t room = budget - run.TotalBytes;
        const int64_t mean = std::max<int64_t>(1, measuredBytes / measuredFiles);
        return room / mean >= static_cast<int64_t>(liveFiles) / 3 * 2;
    };

    RandomDraw random(context.clock);
    std::vector<uint32_t> taken;  // places in `files`, in the order taken
    std::vector<uint32_t> landed; // the places of the unit being tried that land
    for (;;) {
        if (pools[current].Total() == 0) {
            if (current == 1 || pools[1].Total() == 0)
                break;
            current = 1;
        }
        WeightTree& pool = pools[current];
        random.Reseed();
        const size_t inPool = pool.Find(random.NextIndex(pool.Total()));
        const size_t unit = poolFirst[current] + inPool;
        if (!batchTried && mostWillFit()) {
            batchTried = true;
            const DrawSlots all{files.data(), lengths.data(), files.size()};
            MeasureRemaining(context, {&all, 1});
        }
        const auto leave = [&] {
            pool.Remove(inPool);
            for (uint32_t k = begins[unit]; k < begins[unit + 1]; ++k)
                if (files[k] != gone)
                    --liveFiles;
        };

        // The unit's files that land beside the selection (and beside each other), measured.
        landed.clear();
        int64_t size = 0;
        for (uint32_t k = begins[unit]; k < begins[unit + 1]; ++k) {
            if (files[k] == gone)
                continue;
            const auto index = static_cast<size_t>(files[k]);
            if (names.contains(index, hashes[k]))
                continue;
            if (lengths[k] < 0) {
                auto length = context.services.FileLength(run.LibFiles[index]);
                if (!length) {
                    run.Failures.push_back({run.LibFiles[index], length.error().message});
                    run.Picked[index] = 1; // never drawn again, never selected
                    files[k] = gone;
                    --liveFiles;
                    continue;
                }
                lengths[k] = length.value();
            }
            ++measuredFiles;
            measuredBytes += lengths[k];
            size += lengths[k];
            names.insert(index, hashes[k]);
            landed.push_back(k);
        }
        if (landed.empty()) {
            leave(); // no miss: the draw goes on among the others
            continue;
        }
        if (run.TotalBytes + size > budget) {
            for (uint32_t k : landed)
                names.withdraw(static_cast<size_t>(files[k]), hashes[k]);
            if (++misses == 3)
                break;
            continue; // stays in the pool: it may be drawn and missed again
        }
        run.TotalBytes += size;
        if (albums)
            run.SelAlbums.push_back({static_cast<int32_t>(taken.size()), files[landed[0]]});
        for (uint32_t k : landed) {
            run.Picked[static_cast<size_t>(files[k])] = 1;
            taken.push_back(k);
        }
        leave();
    }

    names.release();
    std::vector<uint32_t>().swap(hashes);
    std::vector<uint32_t>().swap(begins);

    run.Selection.BindTo(run.LibFiles);
    run.Selection.reserve(taken.size());
    for (uint32_t k : taken)
        run.Selection.PushLibraryFile(run.LibFiles, static_cast<size_t>(files[k]), lengths[k]);
    run.OnDevice.assign(run.Selection.size(), 0);
    run.SelLast = static_cast<int32_t>(run.Selection.size()) - 1;
}

} // namespace tl
