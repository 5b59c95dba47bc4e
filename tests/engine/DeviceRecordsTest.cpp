// Freshness and the playlist: the device's own history and playlist files, and what they do to
// the selection and the sync.
#include "engine/DeviceRecords.h"

#include "Drives.h"
#include "EngineFixtures.h"
#include "FileSnapshot.h"
#include "base/TemporaryName.h"
#include "base/Text.h"
#include "engine/RefillPlan.h"
#include "engine/StartRun.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace tl {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using test::MakeProfile;

class Records : public ::testing::Test {
protected:
    test::Drives drives{{{'C', 2}, {'L', 2}, {'E', 1}}};
    SetParState settings;
    test::RecordingDisplay display;
    RunState run;

    void SetUp() override {
        settings.Header.LibraryPath = u"L:\\Music";
        drives.temp().makeFolder("drive-E/Player");
    }
    void file(const std::string& relative, size_t size) {
        drives.temp().writeFile(relative, std::string(size, 'x'));
    }
    void profile(std::u16string extensions, int32_t capacityMB, ProfileOptions o) {
        settings.Devices = {};
        settings.Devices.push_back(MakeProfile(u"Player", u"E:\\Player", extensions, capacityMB));
        settings.Devices(1).Options = o;
        settings.Header.DeviceCount = 1;
    }
    // Without options, the profile runs with the defaults.
    RunReport start(uint64_t ticks, bool withOptions = true) {
        test::FixedClock clock(ticks);
        SetParState ran = settings;
        if (!withOptions)
            ran.Devices(1).Options = {};
        RunContext context{ran, drives.services(), display, clock, run};
        return StartRun(context);
    }
    std::vector<std::u16string> selection() const {
        std::vector<std::u16string> paths;
        for (int32_t i = 0; i <= run.SelLast; ++i)
            paths.push_back(run.Selection[static_cast<size_t>(i)].Path);
        return paths;
    }
    fs::path device() const { return drives.root('E') / "Player"; }
};

