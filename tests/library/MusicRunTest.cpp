// Whole refills of profiles that read the songs' tags, over real audio files tagged at test
// time: what lands, where, in which order, and what the user's own files on the device keep.
#include "AudioFiles.h"
#include "Drives.h"
#include "EngineFixtures.h"
#include "FileSnapshot.h"
#include "ForwardingServices.h"
#include "RecordsCheck.h"
#include "TempDir.h"
#include "base/Text.h"
#include "engine/RefillPlan.h"
#include "engine/SelectionAlbums.h"
#include "engine/StartRun.h"
#include "library/TagReader.h"

#ifndef _WIN32
#include "PosixFiles.h"
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace tl {
namespace {

namespace fs = std::filesystem;

struct Song {
    const char* path; // below the library folder
    test::WrittenTags tags;
};

// A library of two tagged albums, whose file names sort otherwise than their track numbers,
// and one untagged folder.
class MusicRun : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<Song> songs = {
            {"Band/First/a.flac",
             {"Band", "", "First", "Third Song", "", 3, 1, 0, {{"RATING", "5"}}, {}}},
            {"Band/First/b.flac",
             {"Band", "", "First", "First Song", "", 1, 1, 0, {{"RATING", "2"}}, {}}},
            {"Band/First/c.flac", {"Band", "", "First", "Second Song", "", 2, 1, 0, {}, {}}},
            {"Other/Second/x.flac",
             {"Singer", "Various", "Second", "Only Hit", "", 1, 0, 0, {{"RATING", "4"}}, {}}},
            {"Loose/y.flac", {}},
        };
        for (const Song& song : songs) {
            std::string why;
            const fs::path path = drives.root('L') / "Music" / song.path;
            if (!test::MakeAudio(test::AudioFormat::Flac, path, why))
                GTEST_SKIP() << why;
            if (song.tags.title.empty())
                continue;
            ASSERT_TRUE(test::WriteTags(path, song.tags)) << song.path;
        }
        drives.temp().makeFolder("drive-E/Player");
        settings.Header.LibraryPath = u"L:\\Music";
        settings.IndexPath = u"L:\\cache\\tumbleload-library.sqlite";
    }

    // Writes tagged songs into the library, as SetUp does.
    void addSongs(const std::vector<Song>& songs) {
        for (const Song& song : songs) {
            std::string why;
            const fs::path path = drives.root('L') / "Music" / song.path;
            ASSERT_TRUE(test::MakeAudio(test::AudioFormat::Flac, path, why)) << why;
            ASSERT_TRUE(test::WriteTags(path, song.tags)) << song.path;
        }
    }
    // A two-disc album whose discs both begin with "01.flac", its first disc's first song
    // without a disc number.
    void addDoubleAlbum() {
        addSongs({
            {"Duo/Double/CD1/01.flac", {"Duo", "", "Double", "One One", "", 1, 0, 0, {}, {}}},
            {"Duo/Double/CD1/02.flac", {"Duo", "", "Double", "One Two", "", 2, 1, 0, {}, {}}},
            {"Duo/Double/CD2/01.flac", {"Duo", "", "Double", "Two One", "", 1, 2, 0, {}, {}}},
            {"Duo/Double/CD2/02.flac", {"Duo", "", "Double", "Two Two", "", 2, 2, 0, {}, {}}},
        });
    }

    DeviceProfile& addProfile() {
        settings.Devices.push_back(test::MakeProfile(u"Player", u"E:\\Player", u".flac", 100));
        settings.Header.DeviceCount = 1;
        return settings.Devices(1);
    }
    fs::path player() { return drives.root('E') / "Player"; }

    test::Drives drives{{{'L', 2}, {'E', 1}}};
#ifndef _WIN32
    test::ScopedEnv cache{"XDG_CACHE_HOME", (drives.root('L') / "xdg-cache").string()};
#endif
    SetParState settings;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;
    RunContext context{settings, drives.services(), display, clock, run};
};

