// Deciding a refill before applying it: a preview changes nothing and its counts are the run's;
// a stop request ends the run between two whole files.
#include "Drives.h"
#include "EngineFixtures.h"
#include "engine/RefillPlan.h"
#include "engine/StartRun.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace tl {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using test::MakeProfile;

// Every file below a folder with its content and permissions, to see that nothing changed.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // Keys are paths relative to the root with forward slashes, and the map sorts them, so two
    // snapshots of one root compare equal whatever order the iterator walks the folders in.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).generic_string();
        // symlink_status describes the entry itself, not the target of a link. The bits are
        // printed in decimal, so a file with mode 0644 holding "x" is recorded as "420:x". A
        // folder has a fixed text in place of content, which makes an added or removed empty
        // folder show up too. Modification times are not compared.
        const auto perms = static_cast<int>(entry.symlink_status().permissions());
        files[name] = std::to_string(perms) + ":" +
                      (entry.is_regular_file() ? test::ReadNative(entry.path()) : "<folder>");
    }
    return files;
}

// Stops the run once `after` yields of the copy (or of the deletion) have passed.
class StoppingDisplay : public test::RecordingDisplay {
public:
    // A yield counts only if WorkL equals this text at that moment, so a case picks the phase to
    // be stopped by the text the run shows during it.
    std::u16string stage = u"COPY";
    // Negative means no stop is requested, which is what the tests that run to the end rely on.
    int after = -1;
    int stageYields = 0;
    void Yield() override {
        RecordingDisplay::Yield();
        if (WorkL == stage)
            ++stageYields;
    }
    // The count only grows during a run, so once true the answer stays true. With `after` 0 it is
    // true at the first question, before any yield; with 3 it turns true at the third yield of the
    // stage.
    bool StopRequested() override { return after >= 0 && stageYields >= after; }
};

// The fixture is built anew for each test but not for each pass of a loop inside one. Drives,
// device list and stop counter therefore have to be reset by hand at the top of every case.
class Plan : public ::testing::Test {
public:
    // There is no drive G here; the profile pointing at it in the preview test relies on that to
    // be absent.
    test::Drives drives{{{'C', 2}, {'L', 2}, {'E', 1}, {'F', 1}}};
    SetParState settings;
    StoppingDisplay display;
    // A preview and the run after it read the same ticks, so passing time cannot make them choose
    // differently.
    test::FixedClock clock{7};
    RunState run;

    void SetUp() override { settings.Header.LibraryPath = u"L:\\Music"; }
    void file(const std::string& relative, size_t size, char fill = 'x') {
        drives.temp().writeFile(relative, std::string(size, fill));
    }
    void add(DeviceProfile p) {
        settings.Devices.push_back(std::move(p));
        // DeviceCount has to follow the list. Clearing settings.Devices alone leaves the old count
        // standing until the next add() sets it, so each case adds at least one profile before it
        // starts a run.
        settings.Header.DeviceCount = static_cast<int16_t>(settings.Devices.size());
    }
    RunContext context() { return RunContext{settings, drives.services(), display, clock, run}; }
    RunReport start() {
        RunContext c = context();
        return StartRun(c);
    }
    RunPlan preview() {
        RunContext c = context();
        return PreviewRun(c);
    }
};

