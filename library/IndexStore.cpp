// The index in SQLite: WAL mode, so that readers never wait for a refresh and a kill leaves the
// last committed state; text kept as UTF-16, the program's own form, so rows are read without
// conversion.
#include "library/IndexStore.h"

#include "base/Text.h"

#include <algorithm>
#include <sqlite3.h>

namespace tl {

namespace {

// Marks the database as this program's index ("TlIx"), with the layout of its table.
constexpr int applicationId = 0x546c4978;
// Kept in the database's user_version. When it is raised, prepare refuses the older number as
// Damaged unless it is admitted there and upgrade handles it.
constexpr int schemaVersion = 2;
// The version before the cover's size was kept: upgraded in place, not put aside.
constexpr int coverlessVersion = 1;
// The cover size of a row stored before it was known: the row is read again.
constexpr int64_t unknownCover = -1;

// Without a rowid, the rows live in the primary key's own tree, so a lookup by path needs no
// second step. The default of cover_bytes must agree with unknownCover, which upgrade uses for the
// same column.
constexpr const char* createSchema = R"(
CREATE TABLE songs (
  path TEXT PRIMARY KEY NOT NULL,
  size INTEGER NOT NULL,
  modified INTEGER NOT NULL,
  readable INTEGER NOT NULL,
  album_key TEXT NOT NULL,
  artist TEXT NOT NULL,
  album_artist TEXT NOT NULL,
  album TEXT NOT NULL,
  title TEXT NOT NULL,
  genre TEXT NOT NULL,
  track INTEGER NOT NULL,
  disc INTEGER NOT NULL,
  year INTEGER NOT NULL,
  duration_ms INTEGER NOT NULL,
  bitrate INTEGER NOT NULL,
  sample_rate INTEGER NOT NULL,
  channels INTEGER NOT NULL,
  format TEXT NOT NULL,
  lossless INTEGER NOT NULL,
  stars INTEGER NOT NULL,
  cover_bytes INTEGER NOT NULL DEFAULT -1
) WITHOUT ROWID;
)";

// This order is a contract: Write binds it as parameters 1 to 20 and Find reads it as columns 0 to
// 19, so track is parameter 10 but column 9. A new column has to be added in all three places.
constexpr const char* songColumns =
    "path, size, modified, readable, artist, album_artist, album, title, genre, track, disc, "
    "year, duration_ms, bitrate, sample_rate, channels, format, lossless, stars, cover_bytes";

// The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 5,
// which is SQLITE_BUSY.
StoreProblem problemOf(int code) {
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
        return StoreProblem::Damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StoreProblem::Busy;
    default:
        return StoreProblem::Failed;
    }
}

// The message is that of the connection's latest call, so this must run before any other
// statement, a ROLLBACK included. Without a connection the text comes from the code alone.
StoreFailure failureOf(sqlite3* db, int code) {
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return {problemOf(code), Utf8ToUtf16(message ? message : "")};
}

// Owns one prepared statement and finalizes it at the end of its scope. Callers test code() before
// anything else, since a failed preparation leaves no statement. Parameters count from 1, result
// columns from 0.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        m_code = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    int code() const { return m_code; }
    sqlite3_stmt* get() const { return m_stmt; }
    // SQLITE_STATIC means that SQLite keeps the pointer and makes no copy, so the text must stay
    // alive and unchanged until reset.
    void text(int column, std::u16string_view value) {
        // An empty text, never NULL (a view of nothing has no data).
        sqlite3_bind_text16(m_stmt, column, value.data() ? value.data() : u"",
                            static_cast<int>(value.size() * sizeof(char16_t)), SQLITE_STATIC);
    }
    void integer(int column, int64_t value) { sqlite3_bind_int64(m_stmt, column, value); }
    int step() { return sqlite3_step(m_stmt); }
    // Resetting alone keeps the bindings; clearing them drops the pointers to the caller's texts
    // before those can go away.
    void reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    // The view points into SQLite's memory and ends with the next step, reset or finalize. The
    // text is fetched before its length because the fetch may convert it to UTF-16; ten bytes then
    // give five characters.
    std::u16string_view textAt(int column) const {
        const void* data = sqlite3_column_text16(m_stmt, column);
        const int bytes = sqlite3_column_bytes16(m_stmt, column);
        if (!data)
            return {};
        return {static_cast<const char16_t*>(data), static_cast<size_t>(bytes) / sizeof(char16_t)};
    }
    int64_t integerAt(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_code = SQLITE_OK;
};

int execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// One integer that a statement gives, or its failure.
int single(sqlite3* db, const char* sql, int64_t& value) {
    Statement s(db, sql);
    if (s.code() != SQLITE_OK)
        return s.code();
    const int code = s.step();
    if (code == SQLITE_ROW) {
        value = s.integerAt(0);
        return SQLITE_OK;
    }
    // The statements passed here each give one row, so an end without a row is reported as
    // corruption.
    return code == SQLITE_DONE ? SQLITE_CORRUPT : code;
}

// Brings an index of the version before to this one, in one transaction: its rows gain a cover
// size that is not known, which has the next refresh read them again. Nothing else of them
// changes, and another connection that upgraded it first leaves nothing to do.
StoreFailure upgrade(sqlite3* db) {
    // Takes the write lock before the version is read again. With a plain BEGIN, two connections
    // could both see the old version and both try to add the column.
    if (int code = execute(db, "BEGIN IMMEDIATE"); code != SQLITE_OK)
        return failureOf(db, code);
    auto fail = [&](int code) {
        // Taken before the ROLLBACK, which would replace the connection's error message.
        StoreFailure failure = failureOf(db, code);
        execute(db, "ROLLBACK");
        return failure;
    };
    int64_t version = 0;
    if (int code = single(db, "PRAGMA user_version", version); code != SQLITE_OK)
        return fail(code);
    if (version == coverlessVersion) {
        // The column and the new version number are committed together, so an interruption leaves
        // either the old layout with the old number or the new layout with the new one.
        const std::string alter =
            "ALTER TABLE songs ADD COLUMN cover_bytes INTEGER NOT NULL DEFAULT " +
            std::to_string(unknownCover) + ";PRAGMA user_version=" + std::to_string(schemaVersion);
        if (int code = execute(db, alter.c_str()); code != SQLITE_OK)
            return fail(code);
    }
    if (int code = execute(db, "COMMIT"); code != SQLITE_OK)
        return fail(code);
    return {};
}

// Checks what is there and makes the table of a new database.
StoreFailure prepare(sqlite3* db, bool inMemory, bool checkAll) {
    // Set first, so that each statement below waits for another connection's lock instead of
    // failing at once.
    sqlite3_busy_timeout(db, IndexStore::busyMilliseconds);
    // Reading the schema is what tells a file that is no database.
    int64_t tables = 0;
    if (int code = single(db, "SELECT count(*) FROM sqlite_schema", tables); code != SQLITE_OK)
        return failureOf(db, code);
    int64_t id = 0;
    int64_t version = 0;
    if (int code = single(db, "PRAGMA application_id", id); code != SQLITE_OK)
        return failureOf(db, code);
    if (int code = single(db, "PRAGMA user_version", version); code != SQLITE_OK)
        return failureOf(db, code);
    // A database without tables is new and still has zero for both numbers, so it is let through.
    // One with tables must carry this program's mark and a known version; a later version is
    // refused as well.
    if (tables > 0 &&
        (id != applicationId || (version != schemaVersion && version != coverlessVersion)))
        return {StoreProblem::Damaged, u"the database is not this version's library index"};
    if (tables > 0 && checkAll) {
        // Stops at the first problem found and gives the single row "ok" when there is none. It
        // has to read the whole database, hence only on request.
        Statement check(db, "PRAGMA quick_check(1)");
        if (check.code() != SQLITE_OK)
            return failureOf(db, check.code());
        const int code = check.step();
        if (code != SQLITE_ROW)
            return failureOf(db, code);
        if (check.textAt(0) != u"ok")
            return {StoreProblem::Damaged,
                    u"the database failed its check: " + std::u16string(check.textAt(0))};
    }
    if (!inMemory) {
        // WAL: a refresh never makes readers wait, and a kill leaves the last commit.
        Statement wal(db, "PRAGMA journal_mode=WAL");
        const int code = wal.code() == SQLITE_OK ? wal.step() : wal.code();
        if (code != SQLITE_ROW)
            return failureOf(db, code);
        // In WAL mode this syncs at checkpoints rather than at each commit: a power cut may lose
        // the latest commits but does not corrupt the database.
        if (int c = execute(db, "PRAGMA synchronous=NORMAL"); c != SQLITE_OK)
            return failureOf(db, c);
    }
    if (tables > 0 && version == coverlessVersion)
        if (StoreFailure failure = upgrade(db); failure)
            return failure;
    if (tables == 0) {
        // The table and both marks are made in one transaction, so an interrupted creation leaves
        // a database without tables, which the next opening treats as new.
        const std::string make = std::string("BEGIN IMMEDIATE;") + createSchema +
                                 "PRAGMA application_id=" + std::to_string(applicationId) +
                                 ";PRAGMA user_version=" + std::to_string(schemaVersion) +
                                 ";COMMIT;";
        if (int code = execute(db, make.c_str()); code != SQLITE_OK) {
            StoreFailure failure = failureOf(db, code);
            // sqlite3_exec stops at the first statement that fails, which can leave the
            // transaction open.
            execute(db, "ROLLBACK");
            return failure;
        }
    }
    return {};
}

} // namespace