TEST_F(MusicRun, WholeAlbumsLandInTheirOwnFoldersInTrackOrderBesideTheUsersFolder) {
    DeviceProfile& profile = addProfile();
    profile.Options.fill = FillMode::Albums;
    profile.Options.keepFolders = true;
    profile.Options.playlist = true;
    // The user's own folder of the album's name, with a file of the user's in it.
    const fs::path users = player() / "Band - First";
    fs::create_directories(users);
    std::ofstream(users / "notes.flac") << "the user's";
    fs::permissions(users / "notes.flac", fs::perms::owner_read | fs::perms::group_read);
    // What the system made of that mode (on Windows the read-only attribute).
    const fs::perms usersMode = fs::status(users / "notes.flac").permissions();

    const RunPlan plan = PreviewRun(context);
    ASSERT_EQ(plan.devices.size(), 1u);
    std::vector<std::pair<std::u16string, int32_t>> albums;
    for (const SelectionAlbum& album : plan.devices[0].albums)
        albums.emplace_back(album.name, album.tracks);
    std::sort(albums.begin(), albums.end());
    EXPECT_EQ(albums, (std::vector<std::pair<std::u16string, int32_t>>{
                          {u"Band - First", 3}, {u"Loose", 1}, {u"Various - Second", 1}}));

    const RunReport report = StartRun(context);
    ASSERT_EQ(report.devicesDone, 1);
    EXPECT_TRUE(report.failures.empty()) << Utf16ToUtf8(report.failures[0].reason);
    EXPECT_EQ(report.devices[0].albums.size(), 3u);
    // The user's folder and file as they were; the album beside them under another name.
    EXPECT_EQ(test::EntriesOf(users), std::vector<std::string>{"notes.flac"});
    EXPECT_EQ(test::ReadNative(users / "notes.flac"), "the user's");
    EXPECT_EQ(fs::status(users / "notes.flac").permissions(), usersMode);
    EXPECT_EQ(test::EntriesOf(player() / "Band - First (2)"),
              (std::vector<std::string>{"a.flac", "b.flac", "c.flac"}));
    EXPECT_EQ(test::ReadNative(player() / "Band - First (2)" / "b.flac"),
              test::ReadNative(drives.root('L') / "Music/Band/First/b.flac"));
    EXPECT_EQ(test::EntriesOf(player() / "Various - Second"), std::vector<std::string>{"x.flac"});
    EXPECT_EQ(test::EntriesOf(player() / "Loose"), std::vector<std::string>{"y.flac"});

    // The playlist names the album's songs by their tags, in disc and track order.
    // Each line's length in seconds is the song's, at least 1; below it reads X.
    std::string playlist = test::ReadNative(player() / "tumbleload.m3u8");
    for (size_t at = playlist.find("#EXTINF:"); at != std::string::npos;
         at = playlist.find("#EXTINF:", at + 1)) {
        const size_t digits = at + 8, comma = playlist.find(',', digits);
        ASSERT_NE(comma, std::string::npos);
        ASSERT_GE(std::stoi(playlist.substr(digits, comma - digits)), 1) << playlist;
        playlist.replace(digits, comma - digits, "X");
    }
    const size_t first = playlist.find("#EXTINF:X,Band - First Song\nBand - First (2)\\b.flac\n");
    const size_t second = playlist.find("#EXTINF:X,Band - Second Song\nBand - First (2)\\c.flac\n");
    const size_t third = playlist.find("#EXTINF:X,Band - Third Song\nBand - First (2)\\a.flac\n");
    ASSERT_NE(first, std::string::npos) << playlist;
    ASSERT_NE(second, std::string::npos) << playlist;
    ASSERT_NE(third, std::string::npos) << playlist;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(playlist.find("#EXTINF:X,Singer - Only Hit\nVarious - Second\\x.flac\n"),
              std::string::npos)
        << playlist;
    // The index was kept where the settings said.
    EXPECT_TRUE(fs::exists(drives.root('L') / "cache" / "tumbleload-library.sqlite"));
}

