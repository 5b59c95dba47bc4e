// The index over a real library folder: what a refresh reads again and what it does not, the
// album numbers, a damaged or locked database, a file that is no audio file.
#include "library/LibraryIndex.h"

#include "AudioFiles.h"
#include "Drives.h"
#include "IndexRows.h"
#include "base/Text.h"
#include "library/TagReader.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::AudioFormat;

constexpr const char16_t* library = u"L:\\Music";
constexpr const char16_t* indexPath = u"L:\\cache\\tumbleload-library.sqlite";

class Index : public ::testing::Test {
protected:
    test::Drives drives{{{'L', 2}}};
    fs::path music = drives.root('L') / "Music";
    fs::path database = drives.root('L') / "cache/tumbleload-library.sqlite";

    // A FLAC file below the library with these tags; skips the test when no encoder is there.
    void song(const std::string& relative, const test::WrittenTags& tags) {
        std::string why;
        if (!test::MakeAudio(AudioFormat::Flac, music / relative, why))
            GTEST_SKIP() << why;
        ASSERT_TRUE(test::WriteTags(music / relative, tags));
    }

    std::vector<IndexedFile> stamps(const std::vector<std::u16string>& paths) {
        return StampLibraryFiles(drives.services(), library, paths);
    }

    IndexRefresh refresh(const std::vector<std::u16string>& paths, RefreshOptions options = {}) {
        LibraryIndex index(drives.services(), indexPath, library);
        return index.Refresh(stamps(paths), options);
    }
};

// A JPEG's first bytes, then filler: the index reads a picture's size, never its image.
std::string jpegOf(size_t bytes) {
    std::string jpeg = "\xff\xd8\xff\xe0";
    jpeg.resize(bytes, '\x42');
    return jpeg;
}

// Embeds `jpeg` as the FLAC file's front cover.
void addFrontCover(const fs::path& flac, const std::string& jpeg) {
    TagLib::FLAC::File file(flac.c_str());
    ASSERT_TRUE(file.isValid());
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/jpeg");
    picture->setData(TagLib::ByteVector(jpeg.data(), static_cast<unsigned>(jpeg.size())));
    file.addPicture(picture);
    ASSERT_TRUE(file.save());
}

// The database's PRAGMA user_version, read with SQLite itself; -1 when it cannot be read.
int64_t userVersion(const fs::path& database) {
    sqlite3* db = nullptr;
    int64_t version = -1;
    if (sqlite3_open_v2(database.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            version = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return version;
}

TEST_F(Index, AFileIsReadOnceUntilItChangesAndDroppedWhenItGoes) {
    song("A/1.flac", {"Artist", "", "First", "One", "", 1, 1, 0, {{"RATING", "60"}}, {}});
    song("A/2.flac", {"Artist", "", "First", "Two", "", 2, 1, 0, {}, {}});
    song("B/3.flac", {"Other", "", "Second", "Three", "", 5, 0, 0, {}, {}});
    const std::vector<std::u16string> all = {u"A\\1.flac", u"A\\2.flac", u"B\\3.flac"};

    const uint64_t before = TagReadCount();
    const IndexRefresh first = refresh(all);
    EXPECT_EQ(first.tagsRead, 3u);
    EXPECT_EQ(TagReadCount() - before, 3u);
    EXPECT_TRUE(first.warnings.empty());
    ASSERT_EQ(first.facts.size(), 3u);
    EXPECT_EQ(first.facts[0].stars, 3);
    EXPECT_EQ(first.facts[0].track, 1);
    EXPECT_EQ(first.facts[1].track, 2);
    EXPECT_EQ(first.facts[0].albumTag, first.facts[1].albumTag);
    EXPECT_NE(first.facts[0].albumTag, first.facts[2].albumTag);

    // A new program, the same index: nothing is read, and the facts are the same (the files
    // measured by the refresh itself this time).
    const IndexRefresh again = LibraryIndex(drives.services(), indexPath, library).Refresh(all);
    EXPECT_EQ(again.tagsRead, 0u);
    EXPECT_EQ(TagReadCount() - before, 3u);
    ASSERT_EQ(again.facts.size(), 3u);
    EXPECT_EQ(again.albums, first.albums);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again.facts[i].albumTag, first.facts[i].albumTag);
        EXPECT_EQ(again.facts[i].track, first.facts[i].track);
        EXPECT_EQ(again.facts[i].stars, first.facts[i].stars);
    }

    // One file retagged into another album (its time moved on, as a second later), another
    // removed: the album the retagged file left is no album any more.
    ASSERT_TRUE(test::WriteTags(
        music / "B/3.flac", {"Other", "", "Fourth", "Three", "", 9, 0, 0, {{"RATING", "5"}}, {}}));
    test::TouchLater(music / "B/3.flac", 2);
    fs::remove(music / "A/2.flac");
    const IndexRefresh changed = refresh({u"A\\1.flac", u"B\\3.flac"});
    EXPECT_EQ(changed.tagsRead, 1u);
    EXPECT_EQ(changed.dropped, 1u);
    EXPECT_EQ(changed.facts[1].track, 9);
    EXPECT_EQ(changed.facts[1].stars, 5);
    EXPECT_EQ(changed.albums, (std::vector<std::u16string>{u"Artist - First", u"Other - Fourth"}));
    EXPECT_EQ(changed.facts[0].albumTag, 0);
    EXPECT_EQ(changed.facts[1].albumTag, 1);
    const auto rows = test::IndexTitles(database);
    EXPECT_EQ(rows,
              (std::map<std::string, std::string>{{"A\\1.flac", "One"}, {"B\\3.flac", "Three"}}));
}

