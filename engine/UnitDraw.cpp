// The draw of whole albums and of songs weighted by their stars.
#include "engine/UnitDraw.h"

#include "engine/CapacityBytes.h"
#include "engine/DeviceLayout.h"
#include "engine/DrawParts.h"
#include "engine/RandomDraw.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace tl {

namespace {

constexpr int32_t gone = -1; // a file that vanished: never drawn again
// Draws measured one by one before the room left is trusted to say that most files will fit.
constexpr int64_t sampleDraws = 8;

// The draw of the units as a race of exponential clocks: each unit's time is an exponential
// draw of rate its weight, and the units come in the order of their times (units of the recent
// refills after all others). Each next unit is so drawn with a chance that follows its weight
// among those still to come, exactly as drawing among them one by one, and the whole draw costs
// one sort, with none of a prefix-sum tree's scattered reads per draw. A unit that missed runs
// again from the time it came at: the others' times beyond that are, the clocks having no
// memory, as fresh as at the start, so it comes again with its weight's chance, as a unit left
// in the draw.
class Race {
public:
    struct Entry {
        double at;
        uint32_t unit;
        uint32_t recent; // 1 for a unit of the recent refills: it comes after every other
        bool operator<(const Entry& other) const {
            return recent != other.recent ? recent < other.recent : at < other.at;
        }
        bool operator>(const Entry& other) const { return other < *this; }
    };

    explicit Race(RandomDraw& random) : m_random(random) {}
    void Enter(uint32_t unit, double weight, bool recent) {
        m_entries.push_back({time(weight), unit, recent ? 1u : 0u});
    }
    void Start() { std::sort(m_entries.begin(), m_entries.end()); }
    bool Done() const { return m_next == m_entries.size() && m_again.empty(); }
    // The next unit, with its time; only when not Done().
    Entry Next() {
        if (!m_again.empty() &&
            (m_next == m_entries.size() || m_again.front() < m_entries[m_next])) {
            std::pop_heap(m_again.begin(), m_again.end(), std::greater<>());
            const Entry entry = m_again.back();
            m_again.pop_back();
            return entry;
        }
        return m_entries[m_next++];
    }
    // `came` runs again, from its time on.
    void Again(const Entry& came, double weight) {
        m_again.push_back({came.at + time(weight), came.unit, came.recent});
        std::push_heap(m_again.begin(), m_again.end(), std::greater<>());
    }
    // Notes `unit` as the `t`-th unit taken, in the place of an entry already run: each unit
    // taken ran at least once, so the t-th never lies beyond the entries run.
    void Taken(size_t t, uint32_t unit) { m_entries[t].unit = unit; }
    // The first `count` units taken, in order; the race's memory is given back, before the
    // selection takes its own.
    std::vector<uint32_t> TakenUnits(size_t count) {
        std::vector<uint32_t> units(count);
        for (size_t t = 0; t < count; ++t)
            units[t] = m_entries[t].unit;
        std::vector<Entry>().swap(m_entries);
        std::vector<Entry>().swap(m_again);
        return units;
    }

private:
    // An exponential draw of rate `weight`, the generator reseeded from the clock for each.
    double time(double weight) {
        m_random.Reseed();
        return -std::log1p(-m_random.NextDouble()) / weight;
    }
    RandomDraw& m_random;
    std::vector<Entry> m_entries;
    size_t m_next = 0;
    std::vector<Entry> m_again; // a heap, soonest first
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
    ClearSelection(run);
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
    // A unit's files are files[first(u)] to files[end(u) - 1]; a song is its own unit.
    const std::vector<uint32_t> begins =
        albums ? sortIntoAlbums(run, facts, files) : std::vector<uint32_t>();
    const size_t units = albums ? begins.size() - 1 : files.size();
    const auto first = [&](size_t unit) {
        return albums ? begins[unit] : static_cast<uint32_t>(unit);
    };
    const auto end = [&](size_t unit) {
        return albums ? begins[unit + 1] : static_cast<uint32_t>(unit + 1);
    };