// The album artist comes first, so that a compilation with many artists stays one album. Artist
// "A" and album "Best" give "A - Best"; without any artist the key is "Best", and without an album
// it is empty, whatever the artist.
std::u16string AlbumKeyOf(const SongTags& tags) {
    if (tags.album.empty())
        return {};
    const std::u16string& artist = tags.albumArtist.empty() ? tags.artist : tags.albumArtist;
    return artist.empty() ? tags.album : artist + u" - " + tags.album;
}

// An empty path opens a database in memory. A null result comes with the reason in failure; on
// success failure is overwritten with prepare's empty one.
std::unique_ptr<IndexStore> IndexStore::Open(const std::string& nativeUtf8, bool checkAll,
                                             StoreFailure& failure) {
    const bool inMemory = nativeUtf8.empty();
    sqlite3* db = nullptr;
    // NOMUTEX leaves out SQLite's lock around the connection, so two threads must not use one
    // store at the same time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int code = sqlite3_open_v2(inMemory ? ":memory:" : nativeUtf8.c_str(), &db, flags, nullptr);
    if (code != SQLITE_OK) {
        failure = failureOf(db, code);
        // A failed open usually still hands out a connection, which has to be closed; closing null
        // does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // Set before the first table: a new database keeps its text as UTF-16 (an old one keeps
    // the encoding it was made with).
    execute(db, "PRAGMA encoding='UTF-16'");
    // Large pages: the scan of every row reads a sixteenth of the pages of the default size.
    execute(db, "PRAGMA page_size=65536");
    failure = prepare(db, inMemory, checkAll);
    if (failure) {
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<IndexStore>(new IndexStore(db));
}

// Closing succeeds only when no statement is left open; each method here keeps its statements
// local, so they are finalized before it returns.
IndexStore::~IndexStore() {
    sqlite3_close(m_db);
}

// Rows are handed over one at a time while the query is still open, in no promised order. After a
// failure the callback may already have seen part of the table, so the result counts only when no
// failure is returned.
StoreFailure IndexStore::ScanStamps(const std::function<void(const StoredStamp&)>& row) {
    Statement s(
        m_db, "SELECT path, size, modified, album_key, disc, track, stars, duration_ms, lossless, "
              "cover_bytes FROM songs");
    if (s.code() != SQLITE_OK)
        return failureOf(m_db, s.code());
    int code;
    while ((code = s.step()) == SQLITE_ROW) {
        StoredStamp stamp;
        stamp.path = s.textAt(0);
        stamp.size = s.integerAt(1);
        stamp.modified = s.integerAt(2);
        stamp.albumKey = s.textAt(3);
        stamp.disc = static_cast<int32_t>(s.integerAt(4));
        stamp.track = static_cast<int32_t>(s.integerAt(5));
        stamp.stars = static_cast<int8_t>(s.integerAt(6));
        stamp.durationMs = static_cast<int32_t>(s.integerAt(7));
        stamp.lossless = s.integerAt(8) != 0;
        // Passed on as stored, so -1 reaches the caller and marks a row to be read again. Find
        // turns the same value into 0.
        stamp.coverBytes = s.integerAt(9);
        row(stamp);
    }
    if (code != SQLITE_DONE)
        return failureOf(m_db, code);
    return {};
}

// Applies everything in one transaction or nothing. Deletions come after the insertions, so a path
// in both lists ends up removed. With both lists empty no lock is taken.
StoreFailure IndexStore::Write(const std::vector<SongRow>& songs,
                               const std::vector<std::u16string>& gone) {
    if (songs.empty() && gone.empty())
        return {};
    if (int code = execute(m_db, "BEGIN IMMEDIATE"); code != SQLITE_OK)
        return failureOf(m_db, code);
    auto fail = [&](int code) {
        StoreFailure failure = failureOf(m_db, code);
        execute(m_db, "ROLLBACK");
        return failure;
    };
    {
        // An existing row with the same path is replaced whole. album_key is not in songColumns
        // and goes last, which makes 21 placeholders.
        const std::string insert = std::string("INSERT OR REPLACE INTO songs (") + songColumns +
                                   ", album_key) VALUES "
                                   "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
        Statement s(m_db, insert.c_str());
        if (s.code() != SQLITE_OK)
            return fail(s.code());
        for (const SongRow& song : songs) {
            // The pointer must not be null: flags and numbers come from these tags, while the
            // texts come from the row itself.
            const SongTags& t = *song.numbers;
            s.text(1, song.path);
            s.integer(2, song.size);
            s.integer(3, song.modified);
            s.integer(4, t.readable);
            s.text(5, song.artist);
            s.text(6, song.albumArtist);
            s.text(7, song.album);
            s.text(8, song.title);
            s.text(9, song.genre);
            s.integer(10, t.track);
            s.integer(11, t.disc);
            s.integer(12, t.year);
            s.integer(13, t.durationMs);
            s.integer(14, t.bitrateKbps);
            s.integer(15, t.sampleRate);
            s.integer(16, t.channels);
            s.text(17, song.format);
            s.integer(18, t.lossless);
            s.integer(19, t.stars);
            // A negative size is stored as 0, because -1 in this column means not known and would
            // have the song read again.
            s.integer(20, std::max<int64_t>(t.coverBytes, 0));
            s.text(21, song.albumKey);
            if (int code = s.step(); code != SQLITE_DONE)
                return fail(code);
            // A statement that has been stepped must be reset before it takes new bindings, or
            // SQLite refuses them.
            s.reset();
        }
    }
    {
        Statement s(m_db, "DELETE FROM songs WHERE path = ?");
        if (s.code() != SQLITE_OK)
            return fail(s.code());
        // A path that has no row deletes nothing and still ends with SQLITE_DONE, so it is no
        // failure.
        for (const std::u16string& path : gone) {
            s.text(1, path);
            if (int code = s.step(); code != SQLITE_DONE)
                return fail(code);
            s.reset();
        }
    }
    // A commit that fails as busy leaves the transaction open; the rollback in fail ends it, so
    // that the next BEGIN can work.
    if (int code = execute(m_db, "COMMIT"); code != SQLITE_OK)
        return fail(code);
    return {};
}

// No value has two meanings: without a matching row failure is left as it was, and on an error it
// is set. Callers should therefore pass an empty one. Paths are compared exactly, case included.
std::optional<StoredSong> IndexStore::Find(std::u16string_view path, StoreFailure& failure) {
    const std::string select = std::string("SELECT ") + songColumns + " FROM songs WHERE path = ?";
    Statement s(m_db, select.c_str());
    if (s.code() != SQLITE_OK) {
        failure = failureOf(m_db, s.code());
        return std::nullopt;
    }
    s.text(1, path);
    // One step is enough, since path is the primary key and at most one row can match.
    const int code = s.step();
    if (code == SQLITE_DONE)
        return std::nullopt;
    if (code != SQLITE_ROW) {
        failure = failureOf(m_db, code);
        return std::nullopt;
    }
    StoredSong song;
    song.path = s.textAt(0);
    song.size = s.integerAt(1);
    song.modified = s.integerAt(2);
    SongTags& t = song.tags;
    t.readable = s.integerAt(3) != 0;
    t.artist = s.textAt(4);
    t.albumArtist = s.textAt(5);
    t.album = s.textAt(6);
    t.title = s.textAt(7);
    t.genre = s.textAt(8);
    t.track = static_cast<int32_t>(s.integerAt(9));
    t.disc = static_cast<int32_t>(s.integerAt(10));
    t.year = static_cast<int32_t>(s.integerAt(11));
    t.durationMs = static_cast<int32_t>(s.integerAt(12));
    t.bitrateKbps = static_cast<int32_t>(s.integerAt(13));
    t.sampleRate = static_cast<int32_t>(s.integerAt(14));
    t.channels = static_cast<int16_t>(s.integerAt(15));
    t.format = s.textAt(16);
    t.lossless = s.integerAt(17) != 0;
    t.stars = static_cast<int8_t>(s.integerAt(18));
    // Not known for a row of the version before, until it is read again.
    t.coverBytes = std::max<int64_t>(s.integerAt(19), 0);
    return song;
}

} // namespace tl