// The playlist with each line's length in seconds checked (at least 1) and replaced by X.
std::string PlaylistWithoutLengths(const fs::path& file) {
    std::string playlist = test::ReadNative(file);
    for (size_t at = playlist.find("#EXTINF:"); at != std::string::npos;
         at = playlist.find("#EXTINF:", at + 1)) {
        const size_t digits = at + 8, comma = playlist.find(',', digits);
        EXPECT_NE(comma, std::string::npos);
        if (comma == std::string::npos)
            break;
        EXPECT_GE(std::stoi(playlist.substr(digits, comma - digits)), 1) << playlist;
        playlist.replace(digits, comma - digits, "X");
    }
    return playlist;
}

TEST_F(MusicRun, ATwoDiscAlbumThatRepeatsANameLandsWholeWithAFolderPerDisc) {
    addDoubleAlbum();
    DeviceProfile& profile = addProfile();
    profile.Options.fill = FillMode::Albums;
    profile.Options.keepFolders = true;
    profile.Options.playlist = true;
    // The user's folder of the album's name, holding a disc folder of the user's, and a file
    // of the user's beside them.
    const fs::path users = player() / "Duo - Double";
    fs::create_directories(users / "Disc 1");
    std::ofstream(users / "Disc 1" / "01.flac") << "the user's song";
    fs::permissions(users / "Disc 1" / "01.flac", fs::perms::owner_read | fs::perms::group_read);
    const fs::perms usersMode = fs::status(users / "Disc 1" / "01.flac").permissions();
    std::ofstream(player() / "notes.txt") << "the user's notes";
    const test::Snapshot before = test::SnapshotOf(player());

    const RunPlan plan = PreviewRun(context);
    ASSERT_EQ(plan.devices.size(), 1u);
    std::map<std::u16string, int32_t> planned;
    for (const SelectionAlbum& album : plan.devices[0].albums)
        planned[album.name] = album.tracks;
    EXPECT_EQ(planned[u"Duo - Double"], 4);

    const RunReport report = StartRun(context);
    ASSERT_EQ(report.devicesDone, 1);
    EXPECT_TRUE(report.failures.empty()) << Utf16ToUtf8(report.failures[0].reason);
    std::map<std::u16string, int32_t> landed;
    for (const SelectionAlbum& album : report.devices[0].albums)
        landed[album.name] = album.tracks;
    EXPECT_EQ(landed, planned);

    // The user's files and folders as they were.
    const test::Snapshot after = test::SnapshotOf(player());
    for (const auto& [path, entry] : before)
        EXPECT_EQ(after.count(path) ? after.at(path) : test::Entry{}, entry) << path;
    EXPECT_EQ(test::ReadNative(users / "Disc 1" / "01.flac"), "the user's song");
    EXPECT_EQ(fs::status(users / "Disc 1" / "01.flac").permissions(), usersMode);
    EXPECT_EQ(test::EntriesOf(users), std::vector<std::string>{"Disc 1"});
    // The album whole beside them, each disc in a folder of its own.
    const fs::path album = player() / "Duo - Double (2)";
    EXPECT_EQ(test::EntriesOf(album), (std::vector<std::string>{"Disc 1", "Disc 2"}));
    for (const char* disc : {"1", "2"}) {
        const fs::path folder = album / (std::string("Disc ") + disc);
        EXPECT_EQ(test::EntriesOf(folder), (std::vector<std::string>{"01.flac", "02.flac"}));
        for (const char* name : {"01.flac", "02.flac"})
            EXPECT_EQ(test::ReadNative(folder / name),
                      test::ReadNative(drives.root('L') / "Music/Duo/Double" /
                                       (std::string("CD") + disc) / name));
    }
    test::ExpectRecordsMatch(drives.services(), u"E:\\Player", after, before, true);

    // The playlist in disc and track order, each song by its disc's folder.
    const std::string playlist = PlaylistWithoutLengths(player() / "tumbleload.m3u8");
    size_t at = 0;
    for (const char* line : {"#EXTINF:X,Duo - One One\nDuo - Double (2)\\Disc 1\\01.flac\n",
                             "#EXTINF:X,Duo - One Two\nDuo - Double (2)\\Disc 1\\02.flac\n",
                             "#EXTINF:X,Duo - Two One\nDuo - Double (2)\\Disc 2\\01.flac\n",
                             "#EXTINF:X,Duo - Two Two\nDuo - Double (2)\\Disc 2\\02.flac\n"}) {
        at = playlist.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << " in order in\n" << playlist;
    }
}

