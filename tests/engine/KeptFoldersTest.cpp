// Refills of a profile that keeps folders: copies land in subfolders that the program makes and
// records, and only what it recorded is ever kept, replaced or deleted below the device folder.
// Every check is of the files themselves: what is there, its bytes and its mode.
#include "Drives.h"
#include "EngineFixtures.h"
#include "FileSnapshot.h"
#include "RecordsCheck.h"
#include "base/Text.h"
#include "engine/DeviceFolders.h"
#include "engine/DeviceLayout.h"
#include "engine/DeviceRecords.h"
#include "engine/ExtensionFilter.h"
#include "engine/FindFolderC.h"
#include "engine/PickFiles.h"
#include "engine/RefillPlan.h"
#include "engine/StartRun.h"
#include "engine/SyncDevice.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tl {
namespace {

namespace fs = std::filesystem;

using test::Snapshot;
using test::SnapshotOf;

// The part of `snapshot` at `paths` (and below them).
Snapshot Part(const Snapshot& snapshot, const std::set<std::string>& paths) {
    // The slash added to the prefix keeps siblings apart: Rock takes in Rock/A but not Rock (2). A
    // path that is absent adds nothing, so a deleted file shows up as a difference when two parts
    // are compared.
    Snapshot part;
    for (const auto& [path, entry] : snapshot)
        for (const std::string& p : paths)
            if (path == p || path.starts_with(p + "/"))
                part[path] = entry;
    return part;
}

// Gives each test a library on L: and a device on E:, with one profile that keeps folders. The run
// state is a member, so successive refills in a test work on the same one, and what they remember
// between them has to come from that state or from the device.
class KeptFolders : public ::testing::Test {
public:
    // Must stay declared before device and library, whose initializers ask it for their roots;
    // members are initialized in the order of declaration.
    test::Drives drives{{{'L', 2}, {'E', 1}}};
    SetParState settings;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;
    fs::path device = drives.root('E') / "Music";
    fs::path library = drives.root('L') / "Music";

    // Creates the device folder but not the library's, which comes into being with the first song
    // a test writes.
    KeptFolders() {
        settings.Header.LibraryPath = u"L:\\Music";
        settings.Devices.push_back(test::MakeProfile(u"Stick", u"E:\\Music", u".mp3", 10, 1, 0));
        settings.Header.DeviceCount = 1;
        settings.Devices(1).Options.keepFolders = true;
        fs::create_directories(device);
    }