    // Each file's length where the listing gave it (a file to be converted: its estimated
    // size), and where its copy lands: an album whose files would land on each other in one
    // folder lands a folder per disc.
    const bool ignoreCase = context.services.NamesIgnoreCase(run.DevicePath);
    NoteDiscFolders(run, options, ignoreCase);
    Landing landing(run, options, ignoreCase);
    TakenNames names(landing);
    const bool listed = run.LibSizes.size() == run.LibFiles.size();
    std::vector<int64_t> lengths(files.size(), kNotMeasured);
    std::vector<uint32_t> hashes(files.size());
    for (size_t k = 0; k < files.size(); ++k) {
        const auto i = static_cast<size_t>(files[k]);
        if (i < run.Convert.charge.size() && run.Convert.charge[i] >= 0)
            lengths[k] = run.Convert.charge[i];
        else if (listed && run.LibSizes[i] >= 0)
            lengths[k] = run.LibSizes[i];
        hashes[k] = landing.Hash(i);
    }

    // Each unit enters the race with its weight; units with a file of the device's recent
    // refills wait until the others are drawn.
    const auto weightOf = [&](size_t unit) {
        if (!options.favourRated)
            return 1.0;
        int64_t sum = 0, songs = 0;
        for (uint32_t k = first(unit), e = end(unit); k < e; ++k)
            if (files[k] != gone) {
                sum += DoubledSongWeight(starsOf(static_cast<size_t>(files[k])));
                ++songs;
            }
        return songs == 0 ? 1.0 : static_cast<double>(sum) / static_cast<double>(songs);
    };
    const bool recent = run.Recent.size() == count;
    const auto recentUnit = [&](size_t unit) {
        for (uint32_t k = first(unit), e = end(unit); k < e && recent; ++k)
            if (run.Recent[static_cast<size_t>(files[k])] != 0)
                return true;
        return false;
    };
    RandomDraw random(context.clock);
    Race race(random);
    for (size_t u = 0; u < units; ++u)
        race.Enter(static_cast<uint32_t>(u), weightOf(u), recentUnit(u));
    race.Start();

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

    size_t takenUnits = 0, takenFiles = 0;
    std::vector<uint32_t> landed; // the places of the unit being tried that land
    while (!race.Done()) {
        const Race::Entry came = race.Next();
        const size_t unit = came.unit;
        if (!batchTried && mostWillFit()) {
            batchTried = true;
            const DrawSlots all{files.data(), lengths.data(), files.size()};
            MeasureRemaining(context, {&all, 1});
        }
        const auto leave = [&] {
            for (uint32_t k = first(unit), e = end(unit); k < e; ++k)
                if (files[k] != gone)
                    --liveFiles;
        };

        // The unit's files that land beside the selection (and beside each other), measured.
        landed.clear();
        int64_t size = 0;
        for (uint32_t k = first(unit), e = end(unit); k < e; ++k) {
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
            race.Again(came, weightOf(unit)); // it may be drawn and missed again
            continue;
        }
        run.TotalBytes += size;
        if (albums)
            run.SelAlbums.push_back({static_cast<int32_t>(takenFiles), files[landed[0]]});
        for (uint32_t k : landed)
            run.Picked[static_cast<size_t>(files[k])] = 1;
        takenFiles += landed.size();
        race.Taken(takenUnits++, came.unit);
        leave();
    }

    names.release();
    std::vector<uint32_t>().swap(hashes);

    // The selection in the order taken, each unit's files that landed (those it marked picked)
    // in their order.
    const std::vector<uint32_t> order = race.TakenUnits(takenUnits);
    run.Selection.BindTo(run.LibFiles);
    run.Selection.reserve(takenFiles);
    for (const uint32_t unit : order) {
        for (uint32_t k = first(unit), e = end(unit); k < e; ++k)
            if (files[k] != gone && run.Picked[static_cast<size_t>(files[k])] == 1)
                run.Selection.PushLibraryFile(run.LibFiles, static_cast<size_t>(files[k]),
                                              lengths[k]);
    }
    run.OnDevice.assign(run.Selection.size(), 0);
    run.SelLast = static_cast<int32_t>(run.Selection.size()) - 1;
}

} // namespace tl