TEST_F(MusicRun, ARefillWithoutTheTwoDiscAlbumRemovesItsFoldersButNotAUsersFileInThem) {
    for (const bool usersFile : {false, true}) {
        SCOPED_TRACE(usersFile ? "a file of the user's in a disc's folder" : "nothing else");
        fs::remove_all(player());
        fs::create_directories(player());
        addDoubleAlbum();
        settings.Devices.clear();
        DeviceProfile& profile = addProfile();
        profile.Options.fill = FillMode::Albums;
        profile.Options.keepFolders = true;
        ASSERT_EQ(StartRun(context).devicesDone, 1);
        const fs::path album = player() / "Duo - Double";
        fs::perms usersMode = fs::perms::none;
        ASSERT_EQ(test::EntriesOf(album / "Disc 2"),
                  (std::vector<std::string>{"01.flac", "02.flac"}));
        if (usersFile) {
            std::ofstream(album / "Disc 2" / "mine.flac") << "the user's";
            fs::permissions(album / "Disc 2" / "mine.flac", fs::perms::owner_read);
            usersMode = fs::status(album / "Disc 2" / "mine.flac").permissions();
        }

        // The next refill does not draw the album: it is gone from the library.
        fs::remove_all(drives.root('L') / "Music" / "Duo");
        const RunReport report = StartRun(context);
        ASSERT_EQ(report.devicesDone, 1);
        EXPECT_TRUE(report.failures.empty()) << Utf16ToUtf8(report.failures[0].reason);
        EXPECT_EQ(report.devices[0].deleted, 4);
        EXPECT_FALSE(fs::exists(album / "Disc 1"));
        if (usersFile) {
            EXPECT_EQ(test::EntriesOf(album), std::vector<std::string>{"Disc 2"});
            EXPECT_EQ(test::EntriesOf(album / "Disc 2"), std::vector<std::string>{"mine.flac"});
            EXPECT_EQ(test::ReadNative(album / "Disc 2" / "mine.flac"), "the user's");
            EXPECT_EQ(fs::status(album / "Disc 2" / "mine.flac").permissions(), usersMode);
            fs::permissions(album / "Disc 2" / "mine.flac", fs::perms::owner_all);
        } else {
            EXPECT_FALSE(fs::exists(album));
        }
        // The other albums landed as ever.
        EXPECT_TRUE(fs::exists(player() / "Band - First" / "a.flac"));
    }
}

TEST_F(MusicRun, OnlySongsOfTheMinimumRatingLandAndTheirTagsAreReadOnce) {
    DeviceProfile& profile = addProfile();
    profile.Options.minRating = 4;
    profile.Options.favourRated = true;
    ASSERT_EQ(StartRun(context).devicesDone, 1);
    EXPECT_EQ(test::EntriesOf(player()), (std::vector<std::string>{"a.flac", "x.flac"}));

    // A second run finds every song in the index as it was: it reads no file's tags again.
    const uint64_t before = TagReadCount();
    ASSERT_EQ(StartRun(context).devicesDone, 1);
    EXPECT_EQ(TagReadCount(), before);
    EXPECT_EQ(test::EntriesOf(player()), (std::vector<std::string>{"a.flac", "x.flac"}));
}