// The size of the cover a conversion would carry is one of the facts: read with the tags,
// kept in the database, given again without reading the file.
TEST_F(Index, TheCoversSizeIsKeptWithTheOtherFacts) {
    song("1.flac", {"A", "", "B", "one", "", 1, 0, 0, {}, {}});
    song("2.flac", {"A", "", "B", "two", "", 2, 0, 0, {}, {}});
    addFrontCover(music / "1.flac", jpegOf(150'000));
    const std::vector<std::u16string> both = {u"1.flac", u"2.flac"};

    const IndexRefresh first = refresh(both);
    EXPECT_EQ(first.tagsRead, 2u);
    ASSERT_EQ(first.facts.size(), 2u);
    EXPECT_EQ(first.facts[0].coverBytes, 150'000u);
    EXPECT_EQ(first.facts[1].coverBytes, 0u);

    LibraryIndex index(drives.services(), indexPath, library);
    const IndexRefresh again = index.Refresh(stamps(both));
    EXPECT_EQ(again.tagsRead, 0u);
    ASSERT_EQ(again.facts.size(), 2u);
    EXPECT_EQ(again.facts[0].coverBytes, 150'000u);
    EXPECT_EQ(again.facts[1].coverBytes, 0u);
    const uint64_t before = TagReadCount();
    const std::vector<SongTags> tags = index.Tags(both);
    EXPECT_EQ(TagReadCount(), before);
    EXPECT_EQ(tags[0].coverBytes, 150'000);
    EXPECT_EQ(tags[1].coverBytes, 0);
}

// An index the version before made, which knew nothing of covers, is brought up to date where
// it lies: nothing is put aside or said to be damaged, and each of its rows is read again once
// to learn its cover.
TEST_F(Index, AnIndexOfTheVersionBeforeIsUpgradedInPlaceAndItsRowsReadAgain) {
    song("1.flac", {"A", "", "B", "one", "", 1, 0, 0, {}, {}});
    song("2.flac", {"A", "", "B", "two", "", 2, 0, 0, {}, {}});
    song("3.flac", {"A", "", "B", "three", "", 3, 0, 0, {}, {}});
    addFrontCover(music / "1.flac", jpegOf(80'000));
    addFrontCover(music / "3.flac", jpegOf(20'000));
    const std::vector<std::u16string> all = {u"1.flac", u"2.flac", u"3.flac"};
    // The earlier version's database, its rows current by their stamps; their titles say which
    // rows are the old ones.
    fs::create_directories(database.parent_path());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.string().c_str(), &db), SQLITE_OK);
        std::string sql = R"(PRAGMA encoding='UTF-16'; PRAGMA page_size=65536;
            PRAGMA journal_mode=WAL;
            CREATE TABLE songs (path TEXT PRIMARY KEY NOT NULL, size INTEGER NOT NULL,
              modified INTEGER NOT NULL, readable INTEGER NOT NULL, album_key TEXT NOT NULL,
              artist TEXT NOT NULL, album_artist TEXT NOT NULL, album TEXT NOT NULL,
              title TEXT NOT NULL, genre TEXT NOT NULL, track INTEGER NOT NULL,
              disc INTEGER NOT NULL, year INTEGER NOT NULL, duration_ms INTEGER NOT NULL,
              bitrate INTEGER NOT NULL, sample_rate INTEGER NOT NULL, channels INTEGER NOT NULL,
              format TEXT NOT NULL, lossless INTEGER NOT NULL, stars INTEGER NOT NULL
            ) WITHOUT ROWID;
            PRAGMA application_id=1416382840; PRAGMA user_version=1;)";
        for (const IndexedFile& file : stamps(all))
            sql += "INSERT INTO songs VALUES('" + Utf16ToUtf8(file.path) + "'," +
                   std::to_string(file.stamp.size) + "," + std::to_string(file.stamp.modified) +
                   ",1,'A - B','A','','B','old " + Utf16ToUtf8(file.path) +
                   "','',1,0,0,300,900,44100,1,'FLAC',1,-1);";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    ASSERT_EQ(test::IndexTitles(database).size(), 3u);

    // A refresh of part of the library first: the row it does not cover stays, not yet read.
    RefreshOptions part;
    part.dropOthers = false;
    const uint64_t before = TagReadCount();
    const IndexRefresh upgraded = refresh({u"1.flac", u"2.flac"}, part);
    EXPECT_TRUE(upgraded.warnings.empty());
    EXPECT_EQ(TagReadCount() - before, 2u);
    EXPECT_EQ(upgraded.tagsRead, 2u);
    ASSERT_EQ(upgraded.facts.size(), 2u);
    EXPECT_EQ(upgraded.facts[0].coverBytes, 80'000u);
    EXPECT_EQ(upgraded.facts[1].coverBytes, 0u);
    for (const auto& entry : fs::directory_iterator(database.parent_path()))
        EXPECT_EQ(entry.path().string().find(".damaged"), std::string::npos) << entry.path();
    EXPECT_EQ(userVersion(database), 2);
    EXPECT_EQ(test::IndexTitles(database),
              (std::map<std::string, std::string>{
                  {"1.flac", "one"}, {"2.flac", "two"}, {"3.flac", "old 3.flac"}}));

    // The whole library: only the row not read yet is read, then nothing.
    const IndexRefresh whole = refresh(all);
    EXPECT_TRUE(whole.warnings.empty());
    EXPECT_EQ(whole.tagsRead, 1u);
    ASSERT_EQ(whole.facts.size(), 3u);
    EXPECT_EQ(whole.facts[0].coverBytes, 80'000u);
    EXPECT_EQ(whole.facts[2].coverBytes, 20'000u);
    EXPECT_EQ(test::IndexTitles(database).at("3.flac"), "three");
    const IndexRefresh next = refresh(all);
    EXPECT_EQ(next.tagsRead, 0u);
    EXPECT_EQ(next.facts[2].coverBytes, 20'000u);
    EXPECT_EQ(TagReadCount() - before, 3u);
}

TEST_F(Index, ARefreshOfPartOfTheLibraryDropsTheRowsOfGoneFilesAndKeepsTheOthers) {
    song("A/1.flac", {"Artist", "", "First", "One", "", 1, 0, 0, {}, {}});
    song("A/2.flac", {"Artist", "", "First", "Two", "", 2, 0, 0, {}, {}});
    song("B/3.flac", {"Artist", "", "First", "Three", "", 3, 0, 0, {}, {}});
    std::string why;
    ASSERT_TRUE(test::MakeAudio(AudioFormat::Mp3, music / "B/4.mp3", why)) << why;
    ASSERT_TRUE(test::WriteTags(music / "B/4.mp3",
                                {"Artist", "", "First", "Four", "", 4, 0, 0, {}, {}, {}}));
    ASSERT_EQ(refresh({u"A\\1.flac", u"A\\2.flac", u"B\\3.flac", u"B\\4.mp3"}).tagsRead, 4u);

    // A refresh of the FLAC files alone, after one of them was deleted: the deleted one's row
    // goes, the MP3 file's stays, as the one file it does not cover that is still there.
    fs::remove(music / "A/2.flac");
    RefreshOptions part;
    part.dropOthers = false;
    const uint64_t before = TagReadCount();
    const IndexRefresh flac = refresh({u"A\\1.flac", u"B\\3.flac"}, part);
    EXPECT_EQ(flac.tagsRead, 0u);
    EXPECT_EQ(TagReadCount(), before);
    EXPECT_EQ(flac.dropped, 1u);
    EXPECT_TRUE(flac.warnings.empty());
    EXPECT_EQ(test::IndexTitles(database),
              (std::map<std::string, std::string>{
                  {"A\\1.flac", "One"}, {"B\\3.flac", "Three"}, {"B\\4.mp3", "Four"}}));
    // The MP3 file's row is the one it was: a refresh of it reads nothing.
    EXPECT_EQ(refresh({u"B\\4.mp3"}, part).tagsRead, 0u);
    EXPECT_EQ(TagReadCount(), before);
}

TEST_F(Index, AlbumsAreNamedByAlbumArtistElseArtistAndUntaggedFilesHaveNone) {
    song("1.flac", {"Singer", "Band", "Live", "a", "", 1, 0, 0, {}, {}});
    song("2.flac", {"Guest", "Band", "Live", "b", "", 2, 0, 0, {}, {}});
    song("3.flac", {"Solo", "", "Demo", "c", "", 1, 0, 0, {}, {}});
    song("4.flac", {"Solo", "", "", "d", "", 0, 0, 0, {}, {}});
    drives.temp().writeFile("drive-L/Music/5.mp3", std::string(3000, '\x5a'));
    const IndexRefresh r = refresh({u"1.flac", u"2.flac", u"3.flac", u"4.flac", u"5.mp3"});
    ASSERT_EQ(r.facts.size(), 5u);
    ASSERT_EQ(r.albums.size(), 2u);
    EXPECT_EQ(r.albums[static_cast<size_t>(r.facts[0].albumTag)], u"Band - Live");
    EXPECT_EQ(r.facts[1].albumTag, r.facts[0].albumTag);
    EXPECT_EQ(r.albums[static_cast<size_t>(r.facts[2].albumTag)], u"Solo - Demo");
    EXPECT_EQ(r.facts[3].albumTag, -1);
    // The file that is no audio file takes part with no tags.
    EXPECT_EQ(r.facts[4].albumTag, -1);
    EXPECT_EQ(r.facts[4].stars, kUnrated);
    EXPECT_EQ(r.tagsRead, 5u);

    // The whole tags of a few files, for the playlist's lines, come from the index.
    LibraryIndex index(drives.services(), indexPath, library);
    const uint64_t before = TagReadCount();
    const std::vector<SongTags> tags = index.Tags({u"2.flac", u"5.mp3"});
    EXPECT_EQ(TagReadCount(), before);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].artist, u"Guest");
    EXPECT_EQ(tags[0].title, u"b");
    EXPECT_EQ(tags[0].durationMs,
              ReadSongTags(Utf8ToUtf16((music / "2.flac").string())).durationMs);
    EXPECT_TRUE(tags[0].readable);
    EXPECT_FALSE(tags[1].readable);
}

TEST_F(Index, ADamagedDatabaseIsPutAsideWithItsBytesAndTheIndexMadeAgain) {
    song("1.flac", {"A", "", "B", "t", "", 1, 0, 0, {}, {}});
    struct Case {
        const char* name;
        std::function<std::string(const fs::path&)> damage; // gives the damaged bytes
    };
    const Case cases[] = {
        {"bytes that are no database",
         [](const fs::path&) { return std::string(8192, '\x17') + "garbage"; }},
        {"another program's database",
         [](const fs::path& file) {
             sqlite3* db = nullptr;
             sqlite3_open(file.string().c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('mine');",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
             return test::ReadNative(file);
         }},
        {"an index whose pages were overwritten",
         [](const fs::path& file) {
             std::string bytes = test::ReadNative(file);
             // Every page after the first (the schema's), whose size the header gives.
             const size_t page = bytes.size() < 18 ? 4096
                                 : (static_cast<unsigned char>(bytes[16]) << 8 |
                                    static_cast<unsigned char>(bytes[17])) == 1
                                     ? 65536
                                     : (static_cast<unsigned char>(bytes[16]) << 8 |
                                        static_cast<unsigned char>(bytes[17]));
             for (size_t i = page; i < bytes.size(); i += 7)
                 bytes[i] = static_cast<char>(0xA5);
             std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
             return bytes;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(database.parent_path());
        fs::create_directories(database.parent_path());
        if (std::string(k.name).starts_with("an index"))
            refresh({u"1.flac"}); // a real index, then damaged
        std::string bytes;
        if (std::string(k.name).starts_with("bytes")) {
            bytes = k.damage(database);
            std::ofstream(database, std::ios::binary) << bytes;
        } else {
            bytes = k.damage(database);
        }
        ASSERT_FALSE(bytes.empty());

        const IndexRefresh r = refresh({u"1.flac"});
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_NE(r.warnings[0].find(u"damaged"), std::u16string::npos);
        EXPECT_EQ(r.tagsRead, 1u);
        EXPECT_EQ(test::ReadNative(database.string() + ".damaged"), bytes);
        // Made anew, kept: the next refresh reads nothing.
        EXPECT_EQ(test::IndexTitles(database).size(), 1u);
        const IndexRefresh next = refresh({u"1.flac"});
        EXPECT_TRUE(next.warnings.empty());
        EXPECT_EQ(next.tagsRead, 0u);
    }
}

TEST_F(Index, ASecondDamagedDatabaseDoesNotReplaceTheFirstOnePutAside) {
    song("1.flac", {"A", "", "B", "t", "", 1, 0, 0, {}, {}});
    fs::create_directories(database.parent_path());
    std::ofstream(database, std::ios::binary) << std::string(5000, 'x');
    refresh({u"1.flac"});
    fs::remove(database);
    fs::remove(database.string() + "-wal");
    fs::remove(database.string() + "-shm");
    std::ofstream(database, std::ios::binary) << std::string(5000, 'y');
    refresh({u"1.flac"});
    EXPECT_EQ(test::ReadNative(database.string() + ".damaged"), std::string(5000, 'x'));
    EXPECT_EQ(test::ReadNative(database.string() + ".damaged-2"), std::string(5000, 'y'));
}

TEST_F(Index, ALockedDatabaseNeitherStopsNorChangesARefresh) {
    song("1.flac", {"A", "", "Kept", "t1", "", 1, 0, 0, {{"RATING", "100"}}, {}});
    song("2.flac", {"A", "", "Kept", "t2", "", 2, 0, 0, {}, {}});
    refresh({u"1.flac"});
    struct Case {
        const char* name;
        const char* sql; // what the other program holds
    };
    const Case cases[] = {
        {"a writer's lock (readers may still read)", "BEGIN IMMEDIATE"},
        {"an exclusive lock (no reader may read)",
         "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM songs WHERE 0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(database.string().c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, k.sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(other);

        LibraryIndex index(drives.services(), indexPath, library);
        const IndexRefresh r = index.Refresh(stamps({u"1.flac", u"2.flac"}));
        EXPECT_FALSE(r.warnings.empty());
        ASSERT_EQ(r.facts.size(), 2u);
        EXPECT_EQ(r.facts[0].stars, 5);
        EXPECT_EQ(r.facts[1].track, 2);
        EXPECT_EQ(r.facts[0].albumTag, r.facts[1].albumTag);
        EXPECT_EQ(r.albums, std::vector<std::u16string>{u"A - Kept"});
        // What was read without being kept is still there for the playlist.
        const std::vector<SongTags> tags = index.Tags({u"2.flac"});
        EXPECT_EQ(tags[0].title, u"t2");

        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // Nothing was put aside, and the kept row is as it was.
        EXPECT_FALSE(fs::exists(database.string() + ".damaged"));
        EXPECT_EQ(test::IndexTitles(database),
                  (std::map<std::string, std::string>{{"1.flac", "t1"}}));
    }
    // Once the lock is gone the index is used again.
    const IndexRefresh after = refresh({u"1.flac", u"2.flac"});
    EXPECT_TRUE(after.warnings.empty());
    EXPECT_EQ(after.tagsRead, 1u);
}

TEST_F(Index, AnIndexOnNoDriveIsKeptInMemory) {
    song("1.flac", {"A", "", "B", "t", "", 3, 0, 0, {}, {}});
    LibraryIndex index(drives.services(), u"Q:\\nowhere\\tumbleload-library.sqlite", library);
    EXPECT_FALSE(index.Stored());
    ASSERT_EQ(index.Warnings().size(), 1u);
    const IndexRefresh r = index.Refresh(stamps({u"1.flac"}));
    EXPECT_EQ(r.facts[0].track, 3);
    EXPECT_EQ(index.Tags({u"1.flac"})[0].title, u"t");
}

} // namespace
} // namespace tl
