// The library index's database: one row per library file, keyed by its path below the library
// folder, with the stamp it was read at and what its tags said.
#pragma once

#include "library/SongTags.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace tl {

// One file as the index keeps it.
struct StoredSong {
    std::u16string path; // below the library folder, e.g. Rock\a.mp3
    int64_t size = 0;
    int64_t modified = 0;
    SongTags tags;
};

// One file's row as Write takes it, its texts seen where they lie (they must outlive the call).
struct SongRow {
    std::u16string_view path;
    int64_t size = 0;
    int64_t modified = 0;
    std::u16string_view artist, albumArtist, album, title, genre, format;
    std::u16string_view albumKey;      // AlbumKeyOf the tags
    const SongTags* numbers = nullptr; // the numbers and flags; its texts are not read
};

// What the scan of the whole index gives of each row: enough to tell it current and to place
// it in the draws, nothing more. The views hold only during the call.
struct StoredStamp {
    std::u16string_view path;
    int64_t size = 0;
    int64_t modified = 0;
    std::u16string_view albumKey; // "Album Artist - Album", empty without an album tag
    int32_t disc = 0;
    int32_t track = 0;
    int8_t stars = kUnrated;
    int32_t durationMs = 0;
    bool lossless = false;
    // The cover's bytes; negative for a row stored before they were kept, which is to be read
    // again.
    int64_t coverBytes = 0;
};

// Why the database could not be used.
enum class StoreProblem {
    None,
    Damaged, // not a database, a failed check, or another program's tables
    Busy,    // another connection held it beyond the wait
    Failed,  // anything else (no such folder, no room, not allowed)
};

struct StoreFailure {
    StoreProblem problem = StoreProblem::None;
    std::u16string message;
    explicit operator bool() const { return problem != StoreProblem::None; }
};

// The key that groups a song into its album: album artist (or, without one, artist) and album.
std::u16string AlbumKeyOf(const SongTags& tags);

class IndexStore {
public:
    // How long a statement waits for another connection's lock before it gives up.
    static constexpr int busyMilliseconds = 250;

    // Opens the database file at `nativeUtf8` (created when missing), checks that it is this
    // program's index (and, with `checkAll`, every page of it) and makes its table; "" opens
    // one in memory. Nothing is changed in a database found damaged.
    static std::unique_ptr<IndexStore> Open(const std::string& nativeUtf8, bool checkAll,
                                            StoreFailure& failure);
    ~IndexStore();
    IndexStore(const IndexStore&) = delete;
    IndexStore& operator=(const IndexStore&) = delete;

    // Calls `row` for every stored file.
    StoreFailure ScanStamps(const std::function<void(const StoredStamp&)>& row);
    // Stores `songs` (replacing rows of the same paths) and drops the rows of `gone`, all in one
    // transaction: after a failure or a kill the index holds all of it or none.
    StoreFailure Write(const std::vector<SongRow>& songs, const std::vector<std::u16string>& gone);
    // The stored tags of one file; nothing when no row holds it.
    std::optional<StoredSong> Find(std::u16string_view path, StoreFailure& failure);

private:
    explicit IndexStore(sqlite3* db) : m_db(db) {}
    sqlite3* m_db;
};

} // namespace tl