// Counts the index's refreshes: each measures the stamps of the files it covers in one call.
struct StampCounting : test::ForwardingServices {
    using ForwardingServices::ForwardingServices;
    int stampCalls = 0;
    std::vector<FileStamp> FileStamps(const std::vector<FolderFile>& files) override {
        ++stampCalls;
        return m_inner.FileStamps(files);
    }
};

TEST_F(MusicRun, ProfilesOfOneRunRefreshTheIndexOnceAndReadEachSongOnce) {
    std::string why;
    const fs::path mp3 = drives.root('L') / "Music" / "Band" / "First" / "d.mp3";
    ASSERT_TRUE(test::MakeAudio(test::AudioFormat::Mp3, mp3, why)) << why;
    ASSERT_TRUE(
        test::WriteTags(mp3, {"Band", "", "First", "Fourth Song", "", 4, 1, 0, {}, {}, {}}));
    drives.temp().makeFolder("drive-E/Other");
    drives.temp().makeFolder("drive-E/Plain");
    // Whole albums of FLAC files; songs of at least four stars of either kind; and between
    // them a profile that needs no tags.
    settings.Devices.push_back(test::MakeProfile(u"Albums", u"E:\\Player", u".flac", 100));
    settings.Devices(1).Options.fill = FillMode::Albums;
    settings.Devices.push_back(test::MakeProfile(u"Plain", u"E:\\Plain", u".flac", 100));
    settings.Devices.push_back(test::MakeProfile(u"Rated", u"E:\\Other", u".mp3;.flac", 100));
    settings.Devices(3).Options.minRating = 4;
    settings.Header.DeviceCount = 3;
    StampCounting counting(drives.services());
    RunContext counted{settings, counting, display, clock, run};

    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "preview" : "run");
        fs::remove(drives.root('L') / "cache" / "tumbleload-library.sqlite");
        counting.stampCalls = 0;
        const uint64_t before = TagReadCount();
        if (preview) {
            EXPECT_EQ(PreviewRun(counted).devices.size(), 3u);
        } else {
            EXPECT_EQ(StartRun(counted).devicesDone, 3);
        }
        EXPECT_EQ(counting.stampCalls, 1);
        // The five FLAC files and the MP3 file, each once.
        EXPECT_EQ(TagReadCount() - before, 6u);
    }
    // Each profile drew by its own files' facts.
    EXPECT_EQ(test::EntriesOf(player()),
              (std::vector<std::string>{"a.flac", "b.flac", "c.flac", "x.flac", "y.flac"}));
    EXPECT_EQ(test::EntriesOf(drives.root('E') / "Plain").size(), 5u);
    EXPECT_EQ(test::EntriesOf(drives.root('E') / "Other"),
              (std::vector<std::string>{"a.flac", "x.flac"}));
}

// A command that only reads keeps the index in memory: its preview draws by the tags, says
// nothing of the index and leaves no file behind.
TEST_F(MusicRun, APreviewWithoutAPlaceForTheIndexReadsTheTagsAndWritesNothing) {
    DeviceProfile& profile = addProfile();
    profile.Options.fill = FillMode::Albums;
    settings.IndexPath.clear();
    const RunPlan plan = PreviewRun(context);
    ASSERT_EQ(plan.devices.size(), 1u);
    EXPECT_EQ(plan.devices[0].albums.size(), 3u);
    EXPECT_TRUE(plan.failures.empty()) << Utf16ToUtf8(plan.failures[0].reason);
    EXPECT_FALSE(fs::exists(drives.root('L') / "cache"));
    EXPECT_FALSE(fs::exists(drives.root('L') / "xdg-cache"));
    EXPECT_EQ(test::EntriesOf(player()), std::vector<std::string>{});
}

} // namespace
} // namespace tl