TEST_F(Records, FreshnessBringsTheWholeLibraryRoundBeforeAnyFileLandsTwice) {
    // Ten files fill the capacity exactly; the library holds a hundred, in two folders.
    constexpr size_t tenth = 1048576 / 10;
    for (int i = 0; i < 100; ++i)
        file("drive-L/Music/" + std::string(i % 2 ? "Sub/" : "") + "song" + std::to_string(i) +
                 ".mp3",
             tenth);
    ProfileOptions fresh;
    fresh.freshRefills = 9;
    profile(u".mp3", 1, fresh);

    std::set<std::string> landed;
    for (uint64_t refill = 1; refill <= 10; ++refill) {
        SCOPED_TRACE(refill);
        const RunReport report = start(refill * 7919);
        EXPECT_TRUE(report.failures.empty());
        Strings songs;
        for (const std::string& name : test::EntriesOf(device()))
            if (name != Utf16ToUtf8(HistoryFileName))
                songs.push_back(name);
        EXPECT_EQ(songs.size(), 10u);
        for (const std::string& name : songs)
            EXPECT_TRUE(landed.insert(name).second) << name << " landed twice";
        // The history is the program's own hidden file: it is never a device file of the run.
        ASSERT_TRUE(fs::exists(device() / Utf16ToUtf8(HistoryFileName)));
        EXPECT_FALSE(IsTemporaryName(HistoryFileName));
        for (const std::u16string& f : run.DevFiles)
            EXPECT_EQ(f.find(HistoryFileName), std::u16string::npos);
    }
    EXPECT_EQ(landed.size(), 100u);

    // Library files relative to the library folder, the newest refill first.
    const RefillHistory history = ReadHistory(drives.services(), u"E:\\Player");
    ASSERT_EQ(history.size(), 10u);
    std::set<std::string> newest;
    for (const std::u16string& f : history[0]) {
        const std::string path = Utf16ToUtf8(f);
        EXPECT_TRUE(
            fs::is_regular_file(drives.root('L') / "Music" /
                                (path.rfind("Sub\\", 0) == 0 ? "Sub/" + path.substr(4) : path)))
            << path;
        newest.insert(
            path.substr(path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\') + 1));
    }
    Strings onDevice = test::EntriesOf(device());
    onDevice.erase(std::remove(onDevice.begin(), onDevice.end(), Utf16ToUtf8(HistoryFileName)),
                   onDevice.end());
    EXPECT_EQ(Strings(newest.begin(), newest.end()), onDevice);
}

TEST_F(Records, WithTheOptionsOffTheSelectionIsTodaysAndNothingIsAdded) {
    for (int i = 0; i < 40; ++i)
        file("drive-L/Music/s" + std::to_string(i) + ".mp3", 50'000 + i);
    profile(u".mp3", 1, {});
    start(99, false);
    const auto today = selection();
    const Strings todaysDevice = test::EntriesOf(device());
    ASSERT_FALSE(today.empty());

    struct Case {
        const char* name;
        ProfileOptions options;
        bool historyAfter;
    };
    ProfileOptions freshFirst;
    freshFirst.freshRefills = 5;
    const Case cases[] = {{"options present, all off", {}, false},
                          {"freshness on, no history yet", freshFirst, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(device());
        fs::create_directories(device());
        profile(u".mp3", 1, c.options);
        start(99);
        EXPECT_EQ(selection(), today);
        Strings expected = todaysDevice;
        if (c.historyAfter)
            expected.insert(expected.begin(), Utf16ToUtf8(HistoryFileName));
        EXPECT_EQ(test::EntriesOf(device()), expected);
    }
}

// A path's last name in UTF-8, whatever the system's code page.
std::string Utf8Name(const fs::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

// The entries of a playlist as a player reads them: lines that are not tags or blank.
Strings PlaylistEntries(const std::string& text) {
    Strings entries;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            entries.push_back(line);
        from = end + 1;
    }
    return entries;
}

TEST_F(Records, ThePlaylistListsExactlyTheFilesThatLandedInCopyOrderAndIsNeverDeleted) {
    for (const char* song : {"a.mp3", "曲.mp3", "#1 hit.mp3", "d.mp3", "e.mp3"})
        file(std::string("drive-L/Music/") + song, 300'000);
    file("drive-L/Music/list.m3u8", 10); // a library playlist, copied like any matching file
    struct Case {
        const char* name;
        std::u16string extensions;
        std::u16string playlistName;
        const char* userFile; // a file of the playlist's name that the user put there, or null
    };
    const Case cases[] = {
        {"the filter takes playlists too", u".mp3;.m3u8", kDefaultPlaylistName, nullptr},
        {"music only, a name of the user's choice", u".mp3", u"新しい曲.m3u8", nullptr},
        {"a user's file of that name stays", u".mp3;.m3u8", kDefaultPlaylistName, "my own list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(device());
        fs::create_directories(device());
        const fs::path playlist = device() / fs::u8path(Utf16ToUtf8(c.playlistName));
        if (c.userFile)
            drives.temp().writeFile("drive-E/Player/" + Utf16ToUtf8(c.playlistName), c.userFile);
        ProfileOptions o;
        o.playlist = true;
        o.playlistName = c.playlistName;
        profile(c.extensions, 1, o);

        for (uint64_t refill = 1; refill <= 3; ++refill) {
            SCOPED_TRACE(refill);
            const RunReport report = start(refill * 31);
            ASSERT_EQ(report.devices.size(), 1u);
            ASSERT_TRUE(fs::exists(playlist));
            // Never a device file of the run: neither deleted nor charged.
            for (const std::u16string& f : run.DevFiles)
                EXPECT_FALSE(SameNameIgnoringCase(f.substr(f.rfind(u'\\') + 1), c.playlistName));
            const std::string text = test::ReadNative(playlist);
            if (c.userFile) {
                EXPECT_EQ(text, c.userFile);
                ASSERT_EQ(report.failures.size(), 1u);
                EXPECT_NE(report.failures[0].reason.find(u"left as it was"), std::u16string::npos);
                continue;
            }
            EXPECT_TRUE(report.failures.empty());
            // #EXTM3U first, UTF-8 without a byte order mark.
            EXPECT_EQ(text.rfind("#EXTM3U\n", 0), 0u);
            EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
            // Every entry resolves to a file in the device folder, and they are the files there.
            Strings entries = PlaylistEntries(text);
            Strings resolved;
            for (const std::string& e : entries) {
                const fs::path p = device() / fs::u8path(e);
                EXPECT_TRUE(fs::is_regular_file(p)) << e;
                resolved.push_back(Utf8Name(fs::weakly_canonical(p)));
            }
            Strings there;
            for (const std::string& name : test::EntriesOf(device()))
                if (fs::u8path(name) != playlist.filename())
                    there.push_back(name);
            EXPECT_EQ(std::set<std::string>(resolved.begin(), resolved.end()),
                      std::set<std::string>(there.begin(), there.end()));
            EXPECT_EQ(resolved.size(), there.size());
            // On the first refill everything listed was copied now: in copy order.
            if (refill == 1) {
                Strings copied;
                for (const std::u16string& path : report.devices[0].copies)
                    copied.push_back(Utf16ToUtf8(path.substr(path.rfind(u'\\') + 1)));
                EXPECT_EQ(resolved, copied);
            }
            for (const std::string& e : entries)
                EXPECT_NE(e[0], '#');
        }
    }
}

TEST_F(Records, FreshnessHoldsForNamesThatLookLikeTheHistorysOwnLines) {
    // Each refill holds one file; with freshness over the last three, every four refills in a
    // row take the four files once each, whatever their names.
#ifdef _WIN32
    const std::vector<std::string> names = {"#1 hit.mp3", "[refill]", "#2 hit.mp3", "plain.mp3"};
#else
    // A carriage return ends no name on Windows.
    const std::vector<std::string> names = {"#1 hit.mp3", "[refill]", "cr\r", "plain.mp3"};
#endif
    for (const std::string& name : names)
        file("drive-L/Music/" + name, 600'000);
    ProfileOptions fresh;
    fresh.freshRefills = 3;
    profile(u".mp3;r\r;l]", 1, fresh);
    std::vector<std::string> landed;
    for (uint64_t refill = 1; refill <= 12; ++refill) {
        const RunReport report = start(refill * 104729);
        ASSERT_TRUE(report.failures.empty());
        Strings songs;
        for (const std::string& name : test::EntriesOf(device()))
            if (name != Utf16ToUtf8(HistoryFileName))
                songs.push_back(name);
        ASSERT_EQ(songs.size(), 1u);
        landed.push_back(songs[0]);
    }
    for (size_t i = 0; i + 4 <= landed.size(); ++i) {
        const std::set<std::string> window(landed.begin() + i, landed.begin() + i + 4);
        EXPECT_EQ(window, std::set<std::string>(names.begin(), names.end())) << "from refill " << i;
    }
    // The file keeps every name, one refill a mark.
    const std::string text = test::ReadNative(device() / Utf16ToUtf8(HistoryFileName));
    size_t marks = 0;
    for (size_t at = text.find("\n[refill]\n"); at != std::string::npos;
         at = text.find("\n[refill]\n", at + 1))
        ++marks;
    EXPECT_EQ(marks, 12u) << text;
    EXPECT_EQ(text.find("\r"), std::string::npos) << text;
}

TEST(History, EveryNameRoundTripsAndTheFirstFormStillReads) {
    const RefillHistory history = {
        {u"#1 hit.mp3", u"[refill]", u"cr\r", u"line\nbreak.mp3", u"100% pure.mp3", u"%41.mp3"},
        {u"Sub\\#x.mp3", u"[a] b.mp3", u"曲\\歌.mp3", u"tab\there", u"\U0001F3B5.mp3"},
        {},
        {std::u16string(u"lone ") + char16_t(0xD800), std::u16string(1, char16_t(0xDC80)) + u"x",
         std::u16string(1, char16_t(0xDFFF)), u"%u00", u"end%"},
    };
    const std::string text = EncodeHistory(history);
    EXPECT_TRUE(text.starts_with(HistoryHeader));
    EXPECT_EQ(DecodeHistory(text), history) << text;
    EXPECT_NE(text.find("\nSub\\#x.mp3\n"), std::string::npos) << text; // only a first # escapes
    EXPECT_NE(text.find("\n曲\\歌.mp3\n"), std::string::npos) << text;

    // A history of the first form, without escapes: read as it always was.
    const std::string first = std::string(HistoryHeader) +
                              ": library files relative to the library folder, the newest "
                              "refill first.\n[refill]\n100% pure.mp3\nSub\\a.mp3\r\n"
                              "# a note\n\n%41.mp3\n[refill]\nb.mp3\n";
    EXPECT_EQ(DecodeHistory(first),
              (RefillHistory{{u"100% pure.mp3", u"Sub\\a.mp3", u"%41.mp3"}, {u"b.mp3"}}));
}

// A symbolic link, where the system lets the test make one.
bool MakeLink(const fs::path& target, const fs::path& link) {
    std::error_code ec;
    fs::create_symlink(target, link, ec);
    return !ec;
}

// A link to a file that starts as the program's own would be taken for its own file.
TEST_F(Records, ALinkOfTheHistorysOrThePlaylistsNameIsNeverWrittenThrough) {
    file("drive-L/Music/a.mp3", 1000);
    drives.temp().writeFile("drive-C/elsewhere/history",
                            std::string(HistoryHeader) + ": kept\n[refill]\nx.mp3\n");
    drives.temp().writeFile("drive-C/elsewhere/list.m3u8",
                            std::string(PlaylistHeader) + " other\nx.mp3\n");
    const fs::path history = device() / Utf16ToUtf8(HistoryFileName);
    const fs::path playlist = device() / "tumbleload.m3u8";
    if (!MakeLink(drives.root('C') / "elsewhere/history", history) ||
        !MakeLink(drives.root('C') / "elsewhere/list.m3u8", playlist))
        GTEST_SKIP() << "no symbolic links here";
    ProfileOptions both;
    both.freshRefills = 2;
    both.playlist = true;
    profile(u".mp3", 1, both);
    const RunReport report = start(5);
    ASSERT_EQ(report.failures.size(), 2u);
    for (const RunFailure& f : report.failures)
        EXPECT_NE(f.reason.find(u"left as it was"), std::u16string::npos) << Utf16ToUtf8(f.reason);
    EXPECT_TRUE(fs::is_symlink(history));
    EXPECT_TRUE(fs::is_symlink(playlist));
    EXPECT_EQ(test::ReadNative(drives.root('C') / "elsewhere/history"),
              std::string(HistoryHeader) + ": kept\n[refill]\nx.mp3\n");
    EXPECT_EQ(test::ReadNative(drives.root('C') / "elsewhere/list.m3u8"),
              std::string(PlaylistHeader) + " other\nx.mp3\n");
    EXPECT_TRUE(fs::is_regular_file(device() / "a.mp3"));
}

TEST_F(Records, OnADeviceThatHasGoneTheFailuresSaySo) {
    drives.temp().writeFile("drive-E/Player/tumbleload.m3u8", std::string(PlaylistHeader) + "\n");
#ifdef _WIN32
    // The Windows test drives cannot go; the device folder can.
    fs::remove_all(device());
#else
    drives.rewrite({{'C', 2}, {'L', 2}, {'E', 1, false}});
#endif
    Services& services = drives.services();
    const Status history = WriteHistory(services, u"E:\\Player", {}, {u"a.mp3"}, 5);
    const Status playlist =
        WritePlaylist(services, u"E:\\Player", u"tumbleload.m3u8", u"Player", {u"a.mp3"});
    for (const Status* s : {&history, &playlist}) {
        ASSERT_FALSE(*s);
        EXPECT_NE(s->error().message.find(u"E:\\Player: the device is gone"), std::u16string::npos)
            << Utf16ToUtf8(s->error().message);
    }
#ifndef _WIN32
    EXPECT_EQ(test::ReadNative(device() / "tumbleload.m3u8"), std::string(PlaylistHeader) + "\n");
#endif
    EXPECT_FALSE(fs::exists(device() / Utf16ToUtf8(HistoryFileName)));
}

TEST_F(Records, ThePlaylistGoesWhenItsOptionIsTurnedOffButNoFileOfTheUsersDoes) {
    file("drive-L/Music/a.mp3", 1000);
    file("drive-L/Music/b.mp3", 1000);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> put; // what lies under the playlist's name
        bool removed;
    };
    const std::string users = "#EXTM3U\n#PLAYLIST:Tumbleloader mix\na.mp3\n";
    const Case cases[] = {
        {"the program's own", [](const fs::path&) {}, true},
        {"the user's file of that name",
         [&](const fs::path& p) {
             drives.temp().writeFile(fs::relative(p, drives.temp().path()).string(), users);
         },
         false},
        {"a link to the program's own playlist elsewhere",
         [&](const fs::path& p) {
             fs::remove(p);
             if (!MakeLink(drives.root('C') / "kept.m3u8", p))
                 drives.temp().writeFile(fs::relative(p, drives.temp().path()).string(),
                                         "no symbolic links here: a user's file");
         },
         false},
    };
    drives.temp().writeFile("drive-C/kept.m3u8", std::string(PlaylistHeader) + "\nx\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(device());
        fs::create_directories(device());
        ProfileOptions on;
        on.playlist = true;
        on.playlistName = u"mix.m3u8";
        profile(u".mp3", 1, on);
        ASSERT_TRUE(start(3).failures.empty());
        const fs::path playlist = device() / "mix.m3u8";
        ASSERT_TRUE(fs::is_regular_file(playlist));
        c.put(playlist);
        const std::string before = test::ReadNative(playlist);

        // Off, the name still remembered.
        ProfileOptions off = on;
        off.playlist = false;
        profile(u".mp3", 1, off);
        const RunReport report = start(4);
        EXPECT_TRUE(report.failures.empty());
        EXPECT_EQ(fs::exists(fs::symlink_status(playlist)), !c.removed);
        if (!c.removed) {
            EXPECT_EQ(test::ReadNative(playlist), before);
            if (std::string(c.name).find("link") == std::string::npos) {
                EXPECT_FALSE(fs::is_symlink(playlist));
            }
        }
        EXPECT_EQ(test::EntriesOf(device()).size(), c.removed ? 2u : 3u);
    }
    EXPECT_EQ(test::ReadNative(drives.root('C') / "kept.m3u8"),
              std::string(PlaylistHeader) + "\nx\n");
}

// A profile that no longer converts still takes away the converted files the device's records
// name as the program landed them, which its extensions would never list; the preview counts
// them. A recorded file the user changed since, one that has gone, and a file the records do
// not name stay out of it, and the records keep nothing of them, even when nothing goes.
// Records that are damaged, or none at all, are left as they are: nothing goes, and no records
// file appears.
TEST_F(Records, AProfileThatNoLongerConvertsTakesAwayOnlyTheConvertedFilesItLanded) {
    file("drive-L/Music/a.mp3", 1000);
    file("drive-L/Music/b.mp3", 1000);
    struct Case {
        const char* name;
        // The records file's text, given the records of the device's files as they are now.
        std::function<std::string(const std::vector<ConvertedFile>&)> records;
        bool landedGoes;
        bool emptied; // the records end naming nothing; otherwise they stay as they were
    };
    const Case cases[] = {
        {"whole records", [](const auto& files) { return EncodeConvertedRecords(files); }, true,
         true},
        {"records of the changed and the gone file alone",
         [](const auto& files) {
             return EncodeConvertedRecords(
                 std::vector<ConvertedFile>(files.begin() + 1, files.end()));
         },
         false, true},
        {"damaged records",
         [](const auto& files) {
             const std::string whole = EncodeConvertedRecords(files);
             return whole.substr(0, whole.size() - 4);
         },
         false, false},
        {"no records", [](const auto&) { return std::string(); }, false, false},
    };
    const fs::perms writable =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Windows removes no read-only file.
        if (fs::exists(device()))
            for (const auto& entry : fs::directory_iterator(device()))
                fs::permissions(entry.path(), writable, fs::perm_options::add);
        fs::remove_all(device());
        file("drive-E/Player/landed.opus", 300);
        file("drive-E/Player/changed.opus", 400);
        file("drive-E/Player/mine.opus", 500);
        fs::permissions(device() / "changed.opus", writable, fs::perm_options::remove);
        fs::permissions(device() / "mine.opus", writable, fs::perm_options::remove);
        std::vector<ConvertedFile> recorded;
        for (const std::u16string name : {u"landed.opus", u"changed.opus", u"gone.opus"}) {
            const std::u16string path = u"E:\\Player\\" + name;
            recorded.push_back({name, drives.services().FileLength(path).valueOr(300),
                                drives.services().ModificationTime(path).valueOr(0),
                                u"L:\\Flac\\" + name, 9000, 1, "mp3 128k"});
        }
        recorded[1].size = 399; // the user has rewritten it since it landed
        const std::string records = c.records(recorded);
        if (!records.empty())
            drives.temp().writeFile("drive-E/Player/.tumbleload-converted", records);
        profile(u".mp3", 1, ProfileOptions{});
        const test::Snapshot before = test::SnapshotOf(device());

        {
            test::FixedClock clock(5);
            RunContext context{settings, drives.services(), display, clock, run};
            const RunPlan plan = PreviewRun(context);
            ASSERT_EQ(plan.devices.size(), 1u);
            EXPECT_EQ(plan.devices[0].deleteCount, c.landedGoes ? 1 : 0);
            EXPECT_EQ(plan.devices[0].deleteBytes, c.landedGoes ? 300 : 0);
            EXPECT_EQ(test::SnapshotOf(device()), before);
        }
        const RunReport report = start(5);
        EXPECT_TRUE(report.failures.empty());
        ASSERT_EQ(report.devices.size(), 1u);
        EXPECT_EQ(report.devices[0].deleted, c.landedGoes ? 1 : 0);
        // Besides the copies and the records, the device is as it was, less the file that went.
        test::Snapshot after = test::SnapshotOf(device());
        EXPECT_EQ(after.erase("a.mp3") + after.erase("b.mp3"), 2u);
        test::Snapshot expected = before;
        if (c.landedGoes)
            expected.erase("landed.opus");
        const auto recordsBefore = expected.extract(".tumbleload-converted");
        const auto recordsAfter = after.extract(".tumbleload-converted");
        EXPECT_EQ(after, expected);
        if (c.emptied) {
            // Nothing of the program's converted files is left to name.
            ASSERT_FALSE(recordsAfter.empty());
            const DecodedConvertedRecords read =
                DecodeConvertedRecords(recordsAfter.mapped().content);
            EXPECT_EQ(read.file, RecordsFile::Own);
            EXPECT_TRUE(read.files.empty());
        } else {
            ASSERT_EQ(recordsAfter.empty(), recordsBefore.empty());
            if (!recordsAfter.empty()) {
                EXPECT_EQ(recordsAfter.mapped(), recordsBefore.mapped());
            }
        }
    }
}

// The converted files' records: every name, source and key comes back whole; a text that is
// not the program's, or not whole, trusts nothing.
TEST(ConvertedRecords, EveryRecordRoundTripsAndADamagedOneTrustsNothing) {
    const std::vector<ConvertedFile> files = {
        {u"a.mp3", 1234, 1700000000123456789, u"L:\\Music\\a.flac", 99999, -5, "v1 mp3 128k"},
        {u"#odd %41 name\u00e9.opus", 0, 0, u"L:\\M\u00fcsic\\b\nc.wav", 1, 2, "v1 opus 96k x"},
    };
    const std::string text = EncodeConvertedRecords(files);
    const DecodedConvertedRecords back = DecodeConvertedRecords(text);
    EXPECT_EQ(back.file, RecordsFile::Own);
    EXPECT_EQ(back.files, files);
    EXPECT_EQ(DecodeConvertedRecords(EncodeConvertedRecords({})).file, RecordsFile::Own);

    struct Case {
        const char* name;
        std::string text;
        RecordsFile file;
    };
    const std::string header = text.substr(0, text.find('\n') + 1);
    const std::vector<Case> cases = {
        {"someone else's", "# my notes\n# end\n", RecordsFile::Foreign},
        {"cut short", text.substr(0, text.size() - 4), RecordsFile::Damaged},
        {"a record cut short", header + "file 1 2 3 4\nkey\nL:\\a.flac\n# end\n",
         RecordsFile::Damaged},
        {"a name out of the folder", header + "file 1 2 3 4\nkey\nL:\\a.flac\n..\\a.mp3\n# end\n",
         RecordsFile::Damaged},
        {"a number that is none", header + "file 1 x 3 4\nkey\nL:\\a.flac\na.mp3\n# end\n",
         RecordsFile::Damaged},
    };
    for (const Case& c : cases) {
        const DecodedConvertedRecords decoded = DecodeConvertedRecords(c.text);
        EXPECT_EQ(decoded.file, c.file) << c.name;
        EXPECT_TRUE(decoded.files.empty()) << c.name;
    }
}

} // namespace
} // namespace tl
