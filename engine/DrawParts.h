// The pieces that the song draw and the album draw share: where a copy lands and which names
// are taken there, the measuring of many files at once, and the empty selection each starts from.
#pragma once

#include "base/NameCase.h"
#include "engine/RunTypes.h"
#include "settings/ProfileOptions.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tl {

// A length not known yet.
constexpr int64_t kNotMeasured = -1;

// Empties the selection and its total: every draw starts from none.
void ClearSelection(RunState& run);

// The bare name of library file `i`: what follows the last backslash of its path.
std::u16string_view BareName(const PathList& files, size_t i);

// Where the copies of library files land, as the device's file system compares paths: side by
// side in the device folder (by bare name), or with kept folders in the subfolder that
// DeviceSubfolder gives (by that subfolder and the bare name). Two files "collide" when their
// copies would land on the same path.
class Landing {
public:
    // Flat: copies collide by bare name alone.
    Landing(const RunState& run, bool ignoreCase);
    // As `options` place copies (flat unless they keep folders).
    Landing(const RunState& run, const ProfileOptions& options, bool ignoreCase);

    // The hash of where library file `i` lands. Every file compared by Same has been hashed.
    uint32_t Hash(size_t i);
    // Whether the copies of library files `a` and `b` land on the same path.
    bool Same(size_t a, size_t b) const;

    const PathList& Files() const { return m_run.LibFiles; }

private:
    // The bare name of the copy of file `i`: its own, or its converted copy's.
    std::u16string_view nameOf(size_t i) const;
    // Which subfolder slot file `i` lands in: its album tag's (and its disc's, for an album of
    // a folder per disc) or its library folder's. The subfolder that DeviceSubfolder gives
    // depends on nothing else of the file.
    size_t slotKey(size_t i) const;
    std::optional<uint64_t> discKey(size_t i) const;
    int32_t& slotOf(size_t i);
    int32_t slotOf(size_t i) const;

    const RunState& m_run;
    const ProfileOptions* m_options = nullptr; // null: flat
    NameHash m_hash;
    NameEqual m_equal;
    bool m_albums = false;
    // Subfolder slots, made the first time a file of each is hashed: for each slot key, the
    // index into m_subfolders (or -1).
    std::vector<int32_t> m_slotOfKey;
    // The slots of the discs of albums of a folder per disc, by album tag and disc.
    std::unordered_map<uint64_t, int32_t> m_discSlots;
    struct Subfolder {
        std::u16string path;
        uint32_t hash;
    };
    std::vector<Subfolder> m_subfolders;
};

// The landing places taken so far, as library indices in a table of open addressing: a few
// bytes a file, where a set of names would cost a node each beside the selection. Each slot
// keeps its hash beside the index, so that a probe compares paths only when the hashes match.
class TakenNames {
public:
    explicit TakenNames(const Landing& landing) : m_landing(landing), m_slots(1024, empty) {}

    // Whether the landing place of library file `index`, of hash `hash`, is taken.
    bool contains(size_t index, uint32_t hash) const;
    // `index` names a file whose landing place is not taken yet.
    void insert(size_t index, uint32_t hash);
    // Gives back the place that insert(index, hash) took.
    void withdraw(size_t index, uint32_t hash);
    // Gives the table's memory back, before the selection takes its own.
    void release() { std::vector<uint64_t>().swap(m_slots); }

private:
    static constexpr uint64_t empty = ~0ull;
    static constexpr uint64_t withdrawn = ~0ull - 1; // a place given back: probes go past it

    void place(uint64_t slot);
    void grow();

    const Landing& m_landing;
    std::vector<uint64_t> m_slots;
    size_t m_used = 0; // slots not empty, withdrawn ones too
};

// Files still to draw and their lengths, parallel, `count` of them; a file below 0 is none.
struct DrawSlots {
    const int32_t* files;
    int64_t* lengths;
    size_t count;
};

// Measures at once every file of `slots` whose length is not known yet, when the services can
// do that faster than one by one. A file that could not be measured keeps kNotMeasured: it is
// asked about on its own when drawn.
void MeasureRemaining(RunContext& context, std::span<const DrawSlots> slots);

} // namespace tl