    // Without content the song holds its own relative path, so reading a copy on the device tells
    // which library file it came from. Passing empty content has the same effect, so this cannot
    // write an empty song.
    void song(const std::string& relative, const std::string& content = "") {
        drives.temp().writeFile("drive-L/Music/" + relative, content.empty() ? relative : content);
    }
    // Writes a file as the user would, unknown to the records. With readOnly the write permission
    // is taken from owner, group and others, and a snapshot compared later also shows a change of
    // mode.
    void onDevice(const std::string& relative, const std::string& content, bool readOnly = false) {
        const fs::path p = drives.temp().writeFile("drive-E/Music/" + relative, content);
        if (readOnly)
            fs::permissions(
                p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
    }
    // Builds a new context for each call around the same settings, drives and run state, so
    // changes a test makes to the settings take effect at the next call.
    RunReport start() {
        RunContext context{settings, drives.services(), display, clock, run};
        return StartRun(context);
    }
    // Has to be called before start when the two are compared, since start changes the device that
    // the plan is worked out from.
    RunPlan preview() {
        RunContext context{settings, drives.services(), display, clock, run};
        return PreviewRun(context);
    }
    // The device's records, as the program reads them.
    DecodedFolderRecords records() { return ReadFolderRecords(drives.services(), u"E:\\Music"); }
    std::string onDeviceText(const std::string& relative) const {
        return test::ReadNative(device / relative);
    }
    std::set<std::string> devicePaths() const {
        std::set<std::string> paths;
        for (const auto& [path, entry] : SnapshotOf(device))
            paths.insert(path);
        return paths;
    }

    // Every entry below the device folder that is not in `users` is the program's and recorded;
    // with `exactly`, every record names what is there too.
    void expectRecordsMatch(const Snapshot& users, bool exactly = true) {
        test::ExpectRecordsMatch(drives.services(), u"E:\\Music", SnapshotOf(device), users,
                                 exactly);
    }
};

TEST_F(KeptFolders, SongsLandInTheirLibraryFoldersWhichTheProgramMakesAndRecords) {
    song("top.mp3");
    song("Rock/A/a1.mp3");
    song("Rock/A/a2.mp3");
    song("Rock/B/b1.mp3");
    song("Jazz/j1.mp3");
    song("Jazz/notes.txt");
    drives.temp().writeFile("drive-E/Music/mine.txt", "the user's");
    settings.Devices(1).Options.playlist = true;

    const RunReport report = start();

    // The message after the check is evaluated only when the check fails, so failures[0] is not
    // read from an empty list.
    ASSERT_TRUE(report.failures.empty()) << Utf16ToUtf8(report.failures[0].reason);
    // Five of the six library files: notes.txt does not pass the profile's .mp3 filter.
    EXPECT_EQ(report.devices.at(0).copied, 5);
    EXPECT_EQ(devicePaths(),
              (std::set<std::string>{".tumbleload-folders", "Jazz", "Jazz/j1.mp3", "Rock", "Rock/A",
                                     "Rock/A/a1.mp3", "Rock/A/a2.mp3", "Rock/B", "Rock/B/b1.mp3",
                                     "mine.txt", "top.mp3", "tumbleload.m3u8"}));
    // The playlist names each copy where it landed.
    std::set<std::string> listed;
    // Lines that begin with # are left out, and a set is compared, so the order of the songs in
    // the playlist does not matter here.
    std::istringstream playlist(onDeviceText("tumbleload.m3u8"));
    for (std::string line; std::getline(playlist, line);)
        if (!line.starts_with("#"))
            listed.insert(line);
    EXPECT_EQ(listed, (std::set<std::string>{"top.mp3", "Rock\\A\\a1.mp3", "Rock\\A\\a2.mp3",
                                             "Rock\\B\\b1.mp3", "Jazz\\j1.mp3"}));
    for (const char* copy :
         {"top.mp3", "Rock/A/a1.mp3", "Rock/A/a2.mp3", "Rock/B/b1.mp3", "Jazz/j1.mp3"})
        EXPECT_EQ(onDeviceText(copy), copy);
    EXPECT_EQ(onDeviceText("mine.txt"), "the user's");
    const DecodedFolderRecords read = records();
    ASSERT_EQ(read.file, RecordsFile::Own);
    // The device folder's own files are not recorded: the flat rules keep them.
    EXPECT_EQ(std::set<std::u16string>(read.records.folders.begin(), read.records.folders.end()),
              (std::set<std::u16string>{u"Rock", u"Rock\\A", u"Rock\\B", u"Jazz"}));
    // Five copies less top.mp3, which lies directly in the device folder.
    EXPECT_EQ(read.records.files.size(), 4u);
    // The playlist is listed with the user's file because it has no record either, although the
    // program wrote it.
    expectRecordsMatch(Part(SnapshotOf(device), {"mine.txt", "tumbleload.m3u8"}));
}

// Covers the three fates of an earlier copy and its folder: a1 is still wanted and stays, b1 and
// j1 are gone from the library and go, and p1 is new. Rock survives because A is still in it,
// while B and Jazz end up empty.
TEST_F(KeptFolders, ASecondRefillDeletesOnlyRecordedFilesAndRemovesTheEmptiedFolders) {
    song("Rock/A/a1.mp3");
    song("Rock/B/b1.mp3");
    song("Jazz/j1.mp3");
    ASSERT_TRUE(start().failures.empty());
    // The user's own: a folder with a song, a song in the device folder that the flat rules
    // treat as today, a hidden file.
    onDevice("Podcasts/episode.mp3", "the user's episode", true);
    onDevice("Podcasts/list.txt", "episodes");
    // Taken after the user's files are in place and before the second refill, so it holds their
    // bytes and the read-only mode to compare with.
    const Snapshot users = Part(SnapshotOf(device), {"Podcasts"});
    // The identity tells a kept file from one deleted and copied again, which would have the same
    // name and bytes.
    const auto a1 = drives.services().FileIdentity(u"E:\\Music\\Rock\\A\\a1.mp3");
    ASSERT_TRUE(a1);
    fs::remove_all(library / "Rock" / "B");
    fs::remove_all(library / "Jazz");
    song("Pop/p1.mp3");

    // Planned before the run on the same device state; the counts below are then checked in pairs,
    // plan against result.
    const RunPlan plan = preview();
    const RunReport report = start();

    ASSERT_TRUE(report.failures.empty()) << Utf16ToUtf8(report.failures[0].reason);
    ASSERT_EQ(plan.devices.size(), 1u);
    EXPECT_EQ(plan.devices[0].deleteCount, 2);
    EXPECT_EQ(report.devices.at(0).deleted, 2);
    EXPECT_EQ(plan.devices[0].copyCount, 1);
    EXPECT_EQ(report.devices.at(0).copied, 1);
    EXPECT_EQ(devicePaths(),
              (std::set<std::string>{".tumbleload-folders", "Podcasts", "Podcasts/episode.mp3",
                                     "Podcasts/list.txt", "Pop", "Pop/p1.mp3", "Rock", "Rock/A",
                                     "Rock/A/a1.mp3"}));
    // A missing file falls back to an empty FileId, so the check fails with a comparison instead
    // of reading a value that is not there.
    EXPECT_EQ(Part(SnapshotOf(device), {"Podcasts"}), users);
    // The earlier copy that lands stayed as it was.
    EXPECT_EQ(drives.services().FileIdentity(u"E:\\Music\\Rock\\A\\a1.mp3").valueOr(FileId{}),
              a1.value());
    expectRecordsMatch(users);
}

// A subfolder the user made under the name a copy would land in is never entered: the copies land
// beside it under the next free name, which the program makes and records, and stay there.
TEST_F(KeptFolders, AUsersFolderOfTheLandingNameIsUntouchedAndTheCopiesLandBesideIt) {
    // Rock and Rock (2) are both the user's, so the first free name is Rock (3). The user's a1.mp3
    // sits exactly where the copy would land otherwise, which would show an overwrite at once.
    song("Rock/A/a1.mp3");
    song("Rock/A/a2.mp3");
    onDevice("Rock/A/a1.mp3", "the user's a1", true);
    onDevice("Rock/cover.jpg", "the user's cover");
    onDevice("Rock (2)/mine.mp3", "the user's too");
    const Snapshot users = SnapshotOf(device);

    // The second pass shows that the chosen name is stable. If the search for a free name ignored
    // the records, it would pass over the program's own Rock (3) and copy the songs again; instead
    // nothing is copied or deleted.
    for (int refill = 0; refill < 2; ++refill) {
        const RunReport report = start();
        ASSERT_TRUE(report.failures.empty()) << Utf16ToUtf8(report.failures[0].reason);
        EXPECT_EQ(report.devices.at(0).copied, refill == 0 ? 2 : 0);
        EXPECT_EQ(report.devices.at(0).deleted, 0);
        EXPECT_EQ(Part(SnapshotOf(device), {"Rock", "Rock (2)"}), users) << "refill " << refill;
        EXPECT_EQ(onDeviceText("Rock (3)/A/a1.mp3"), "Rock/A/a1.mp3");
        EXPECT_EQ(onDeviceText("Rock (3)/A/a2.mp3"), "Rock/A/a2.mp3");
        expectRecordsMatch(users);
    }
}

// A library folder named like the other name another one takes beside the user's folder: the
// two do not share a device folder.
TEST_F(KeptFolders, TwoLibraryFoldersNeverShareALandingFolder) {
    // The first letter of the file name, r or s, stands for the library folder, so the checks
    // below can tell where a copy came from whichever device folder it landed in.
    song("Rock/r1.mp3");
    song("Rock/r2.mp3");
    song("Rock (2)/s1.mp3");
    song("Rock (2)/s2.mp3");
    onDevice("Rock/mine.mp3", "the user's");
    const Snapshot users = SnapshotOf(device);

    ASSERT_TRUE(start().failures.empty());

    // Maps a device folder to the library folders whose songs were found in it. The test does not
    // fix the landing names, only that they differ and that neither is the user's Rock.
    std::map<std::string, std::set<std::string>> libraryFoldersIn;
    for (const auto& [path, entry] : SnapshotOf(device)) {
        const size_t slash = path.find('/');
        // Leaves out folders, files directly in the device folder such as the records, and what
        // the user had there before the refill.
        if (entry.folder || slash == std::string::npos || users.count(path))
            continue;
        const std::string name = path.substr(slash + 1);
        libraryFoldersIn[path.substr(0, slash)].insert(name[0] == 'r' ? "Rock" : "Rock (2)");
        // The content is the song's library path, so a copy of r1.mp3 has to read Rock/r1.mp3
        // wherever it lies.
        EXPECT_EQ(onDeviceText(path), (name[0] == 'r' ? "Rock/" : "Rock (2)/") + name);
    }
    // Two device folders in use, neither of them Rock, and one library folder behind each:
    // together these rule out both sharing and entering the user's folder.
    EXPECT_EQ(libraryFoldersIn.size(), 2u);
    EXPECT_EQ(libraryFoldersIn.count("Rock"), 0u);
    for (const auto& [folder, from] : libraryFoldersIn)
        EXPECT_EQ(from.size(), 1u) << folder;
    EXPECT_EQ(Part(SnapshotOf(device), {"Rock"}), users);
    expectRecordsMatch(users);
}

TEST_F(KeptFolders, AUsersFileInAProgramsFolderStaysAndKeepsTheFolder) {
    song("Rock/A/a1.mp3");
    // Leaves the library one song to offer after Rock is removed from it.
    song("top.mp3");
    ASSERT_TRUE(start().failures.empty());
    onDevice("Rock/A/mine.mp3", "the user's song", true);
    onDevice("Rock/A/.hidden", "hidden");
    // Both files lie beside the recorded a1.mp3 in a folder the program made, so being in a
    // recorded folder must not be enough for a file to count as the program's.
    const Snapshot users = Part(SnapshotOf(device), {"Rock/A/mine.mp3", "Rock/A/.hidden"});
    fs::remove_all(library / "Rock");

    const RunReport report = start();

    ASSERT_TRUE(report.failures.empty()) << Utf16ToUtf8(report.failures[0].reason);
    EXPECT_EQ(report.devices.at(0).deleted, 1);
    EXPECT_FALSE(fs::exists(device / "Rock" / "A" / "a1.mp3"));
    EXPECT_EQ(Part(SnapshotOf(device), {"Rock/A/mine.mp3", "Rock/A/.hidden"}), users);
    // Still the program's: the folders stay recorded, the user's files are not.
    const DecodedFolderRecords read = records();
    ASSERT_EQ(read.file, RecordsFile::Own);
    // The parent stands before the folder inside it. Both stay recorded although no recorded file
    // is left in them; without that, a later refill could not know that they are the program's to
    // remove.
    EXPECT_EQ(read.records.folders, (std::vector<std::u16string>{u"Rock", u"Rock\\A"}));
    EXPECT_TRUE(read.records.files.empty());
    expectRecordsMatch(users);

    // Once the user's files go, the next refill removes the emptied folders.
    fs::permissions(device / "Rock" / "A" / "mine.mp3", fs::perms::owner_write,
                    fs::perm_options::add); // Windows removes no read-only file
    fs::remove(device / "Rock" / "A" / "mine.mp3");
    fs::remove(device / "Rock" / "A" / ".hidden");
    ASSERT_TRUE(start().failures.empty());
    // Rock can go only once A inside it is gone, so the removal has to work from the deepest
    // folder upwards.
    EXPECT_FALSE(fs::exists(device / "Rock"));
    EXPECT_TRUE(records().records.folders.empty());
}

// A way for the user to put another file under a recorded copy's name, run between two refills.
struct Replacement {
    const char* name;
    std::function<void(const fs::path&)> replace; // the recorded copy's native path
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const Replacement& r, std::ostream* out) {
    *out << r.name;
}

class ReplacedCopy : public KeptFolders, public ::testing::WithParamInterface<Replacement> {};

// A file the user put in place of a recorded copy, under its name, is the user's.
TEST_P(ReplacedCopy, IsNotTheProgramsAndIsNeitherDeletedNorOverwritten) {
    // The size is fixed at 1000 bytes so that one replacement can match it exactly and the other
    // can miss it.
    song("Rock/A/a1.mp3", std::string(1000, 'a'));
    ASSERT_TRUE(start().failures.empty());
    GetParam().replace(device / "Rock" / "A" / "a1.mp3");
    // Taken after the replacement, so it describes the user's file and not the copy that was there
    // before.
    const Snapshot users = Part(SnapshotOf(device), {"Rock/A/a1.mp3"});

    // Selected again: its copy is not taken for the earlier one and does not replace it.
    const RunReport again = start();
    EXPECT_EQ(again.devices.at(0).deleted, 0);
    EXPECT_EQ(Part(SnapshotOf(device), {"Rock/A/a1.mp3"}), users);
    expectRecordsMatch(users);
    // Not selected any more: it stays.
    fs::remove_all(library / "Rock");
    // Keeps the library from being empty, so that this refill has a song to copy while Rock is no
    // longer selected.
    song("top.mp3");
    const RunReport report = start();
    EXPECT_EQ(report.devices.at(0).deleted, 0);
    EXPECT_EQ(Part(SnapshotOf(device), {"Rock/A/a1.mp3"}), users);
    expectRecordsMatch(users);
}

// Each case changes one thing a record can be checked against. The first file has 19 bytes instead
// of 1000. The second keeps the size, so the write time has to give it away.
INSTANTIATE_TEST_SUITE_P(Cases, ReplacedCopy,
                         ::testing::Values(Replacement{"OfAnotherSize",
                                                       [](const fs::path& p) {
                                                           fs::remove(p);
                                                           std::ofstream(p, std::ios::binary)
                                                               << "the user's own song";
                                                       }},
                                           Replacement{"OfTheSameSizeAndAnotherTime",
                                                       [](const fs::path& p) {
                                                           fs::remove(p);
                                                           // The stream is a temporary that closes at the end
                                                           // of this statement, before the time is set below.
                                                           // Closing it later could write the remaining bytes
                                                           // then and move the time forward again.
                                                           std::ofstream(p, std::ios::binary)
                                                               << std::string(1000, 'u');
                                                           // Thirty hours back puts the time far from that of
                                                           // the copy made moments ago, so the difference
                                                           // cannot be lost in a file system's coarse time
                                                           // steps.
                                                           fs::last_write_time(
                                                               p, fs::last_write_time(p) -
                                                                      std::chrono::hours(30));
                                                       }}),
                         [](const auto& info) { return std::string(info.param.name); });

// One way to spoil the records: the function gets the text the program wrote and returns what is
// put in its place.
struct Untrusted {
    const char* name;
    std::function<std::string(const std::string&)> records; // from the program's records
    bool replaced;                                          // the program writes it anew
};

void PrintTo(const Untrusted& u, std::ostream* out) {
    *out << u.name;
}

class UntrustedRecords : public KeptFolders, public ::testing::WithParamInterface<Untrusted> {};

// Records that are not the program's own, whole, name nothing: nothing below the device folder
// is deleted, and a file that is not the program's is never replaced.
TEST_P(UntrustedRecords, LeaveEverythingInTheSubfoldersAsItIs) {
    // The first refill makes genuine records with a song in a subfolder. Taking Rock out of the
    // library afterwards would get a1.mp3 deleted if the spoiled records were still believed.
    song("Rock/A/a1.mp3");
    song("top.mp3");
    ASSERT_TRUE(start().failures.empty());
    const fs::path file = device / ".tumbleload-folders";
    const std::string text = GetParam().records(test::ReadNative(file));
    fs::remove(file);
    std::ofstream(file, std::ios::binary) << text;
    fs::remove_all(library / "Rock");
    song("Jazz/j1.mp3");
    // Still contains the program's own a1.mp3. With the records lost it can no longer be told from
    // a user's file, so it has to stay as well.
    const Snapshot before = Part(SnapshotOf(device), {"Rock"});

    const RunReport report = start();

    EXPECT_EQ(report.devices.at(0).deleted, 0);
    EXPECT_EQ(Part(SnapshotOf(device), {"Rock"}), before);
    // The outcome depends on whether the file still starts as the program's own. If it does, it is
    // damaged and is written anew; if not, it belongs to someone else and blocks all work in
    // subfolders.
    if (GetParam().replaced) {
        // Only this refill's own folder is known from now on.
        EXPECT_TRUE(fs::exists(device / "Jazz" / "j1.mp3"));
        // Rock is not taken up again although it is still on the device, since nothing credible
        // says who made it.
        EXPECT_EQ(records().records.folders, std::vector<std::u16string>{u"Jazz"});
    } else {
        // Nothing can be recorded, so nothing went into a subfolder.
        EXPECT_EQ(test::ReadNative(file), text);
        EXPECT_FALSE(fs::exists(device / "Jazz"));
        EXPECT_EQ(report.failures.size(), 1u);
    }
}

// The first two texts do not begin with the program's header and are left alone. The other three
// keep the header and go wrong further on: a missing tail, a line with an unknown first word, and
// a folder that leads to the parent of the device folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, UntrustedRecords,
    ::testing::Values(
        Untrusted{"WithoutTheHeader", [](const std::string&) { return "folder Rock\n# end\n"; },
                  false},
        Untrusted{"Foreign", [](const std::string& own) { return "my notes\n" + own; }, false},
        Untrusted{"CutShort", [](const std::string& own) { return own.substr(0, own.size() - 7); },
                  true},
        Untrusted{"WithALineItCannotRead",
                  [](const std::string& own) {
                      // The extra line goes in front of the end mark, so the text is still
                      // complete and the misspelled word is the one thing wrong with it.
                      const size_t end = own.find("# end");
                      return own.substr(0, end) + "fiel 3 4 Rock\\A\\x.mp3\n" + own.substr(end);
                  },
                  true},
        Untrusted{"LeadingOutOfTheDeviceFolder",
                  [](const std::string& own) {
                      const size_t end = own.find("# end");
                      return own.substr(0, end) + "folder ..\n" + own.substr(end);
                  },
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeptFolders, ThePreviewCountsWhatTheRunDoes) {
    // Makes three albums of two songs: i % 3 puts s0 and s3 in Album 0, s1 and s4 in Album 1, s2
    // and s5 in Album 2. A different letter fills each song, so no two have the same bytes.
    for (int i = 0; i < 6; ++i)
        song("Album " + std::to_string(i % 3) + "/s" + std::to_string(i) + ".mp3",
             std::string(100000, static_cast<char>('a' + i)));
    settings.Devices(1).CapacityMB = 1; // about ten songs: all six
    ASSERT_EQ(start().devices.at(0).copied, 6);
    // Lies in a folder the program made, so Album 1 cannot be removed when its copies go at
    // capacity 0. The counts must still agree in that round and the next.
    onDevice("Album 1/mine.mp3", "the user's");
    // Every recorded copy deleted, then all copied again, then all kept.
    const struct {
        int32_t capacityMB;
        int deleted;
        int copied;
    } refills[] = {{0, 6, 0}, {1, 0, 6}, {1, 0, 0}};
    for (const auto& r : refills) {
        settings.Devices(1).CapacityMB = r.capacityMB;
        // Planned anew in each round, because the round before has changed what is on the device.
        const RunPlan plan = preview();
        const RunReport report = start();
        ASSERT_EQ(plan.devices.size(), 1u);
        ASSERT_EQ(report.devices.size(), 1u);
        EXPECT_EQ(plan.devices[0].deleteCount, r.deleted);
        EXPECT_EQ(report.devices[0].deleted, r.deleted);
        EXPECT_EQ(plan.devices[0].copyCount, r.copied);
        EXPECT_EQ(report.devices[0].copied, r.copied);
        EXPECT_TRUE(report.failures.empty());
    }
    EXPECT_EQ(onDeviceText("Album 1/mine.mp3"), "the user's");
}

// The stages of one refill, as StartRun runs them, with the album tags given by hand.
class AlbumFolders : public KeptFolders {
public:
    ProfileOptions options;

    // These options go straight to NoteWantedFolders in refill; the profile in the settings is not
    // consulted for the album mode.
    AlbumFolders() {
        options.keepFolders = true;
        options.fill = FillMode::Albums;
    }

    // `albumOf` gives each library file's album tag (an index into `albums`) from its path.
    DeviceOutcome refill(const std::vector<std::u16string>& albums,
                         const std::function<int32_t(const std::u16string&)>& albumOf) {
        // The order matters: the library is scanned before songs are picked, the wanted folders
        // are noted after the pick, and the deletions and copies are decided last, from all of
        // that.
        RunContext context{settings, drives.services(), display, clock, run};
        BeginFolders(context, u"L:\\Music");
        CollectFolders(context, run.Folders[0]);
        run.DevicePath = u"E:\\Music";
        // The run state is shared by both refills of a test, and parsing appends. Without this the
        // second refill would add another .mp3 entry.
        run.ExtLast = -1;
        ParseExtensions(run, u".mp3");
        CollectLibraryFiles(context);
        // Cleared for the same reason: what the earlier refill noted about kept folders must not
        // leak into this one.
        run.Kept = {};
        run.DeviceOwnNames = {std::u16string(FolderRecordsFileName)};
        CollectDeviceFiles(context);
        // Switched on after the scan of the device folder itself and before the scan of the
        // recorded subfolders.
        run.Kept.on = true;
        CollectKeptFiles(context);
        run.AlbumTags = albums;
        // LibSongs runs parallel to LibFiles, so it can be sized and tagged only once the library
        // scan is complete.
        run.LibSongs.assign(run.LibFiles.size(), SongFacts{});
        for (size_t i = 0; i < run.LibFiles.size(); ++i)
            run.LibSongs[i].albumTag = albumOf(run.LibFiles[i]);
        PickFiles(context, 10);
        NoteWantedFolders(context, options);
        RemoveLeftovers(context, run.DevicePath);
        return ApplyRefill(context, DecideRefill(context, run.DevicePath, 10));
    }
};

// Gives 0 for a file below One, 1 below Two and -1 for no album tag. The backslashes on both sides
// make the whole folder name count, so a file named One.mp3 gets no tag from this.
int32_t byFolder(const std::u16string& path) {
    return path.find(u"\\One\\") != std::u16string::npos   ? 0
           : path.find(u"\\Two\\") != std::u16string::npos ? 1
                                                           : -1;
}

TEST_F(AlbumFolders, EachAlbumLandsInItsOwnArtistAlbumFolderBesideTheUsersOfThatName) {
    song("Various/One/01 Intro.mp3");
    song("Various/One/02 Song.mp3");
    song("Various/Two/03 Other.mp3");
    song("Loose/x.mp3");
    onDevice("Artist - Album/01 Intro.mp3", "the user's intro", true);
    onDevice("Artist - Album/notes.txt", "the user's notes");
    const Snapshot users = SnapshotOf(device);

    // Tag 0 lands in Artist - Album (2), as the user holds the plain name. In tag 1 the slash, the
    // colon and the question mark each become an underscore, and the dots and the space at the end
    // fall away, which gives AC_DC_ Live_.
    const DeviceOutcome outcome = refill({u"Artist - Album", u"AC/DC: Live? ..."}, byFolder);

    EXPECT_TRUE(run.Failures.empty()) << Utf16ToUtf8(run.Failures[0].reason);
    EXPECT_EQ(outcome.copied, 4);
    EXPECT_EQ(Part(SnapshotOf(device), {"Artist - Album"}), users);
    EXPECT_EQ(onDeviceText("Artist - Album (2)/01 Intro.mp3"), "Various/One/01 Intro.mp3");
    EXPECT_EQ(onDeviceText("Artist - Album (2)/02 Song.mp3"), "Various/One/02 Song.mp3");
    // The album's name made safe for the device's file system.
    EXPECT_EQ(onDeviceText("AC_DC_ Live_/03 Other.mp3"), "Various/Two/03 Other.mp3");
    // An untagged file's album is its library folder.
    EXPECT_EQ(onDeviceText("Loose/x.mp3"), "Loose/x.mp3");
    expectRecordsMatch(users);

    // The next refill, without the first album, takes its folder away and leaves the user's.
    fs::remove_all(library / "Various" / "One");
    // The album list keeps its first entry although no file uses it now, because the tags are
    // indexes and Two must still be 1.
    const DeviceOutcome next = refill({u"Artist - Album", u"AC/DC: Live? ..."}, byFolder);
    // The two songs of One go, while those of Two and Loose are found in place, so nothing is
    // copied.
    EXPECT_EQ(next.deleted, 2);
    EXPECT_EQ(next.copied, 0);
    EXPECT_FALSE(fs::exists(device / "Artist - Album (2)"));
    EXPECT_EQ(Part(SnapshotOf(device), {"Artist - Album"}), users);
    expectRecordsMatch(users);
}

struct SafeName {
    std::u16string tag;
    std::u16string folder;
};

TEST(SafeFolderName, GivesANameEveryDeviceFileSystemTakes) {
    const std::u16string longName(300, u'x');
    // A reserved name gets its underscore before the first dot, as in lpt9_.tar.gz, and COM10 is
    // not reserved. A name that trims to nothing takes the fallback, but a lone question mark
    // becomes an underscore. Trimming also follows the length cut: 94 letters and a space, a dot
    // and b end as the 94 letters. The emoji takes units 96 and 97 and is dropped whole, not
    // halved.
    const SafeName cases[] = {
        {u"Artist - Album", u"Artist - Album"},
        {u"AC/DC - Back in Black", u"AC_DC - Back in Black"},
        {u"What? <Live> \"at\" *Home*: A|B\\C", u"What_ _Live_ _at_ _Home__ A_B_C"},
        {u"Tab\there\x01", u"Tab_here_"},
        {u"Album...", u"Album"},
        {u"  Spaced out . ", u"Spaced out"},
        {u"CON", u"CON_"},
        {u"con", u"con_"},
        {u"NUL.txt", u"NUL_.txt"},
        {u"COM1", u"COM1_"},
        {u"lpt9.tar.gz", u"lpt9_.tar.gz"},
        {u"COM10", u"COM10"},
        {u"CONSOLE", u"CONSOLE"},
        {u".", u"Unknown Album"},
        {u"..", u"Unknown Album"},
        {u"", u"Unknown Album"},
        {u" ... ", u"Unknown Album"},
        {u"?", u"_"},
        {u"\U0001F3B5 Songs", u"\U0001F3B5 Songs"},
        {std::u16string(u"Lone ") + char16_t(0xD800) + u" half", u"Lone _ half"},
        {longName, std::u16string(kMaxFolderNameUnits, u'x')},
        {std::u16string(95, u'a') + u"\U0001F3B5", std::u16string(95, u'a')},
        {std::u16string(94, u'a') + u" .b", std::u16string(94, u'a')},
    };
    for (const SafeName& c : cases)
        EXPECT_EQ(Utf16ToUtf8(SafeFolderName(c.tag, kUnknownAlbumFolder)), Utf16ToUtf8(c.folder))
            << Utf16ToUtf8(c.tag);
}

TEST(SafeFolderName, APathIsMadeSafeAPartAtATimeWithinItsLength) {
    // The backslash separates parts, while a slash is just a forbidden character within one, so
    // AC/DC stays a single folder.
    EXPECT_EQ(SafeFolderPath(u"Rock\\AC/DC\\Live?", kUnknownFolder), u"Rock\\AC_DC\\Live_");
    // The middle part consists of dots alone and takes the fallback, so no part can lead upwards;
    // the last one merely loses its dot.
    EXPECT_EQ(SafeFolderPath(u"a\\..\\b.", kUnknownFolder), u"a\\Unknown Folder\\b");
    const std::u16string part(kMaxFolderNameUnits, u'p');
    // Three parts of full length are over the path limit, and so are two. Whole parts are dropped
    // from the end instead of cutting one short, which leaves the first.
    const std::u16string deep = part + u"\\" + part + u"\\" + part;
    EXPECT_EQ(SafeFolderPath(deep, kUnknownFolder), part);
    EXPECT_LE(SafeFolderPath(deep, kUnknownFolder).size(), kMaxFolderPathUnits);
}

// The names hold characters the text format itself has a use for: # also begins the end mark, a
// space separates the fields of a file line and a line break ends a record. The zero size and the
// negative time cover the edges of the numbers.
TEST(FolderRecordsText, ComesBackAsWrittenWhateverTheNames) {
    FolderRecords records;
    records.folders = {u"Rock", u"Rock\\#1 [live] 100%", u"\u30ED\u30C3\u30AF"};
    records.files = {{u"Rock\\#1 [live] 100%\\a b.mp3", 123, 1766650000123456789},
                     {u"\u30ED\u30C3\u30AF\\\u66F2.mp3", 0, -5},
                     {u"Rock\\line\nbreak.mp3", 7, 8}};
    const DecodedFolderRecords back = DecodeFolderRecords(EncodeFolderRecords(records));
    EXPECT_EQ(back.file, RecordsFile::Own);
    EXPECT_EQ(back.records, records);
}

// A single bad line discredits the whole text, since a record wrongly believed could get a user's
// file deleted.
TEST(FolderRecordsText, TrustsNothingThatIsNotWholeOrLeadsOutside) {
    FolderRecords records;
    records.folders = {u"Rock"};
    records.files = {{u"Rock\\a.mp3", 1, 2}};
    const std::string own = EncodeFolderRecords(records);
    const size_t end = own.find("# end");
    // Puts one line before the end mark of otherwise valid records, so a rejection can come from
    // that line alone.
    const auto with = [&](const std::string& line) {
        return own.substr(0, end) + line + "\n" + own.substr(end);
    };
    // A text that does not start with the header is Foreign, even an empty one; with the header
    // but any fault after it, Damaged. The twenty nines are more than a 64-bit number holds, so
    // the size must be refused and not wrapped.
    const struct {
        std::string text;
        RecordsFile file;
    } cases[] = {
        {"", RecordsFile::Foreign},
        {"folder Rock\n# end\n", RecordsFile::Foreign},
        {own.substr(0, end), RecordsFile::Damaged},
        {with("folder Rock\\..\\.."), RecordsFile::Damaged},
        {with("folder C:\\Windows"), RecordsFile::Damaged},
        {with("folder Rock/../x"), RecordsFile::Damaged},
        {with("folder Pop\\x"), RecordsFile::Damaged},    // its folder is not recorded
        {with("file 1 2 top.mp3"), RecordsFile::Damaged}, // not in a folder of the program's
        {with("file 1 2 Rock\\"), RecordsFile::Damaged},
        {with("file x 2 Rock\\b.mp3"), RecordsFile::Damaged},
        {with("file 99999999999999999999 2 Rock\\b.mp3"), RecordsFile::Damaged},
        {with("folder Rock"), RecordsFile::Damaged},          // twice
        {with("file 5 6 Rock\\a.mp3"), RecordsFile::Damaged}, // twice
        {with(""), RecordsFile::Damaged},
        {own, RecordsFile::Own},
    };
    for (const auto& c : cases) {
        const DecodedFolderRecords read = DecodeFolderRecords(c.text);
        EXPECT_EQ(read.file, c.file) << c.text;
        // Whatever was read before the fault is thrown away too: a caller that overlooks the
        // verdict finds no folder or file to act on.
        if (read.file != RecordsFile::Own) {
            EXPECT_TRUE(read.records.folders.empty() && read.records.files.empty()) << c.text;
        }
    }
}

} // namespace
} // namespace tl