TEST_F(Plan, APreviewChangesNothingAndItsCountsAreTheRunsCounts) {
    struct Case {
        const char* name;
        std::function<void(Plan&)> arrange;
    };
    const Case cases[] = {
        {"empty devices, a library larger than they hold",
         [](Plan& t) {
             // 12 files of 200,000 bytes are 2,400,000 in all. By capacity alone 1 MiB (1,048,576)
             // takes five of them and 2 MiB (2,097,152) takes ten, so both devices have to leave
             // files out.
             for (int i = 0; i < 12; ++i)
                 t.file("drive-L/Music/" + std::to_string(i) + ".mp3", 200'000);
             t.drives.temp().makeFolder("drive-E/Music");
             t.drives.temp().makeFolder("drive-F/Car");
         }},
        {"old files to delete, a read-only one, files of other kinds that stay",
         [](Plan& t) {
             for (int i = 0; i < 8; ++i)
                 t.file("drive-L/Music/Sub/" + std::to_string(i) + ".mp3", 300'000);
             for (int i = 0; i < 4; ++i)
                 t.file("drive-E/Music/old" + std::to_string(i) + ".mp3", 1000, 'o');
             t.file("drive-E/Music/notes.txt", 10);
             // The preview has to count this file just as the run does, and may not make it
             // writable on the way: the snapshot holds the permissions and would differ.
             fs::permissions(t.drives.root('E') / "Music/old2.mp3", fs::perms::owner_write,
                             fs::perm_options::remove);
             t.file("drive-F/Car/old.wma", 5);
         }},
        {"a device already refilled once: earlier copies stay",
         [](Plan& t) {
             for (int i = 0; i < 6; ++i)
                 t.file("drive-L/Music/" + std::to_string(i) + ".mp3", 400'000);
             t.drives.temp().makeFolder("drive-E/Music");
             t.drives.temp().makeFolder("drive-F/Car");
             // A complete run, made before the snapshots are taken, so its copies belong to the
             // state the preview must leave alone. Preview and second run must then agree on which
             // of these copies need no new copying.
             t.start();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (char d : {'L', 'E', 'F'}) {
            fs::remove_all(drives.root(d));
            fs::create_directories(drives.root(d));
        }
        settings.Devices = {};
        // Four profiles for three outcomes: Stick and Car are refilled, Away has no drive, and
        // Nothing asks for .ogg, which no case puts in the library. Nothing shares its folder with
        // Car, so skipping it must not disturb Car's counts.
        add(MakeProfile(u"Stick", u"E:\\Music", u".mp3", 1));
        add(MakeProfile(u"Away", u"G:\\Gone", u".mp3", 1, 1, 0));
        add(MakeProfile(u"Car", u"F:\\Car", u".wma;.mp3", 2));
        add(MakeProfile(u"Nothing", u"F:\\Car", u".ogg", 1));
        c.arrange(*this);

        // The whole drive roots are recorded, not just the device folders, so a stray file beside
        // them would be noticed as well.
        const auto before = std::make_pair(Snapshot(drives.root('E')), Snapshot(drives.root('F')));
        const auto library = Snapshot(drives.root('L'));
        const RunPlan plan = preview();
        EXPECT_EQ(std::make_pair(Snapshot(drives.root('E')), Snapshot(drives.root('F'))), before);
        EXPECT_EQ(Snapshot(drives.root('L')), library);
        EXPECT_EQ(plan.absent, std::vector<std::u16string>{u"Away"});
        ASSERT_EQ(plan.skipped.size(), 1u);
        EXPECT_EQ(plan.skipped[0].name, u"Nothing");
        EXPECT_EQ(plan.skipped[0].reason, SkipReason::NoMatchingLibraryFile);

        // The run comes after the snapshot comparisons because it does change the devices. It
        // starts from the same files, settings and clock as the preview, which is what makes the
        // counts comparable.
        const RunReport report = start();
        EXPECT_FALSE(report.stopped);
        ASSERT_EQ(plan.devices.size(), 2u);
        ASSERT_EQ(report.devices.size(), 2u);
        for (size_t d = 0; d < 2; ++d) {
            const DevicePlan& p = plan.devices[d];
            const DeviceOutcome& o = report.devices[d];
            SCOPED_TRACE(std::string(p.name.begin(), p.name.end()));
            EXPECT_EQ(p.folder, o.folder);
            EXPECT_EQ(p.deleteCount, o.deleted);
            EXPECT_EQ(p.copyCount, o.copied);
            EXPECT_EQ(p.copyBytes, o.copiedBytes);
            EXPECT_TRUE(p.freeSpace.has_value());
            EXPECT_LE(p.copyBytes, p.budget);
        }
    }
}

// Every album has its "01 Intro.mp3": the device folder, being flat, can hold one of them, so
// the selection takes one and every count is the files on the device afterwards.
TEST_F(Plan, FilesOfOneNameFromManyFoldersLandOnceAndEveryCountIsWhatLanded) {
    struct Case {
        const char* name;
        int32_t capacityMB;
        size_t lands;
    };
    // The 25 library files have 14 distinct names: one shared intro, 12 songs and the outro. 14
    // files take 1,400,000 bytes, well within 10 MiB. At 1 MiB ten take 1,000,000 and an eleventh
    // would reach 1,100,000, past 1,048,576.
    const Case cases[] = {
        {"every name fits", 10, 14},
        {"the capacity decides", 1, 10}, // ten files of 100,000 bytes fit 1 MiB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (char d : {'L', 'E'}) {
            fs::remove_all(drives.root(d));
            fs::create_directories(drives.root(d));
        }
        for (int album = 0; album < 12; ++album) {
            const std::string folder = "drive-L/Music/Album " + std::to_string(album) + "/";
            // Each album fills its intro with another letter, so the content on the device tells
            // which album's intro was copied although the names are equal.
            file(folder + "01 Intro.mp3", 100'000, static_cast<char>('a' + album));
            file(folder + "song " + std::to_string(album) + ".mp3", 100'000,
                 static_cast<char>('A' + album));
        }
        file("drive-L/Music/outro.mp3", 100'000, '!');
        settings.Devices = {};
        add(MakeProfile(u"Stick", u"E:\\Music", u".mp3", c.capacityMB));

        // Several clock values give the selection different draws; the counts have to hold for
        // each of them.
        for (uint64_t ticks : {3u, 11u, 29u}) {
            SCOPED_TRACE("clock " + std::to_string(ticks));
            clock = test::FixedClock(ticks);
            // The folder is emptied for every clock value. Copies left from the pass before could
            // stay in place, and then `copied` would be lower than the number of files found
            // there.
            fs::remove_all(drives.root('E') / "Music");
            fs::create_directories(drives.root('E') / "Music");
            const RunPlan plan = preview();
            const RunReport report = start();
            ASSERT_EQ(plan.devices.size(), 1u);
            ASSERT_EQ(report.devices.size(), 1u);
            const Strings landed = test::EntriesOf(drives.root('E') / "Music");
            EXPECT_EQ(landed.size(), c.lands);
            EXPECT_EQ(plan.devices[0].copyCount, static_cast<int32_t>(landed.size()));
            EXPECT_EQ(plan.devices[0].copyBytes, static_cast<int64_t>(landed.size()) * 100'000);
            EXPECT_EQ(report.devices[0].copied, plan.devices[0].copyCount);
            EXPECT_EQ(report.devices[0].copiedBytes, plan.devices[0].copyBytes);
            EXPECT_TRUE(report.failures.empty());
            // Each file on the device is the selected file of its name, whole (the names here
            // are ASCII).
            for (const SelectedFile& f : run.Selection) {
                // Dropping the first three characters removes the drive: "L:\Music\Album 3\song
                // 3.mp3" becomes "Music/Album 3/song 3.mp3", and the name on the device is "song
                // 3.mp3".
                std::string relative(f.Path.begin() + 3, f.Path.end());
                std::replace(relative.begin(), relative.end(), '\\', '/');
                const std::string name = relative.substr(relative.rfind('/') + 1);
                EXPECT_TRUE(test::ReadNative(drives.root('E') / "Music" / name) ==
                            test::ReadNative(drives.root('L') / relative))
                    << relative;
            }
            // Two selected files of one name would leave the selection larger than the folder,
            // even if both passed the comparison above.
            EXPECT_EQ(run.Selection.size(), landed.size());
        }
    }
}

TEST_F(Plan, AStopEndsTheRunBetweenWholeFilesAndLeavesTheLaterDevicesAlone) {
    struct Case {
        const char* name;
        std::u16string stage;
        int after;
        int copied;  // files that landed on the first device
        int deleted; // of its old files
    };
    // More old files than the run deletes in one group (64): a stop ends the deletions after
    // the group under way.
    constexpr int oldFiles = 70;
    // The six library files take about 600,000 bytes and fit 1 MiB, so only the stop limits the
    // copies to one or three. Stops in the copy come after all 70 old files are gone; the stop in
    // the deletion leaves 70 - 64 = 6 of them and copies nothing.
    const Case cases[] = {
        {"at once in the copy", u"COPY", 1, 1, oldFiles},
        {"after three copies", u"COPY", 3, 3, oldFiles},
        {"during the deletion", u"DEL", 2, 0, 64},
        {"before the first device", u"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (char d : {'L', 'E', 'F'}) {
            fs::remove_all(drives.root(d));
            fs::create_directories(drives.root(d));
        }
        settings.Devices = {};
        for (int i = 0; i < 6; ++i)
            file("drive-L/Music/" + std::to_string(i) + ".mp3", 100'000 + i,
                 static_cast<char>('a' + i));
        for (int i = 0; i < oldFiles; ++i)
            file("drive-E/Music/old" + std::to_string(i) + ".mp3", 10, 'o');
        file("drive-F/Car/keep.mp3", 10, 'k');
        add(MakeProfile(u"Stick", u"E:\\Music", u".mp3", 1));
        add(MakeProfile(u"Car", u"F:\\Car", u".mp3", 1));
        display.stage = c.stage;
        display.after = c.after;
        // The display outlives the case; a count left from the previous one would request the stop
        // too early.
        display.stageYields = 0;

        const RunReport report = start();
        EXPECT_TRUE(report.stopped);
        // With `after` 0 the stop is seen before any device is begun, so the report has no device
        // entry to look at.
        const bool touched = c.after > 0;
        ASSERT_EQ(report.devices.size(), touched ? 1u : 0u);
        if (touched) {
            EXPECT_EQ(report.devices[0].copied, c.copied);
            EXPECT_EQ(report.devices[0].deleted, c.deleted);
        }
        EXPECT_EQ(display.MessL, u"Stopped.");
        EXPECT_TRUE(display.enabled);

        // Only whole copies: every new file is its library file byte for byte, nothing else.
        int landed = 0, old = 0;
        for (const std::string& name : test::EntriesOf(drives.root('E') / "Music")) {
            // Finds the prefix "old". The library names are digits, so whatever lacks the prefix
            // must be a copy made by this run.
            if (name.rfind("old", 0) == 0) {
                ++old;
                continue;
            }
            ++landed;
            EXPECT_EQ(test::ReadNative(drives.root('E') / "Music" / name),
                      test::ReadNative(drives.root('L') / "Music" / name))
                << name;
        }
        EXPECT_EQ(landed, c.copied);
        EXPECT_EQ(old, oldFiles - c.deleted);
        // The next device was not touched.
        EXPECT_EQ(test::EntriesOf(drives.root('F') / "Car"), Strings{"keep.mp3"});
        // keep.mp3 matches the Car profile's type and has no counterpart in the library, so it
        // would be a file to delete had the run gone on to this device.
        EXPECT_EQ(test::ReadNative(drives.root('F') / "Car/keep.mp3"), std::string(10, 'k'));
    }
}

} // namespace
} // namespace tl
