// Whole runs over temporary drives, and locating and watching devices.
#include "Drives.h"
#include "EngineFixtures.h"
#include "ForwardingServices.h"
#include "base/Text.h"
#include "engine/CapacityBytes.h"
#include "engine/FindDeviceC.h"
#include "engine/PlugWatch.h"
#include "engine/RefillPlan.h"
#include "engine/RememberVolumes.h"
#include "engine/StartRun.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace tl {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using test::MakeProfile;
using test::TestDrive;

TEST(FindDevice, StoredPathFirstThenReadyDrivesOfTheSameKindFromAToZ) {
    test::Drives drives({{'C', 2}, {'E', 1}, {'F', 1}, {'G', 4}, {'H', 1}, {'K', 1, false}});
    for (const char* f : {"drive-E/Stored", "drive-F/Music", "drive-H/Music", "drive-G/Disc",
                          "drive-H/Disc", "drive-C/Fixed"})
        drives.temp().makeFolder(f);
    drives.temp().writeFile("drive-E/file", "x");
    Services& s = drives.services();
    struct Case {
        const char* name;
        DeviceProfile profile;
        std::u16string found;
    };
    const Case cases[] = {
        {"stored path, whatever the kind", MakeProfile(u"", u"E:\\Stored", u"", 1, 4),
         u"E:\\Stored"},
        {"a plain file passes the folder test", MakeProfile(u"", u"E:\\file", u"", 1), u"E:\\file"},
        {"re-search finds the first letter", MakeProfile(u"", u"E:\\Music", u"", 1), u"F:\\Music"},
        {"lower-case stored letter", MakeProfile(u"", u"e:\\Music", u"", 1), u"F:\\Music"},
        {"no re-search", MakeProfile(u"", u"E:\\Music", u"", 1, 1, 0), u""},
        {"another kind is passed over", MakeProfile(u"", u"E:\\Disc", u"", 1, 1), u"H:\\Disc"},
        {"kind must match", MakeProfile(u"", u"Q:\\Fixed", u"", 1, 1), u""},
        {"kind of the stored drive found elsewhere", MakeProfile(u"", u"Q:\\Fixed", u"", 1, 2),
         u"C:\\Fixed"},
        {"drive root", MakeProfile(u"", u"Q:\\", u"", 1, 1), u"E:\\"},
        {"absent drive", MakeProfile(u"", u"K:\\Music", u"", 1, 3), u""},
        {"empty destination", MakeProfile(u"", u"", u"", 1, 1, 0), u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindDevice(s, c.profile), c.found);
    }
}

// Drives whose volumes have the identities a test names; a letter without one cannot be told.
class NamedVolumes : public test::ForwardingServices {
public:
    NamedVolumes(Services& inner, std::map<char16_t, std::u16string> volumes)
        : ForwardingServices(inner), m_volumes(std::move(volumes)) {}
    Result<std::u16string> VolumeIdentity(char16_t letter) override {
        auto found = m_volumes.find(letter);
        if (found == m_volumes.end())
            return Error{std::make_error_code(std::errc::io_error), u"unknown"};
        return found->second;
    }

private:
    std::map<char16_t, std::u16string> m_volumes;
};

TEST(FindDevice, ASearchOnOtherLettersTakesOnlyTheRememberedVolume) {
    test::Drives drives({{'E', 1}, {'F', 1}, {'H', 1}, {'K', 1, false}});
    for (const char* f : {"drive-E/Stored", "drive-E/Music", "drive-F/Music", "drive-H/Music"})
        drives.temp().makeFolder(f);
    // F: cannot be told apart from other volumes.
    NamedVolumes s(drives.services(), {{u'E', u"vol E"}, {u'H', u"vol H"}});
    struct Case {
        const char* name;
        DeviceProfile profile;
        std::u16string remembered;
        std::u16string found, volume;
        std::vector<std::u16string> others;
    };
    const Case cases[] = {
        {"none remembered yet: the first match",
         MakeProfile(u"", u"K:\\Music", u"", 1),
         u"",
         u"E:\\Music",
         u"vol E",
         {}},
        {"the remembered volume under another letter",
         MakeProfile(u"", u"K:\\Music", u"", 1),
         u"vol H",
         u"H:\\Music",
         u"vol H",
         {u"E:\\Music", u"F:\\Music"}},
        {"the remembered volume is away",
         MakeProfile(u"", u"K:\\Music", u"", 1),
         u"vol Q",
         u"",
         u"",
         {u"E:\\Music", u"F:\\Music", u"H:\\Music"}},
        {"the registered letter, whatever its volume",
         MakeProfile(u"", u"E:\\Stored", u"", 1),
         u"vol H",
         u"E:\\Stored",
         u"vol E",
         {}},
        {"the registered letter, its volume unknown",
         MakeProfile(u"", u"F:\\Music", u"", 1),
         u"vol H",
         u"F:\\Music",
         u"",
         {}},
        {"no search, nothing refused",
         MakeProfile(u"", u"K:\\Music", u"", 1, 1, 0),
         u"vol H",
         u"",
         u"",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceLocation location = LocateDevice(s, c.profile, c.remembered);
        EXPECT_EQ(location.folder, c.found);
        EXPECT_EQ(location.volume, c.volume);
        EXPECT_EQ(location.otherVolumes, c.others);
        EXPECT_EQ(FindDevice(s, c.profile, c.remembered), c.found);
    }
}

TEST(WatchList, EachProfileIsSeenWhereItsRefillWouldFindItWithItsOwnOption) {
    test::Drives drives({{'E', 1}, {'F', 1}, {'H', 1}, {'K', 1, false}});
    for (const char* f : {"drive-E/Player", "drive-E/Music", "drive-F/Music", "drive-H/Music"})
        drives.temp().makeFolder(f);
    NamedVolumes s(drives.services(), {{u'E', u"vol E"}, {u'H', u"vol H"}});
    struct Case {
        const char* name;
        DeviceProfile profile;
        bool autoRefill;
        std::u16string volume; // remembered
        ProfileSighting seen;
    };
    const auto profile = [](std::u16string name, std::u16string dest, int16_t reSearch = 1) {
        return MakeProfile(std::move(name), std::move(dest), u".mp3", 1, 1, reSearch);
    };
    const Case cases[] = {
        {"at its registered folder",
         profile(u"Player", u"E:\\Player"),
         true,
         u"vol Q",
         {u"Player\nE:\\Player", true, u"E:\\Player"}},
        {"on its remembered volume under another letter",
         profile(u"Card", u"K:\\Music"),
         true,
         u"vol H",
         {u"Card\nK:\\Music", true, u"H:\\Music"}},
        {"no volume remembered yet: the first match, without the option",
         profile(u"Stick", u"K:\\Music"),
         false,
         u"",
         {u"Stick\nK:\\Music", false, u"E:\\Music"}},
        {"its remembered volume is away",
         profile(u"Away", u"K:\\Music"),
         true,
         u"vol Q",
         {u"Away\nK:\\Music", true, u""}},
        {"a name used twice, told apart by its destination",
         profile(u"Player", u"H:\\Music", 0),
         false,
         u"vol E",
         {u"Player\nH:\\Music", false, u"H:\\Music"}},
    };
    SetParState state;
    for (const Case& c : cases) {
        DeviceProfile p = c.profile;
        p.Options.autoRefill = c.autoRefill;
        p.Options.volume = c.volume;
        state.Devices.push_back(p);
    }
    state.Header.DeviceCount = static_cast<int16_t>(state.Devices.size());

    const std::vector<ProfileSighting> seen = WatchList(s, state);
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(seen[i].key, cases[i].seen.key);
        EXPECT_EQ(seen[i].autoRefill, cases[i].seen.autoRefill);
        EXPECT_EQ(seen[i].folder, cases[i].seen.folder);
    }
    // Connected since the watch began: the profiles with the option whose device is there.
    PlugWatch watch;
    watch.Begin({});
    EXPECT_EQ(watch.Due(seen), (std::vector<size_t>{0, 1}));
}

class Run : public ::testing::Test {
protected:
    test::Drives drives{{{'C', 2}, {'L', 2}, {'E', 1}, {'F', 1}, {'G', 4}}};
    SetParState settings;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;

    void SetUp() override { settings.Header.LibraryPath = u"L:\\Music"; }
    void library(const std::string& relative, size_t size) {
        drives.temp().writeFile("drive-L/Music/" + relative, std::string(size, 'x'));
    }
    void add(DeviceProfile p) {
        settings.Devices.push_back(std::move(p));
        settings.Header.DeviceCount = static_cast<int16_t>(settings.Devices.size());
    }
    RunReport start(Services& services) {
        RunContext context{settings, services, display, clock, run};
        return StartRun(context);
    }
    RunReport start() { return start(drives.services()); }
    Strings names(char drive, const std::string& folder) const {
        return test::EntriesOf(drives.root(drive) / folder);
    }
};

TEST_F(Run, NoDeviceFoundStillWalksTheLibraryAndSaysSo) {
    library("a.mp3", 1);
    drives.temp().makeFolder("drive-L/Music/Sub");
    add(MakeProfile(u"Stick", u"E:\\Missing", u".mp3", 1, 1, 0));
    const RunReport report = start();
    EXPECT_EQ(report.devicesDone, 0);
    EXPECT_EQ(run.FolderLast, 1);
    EXPECT_EQ(display.events, (Strings{"disabled", "MessL=No Device.", "enabled"}));
}

TEST_F(Run, TwoDevicesWithTheirOwnFilters) {
    library("a.mp3", 10);
    library("Rock/b.mp3", 10);
    library("c.wma", 10);
    drives.temp().writeFile("drive-E/Music/old.mp3", "old");
    drives.temp().writeFile("drive-E/Music/old.wma", "old");
    drives.temp().makeFolder("drive-F/Car");
    add(MakeProfile(u"Stick", u"E:\\Music", u".mp3", 1));
    add(MakeProfile(u"Missing", u"G:\\Nothing", u".mp3", 1, 4, 0));
    add(MakeProfile(u"Car", u"F:\\Car", u".wma;.mp3", 1));
    const RunReport report = start();
    EXPECT_EQ(report.devicesDone, 2);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(names('E', "Music"), (Strings{"a.mp3", "b.mp3", "old.wma"}));
    EXPECT_EQ(names('F', "Car"), (Strings{"a.mp3", "b.mp3", "c.wma"}));
    EXPECT_EQ(display.MessL, u"2 Finished.");
    EXPECT_EQ(display.events.front(), "disabled");
    EXPECT_EQ(display.events.back(), "enabled");
    EXPECT_NE(std::find(display.events.begin(), display.events.end(), "MessL=Car"),
              display.events.end());
    EXPECT_EQ(std::find(display.events.begin(), display.events.end(), "MessL=Missing"),
              display.events.end());

    // A second run in the same process works like the first.
    display.events.clear();
    EXPECT_EQ(start().devicesDone, 2);
    EXPECT_EQ(names('F', "Car"), (Strings{"a.mp3", "b.mp3", "c.wma"}));
}

// With the option a profile takes and replaces the files whose extensions differ in case only;
// without it, the next profile's filter is exact again and such files on its device stay.
TEST_F(Run, ExtensionsWithoutRegardToCaseOnlyForTheProfileWithTheOption) {
    for (const char* f : {"a.mp3", "B.MP3", "c.Mp3", "d.wma"})
        library(f, 10);
    drives.temp().writeFile("drive-E/Music/OLD.MP3", "old");
    drives.temp().writeFile("drive-E/Music/keep.WMA", "keep");
    drives.temp().writeFile("drive-F/Car/OLD.MP3", "old");
    DeviceProfile anyCase = MakeProfile(u"Stick", u"E:\\Music", u".mp3", 1);
    anyCase.Options.extensionsAnyCase = true;
    add(anyCase);
    add(MakeProfile(u"Car", u"F:\\Car", u".mp3", 1));
    const RunReport report = start();
    EXPECT_EQ(report.devicesDone, 2);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(names('E', "Music"), (Strings{"B.MP3", "a.mp3", "c.Mp3", "keep.WMA"}));
    EXPECT_EQ(test::ReadNative(drives.root('E') / "Music/keep.WMA"), "keep");
    EXPECT_EQ(names('F', "Car"), (Strings{"OLD.MP3", "a.mp3"}));
    EXPECT_EQ(test::ReadNative(drives.root('F') / "Car/OLD.MP3"), "old");
}

TEST_F(Run, DeviceFoundOnAnotherLetterWithAReadOnlyFile) {
    library("a.mp3", 10);
    drives.temp().writeFile("drive-F/Music/ro.mp3", "old");
    fs::permissions(drives.root('F') / "Music/ro.mp3", fs::perms::owner_write,
                    fs::perm_options::remove);
    drives.temp().makeFolder("drive-G/Music"); // a CD-ROM: another kind, passed over
    add(MakeProfile(u"Player", u"E:\\Music", u".mp3", 1));
    EXPECT_EQ(start().devicesDone, 1);
    EXPECT_EQ(names('F', "Music"), Strings{"a.mp3"});
    EXPECT_TRUE(fs::is_empty(drives.root('G') / "Music"));
    EXPECT_EQ(display.MessL, u"1 Finished.");
}

TEST_F(Run, DeviceFolderThatIsTheLibraryIsLeftAlone) {
    library("a.mp3", 10);
    library("b.mp3", 10);
    library("Sub/c.mp3", 10);
    add(MakeProfile(u"Self", u"L:\\Music", u".mp3", 1, 2));
    const RunReport report = start();
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(report.devicesDone, 0);
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].reason, SkipReason::InsideLibrary);
    EXPECT_EQ(report.skipped[0].detail, u"L:\\Music");
    // Its files are the library's: nothing is deleted, and nothing is copied up beside them.
    EXPECT_EQ(names('L', "Music"), (Strings{"Sub", "a.mp3", "b.mp3"}));
    EXPECT_EQ(test::ReadNative(drives.root('L') / "Music/a.mp3"), std::string(10, 'x'));
    EXPECT_EQ(display.MessL, u"No Device.");
}

TEST_F(Run, AnotherVolumesFolderOfTheNameIsListedAndLeftAsItIs) {
    library("a.mp3", 10);
    library("b.mp3", 10);
    drives.temp().writeFile("drive-E/Card/theirs.mp3", "another person's song");
    drives.temp().writeFile("drive-F/Card/old.mp3", "an old copy");
    NamedVolumes services(drives.services(), {{u'E', u"their card"}, {u'F', u"my card"}});
    DeviceProfile card = MakeProfile(u"SD Card", u"G:\\Card", u".mp3", 1);
    card.Options.volume = u"my card";
    add(card);
    RunContext previewing{settings, services, display, clock, run};
    const RunPlan plan = PreviewRun(previewing);
    ASSERT_EQ(plan.devices.size(), 1u);
    EXPECT_EQ(plan.devices[0].folder, u"F:\\Card");
    EXPECT_EQ(plan.devices[0].volume, u"my card");
    ASSERT_EQ(plan.skipped.size(), 1u);
    EXPECT_EQ(plan.skipped[0].folder, u"E:\\Card");
    EXPECT_EQ(plan.skipped[0].reason, SkipReason::OtherVolume);

    RunContext context{settings, services, display, clock, run};
    const RunReport report = StartRun(context);
    EXPECT_EQ(names('E', "Card"), Strings{"theirs.mp3"});
    EXPECT_EQ(test::ReadNative(drives.root('E') / "Card/theirs.mp3"), "another person's song");
    EXPECT_EQ(names('F', "Card"), (Strings{"a.mp3", "b.mp3"}));
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].name, u"SD Card");
    EXPECT_EQ(report.skipped[0].folder, u"E:\\Card");
    EXPECT_EQ(report.skipped[0].reason, SkipReason::OtherVolume);
    ASSERT_EQ(report.devices.size(), 1u);
    EXPECT_EQ(report.devices[0].volume, u"my card");
}

TEST(RememberVolumes, EachRefilledDeviceGoesToItsProfile) {
    SetParState now;
    for (const char16_t* name : {u"A", u"B", u"C"})
        now.Devices.push_back(MakeProfile(name, std::u16string(u"E:\\") + name, u".mp3", 1));
    now.Header.DeviceCount = 3;
    const auto refilled = [](int32_t profile, std::u16string name, std::u16string volume) {
        DeviceOutcome d;
        d.profile = profile;
        d.name = name;
        d.destPath = u"E:\\" + name;
        d.volume = std::move(volume);
        return d;
    };
    RunReport report;
    // C ran alone (as the command line runs one named profile); B's volume is unknown.
    report.devices = {refilled(0, u"C", u"vol C"), refilled(1, u"B", u""),
                      refilled(0, u"A", u"vol A")};
    now.Devices(1).Options.freshRefills = 4;
    EXPECT_TRUE(RememberVolumes(report, now));
    ASSERT_EQ(now.Devices.size(), 3);
    EXPECT_EQ(now.Devices(1).Options.volume, u"vol A");
    EXPECT_EQ(now.Devices(1).Options.freshRefills, 4);
    EXPECT_EQ(now.Devices(2).Options.volume, u"");
    EXPECT_EQ(now.Devices(3).Options.volume, u"vol C");
    EXPECT_FALSE(RememberVolumes(report, now));
}

TEST_F(Run, CapacityIsClampedToTheFreeSpace) {
    drives.rewrite({{'C', 2}, {'L', 2}, {'E', 1, true, "25"}});
    for (const char* f : {"a.mp3", "b.mp3", "c.mp3"})
        library(f, 10);
    drives.temp().makeFolder("drive-E/Music");
    add(MakeProfile(u"Small", u"E:\\Music", u".mp3", 4096));
    EXPECT_EQ(start().devicesDone, 1);
    EXPECT_EQ(names('E', "Music").size(), 2u);
}

// A 2 TB card's capacity and the field's largest fill a device of 25 free bytes as any other:
// the byte budget neither wraps nor goes negative.
TEST_F(Run, TheLargestCapacitiesAreClampedToTheFreeSpace) {
    for (const char* f : {"a.mp3", "b.mp3", "c.mp3"})
        library(f, 10);
    for (const int32_t capacity : {2000000, 2147483647}) {
        SCOPED_TRACE(capacity);
        drives.rewrite({{'C', 2}, {'L', 2}, {'E', 1, true, "25"}});
        fs::remove_all(drives.root('E') / "Music");
        drives.temp().makeFolder("drive-E/Music");
        settings.Devices.clear();
        add(MakeProfile(u"Large", u"E:\\Music", u".mp3", capacity));
        EXPECT_EQ(CapacityBytes(capacity), int64_t{capacity} * 1048576);
        const RunReport report = start();
        EXPECT_EQ(report.devicesDone, 1);
        EXPECT_TRUE(report.failures.empty());
        EXPECT_EQ(names('E', "Music").size(), 2u);
    }
}

TEST_F(Run, AFileThatVanishesBeforeItsCopyIsReported) {
    library("a.mp3", 10);
    library("b.mp3", 10);
    drives.temp().makeFolder("drive-E/Music");
    struct Vanishing : test::ForwardingServices {
        using ForwardingServices::ForwardingServices;
        fs::path victim;
        Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string& dest,
                                     const CopyRules& rules) override {
            if (source == u"L:\\Music\\a.mp3")
                fs::remove(victim);
            return m_inner.CopyFileWith(source, dest, rules);
        }
    } services(drives.services());
    services.victim = drives.root('L') / "Music/a.mp3";
    add(MakeProfile(u"Stick", u"E:\\Music", u".mp3", 1));
    const RunReport report = start(services);
    EXPECT_EQ(report.devicesDone, 1);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].path, u"L:\\Music\\a.mp3");
    EXPECT_EQ(names('E', "Music"), Strings{"b.mp3"});
    EXPECT_EQ(display.MessL, u"1 Finished.");
}

TEST_F(Run, AnEmptyNameShowsAnEmptyMessageDuringItsTurn) {
    drives.temp().makeFolder("drive-E/Music");
    drives.temp().makeFolder("drive-L/Music");
    add(MakeProfile(u"", u"E:\\Music", u".mp3", 1));
    start();
    const Strings turn = {"disabled", "MessL=", "WorkL=Working...", "PercL=", "PercT="};
    EXPECT_EQ(Strings(display.events.begin(), display.events.begin() + 5), turn);
}

TEST_F(Run, ADeviceFolderSpelledInsideTheLibraryIsLeftAloneWhateverItsIdentitySays) {
    library("a.mp3", 10);
    library("Sub/s.mp3", 10);
    drives.temp().makeFolder("drive-L/Other");
    // Where each folder lies reads as somewhere else entirely, as a confused system may say.
    struct Elsewhere : test::ForwardingServices {
        using ForwardingServices::ForwardingServices;
        Result<std::vector<FolderId>> FolderAncestry(const std::u16string& path) override {
            if (path.starts_with(u"L:\\Music\\"))
                return std::vector<FolderId>{{1, 2}, {1, 1}};
            return m_inner.FolderAncestry(path);
        }
    } services(drives.services());
    add(MakeProfile(u"Inside", u"L:\\Music\\\\Sub\\", u".mp3", 1));
    // Its text passes through the library, its folder does not.
    add(MakeProfile(u"Beside", u"L:\\Music\\..\\Other", u".mp3", 1));
    const RunReport report = start(services);
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].name, u"Inside");
    EXPECT_EQ(report.skipped[0].reason, SkipReason::InsideLibrary);
    EXPECT_EQ(names('L', "Music/Sub"), Strings{"s.mp3"});
    EXPECT_EQ(report.devicesDone, 1);
    EXPECT_EQ(names('L', "Other"), (Strings{"a.mp3", "s.mp3"}));
}

TEST_F(Run, ADeviceInsideTheLibraryIsSkippedAndTheNextIsRefilled) {
    // The first device's folder is a library folder: it is left as it is, and the next device
    // gets the library as the walk found it.
    library("a.mp3", 10);
    library("Sub/s.mp3", 10);
    drives.temp().makeFolder("drive-E/Music");
    add(MakeProfile(u"Inside", u"L:\\Music\\Sub", u".mp3", 1));
    add(MakeProfile(u"Stick", u"E:\\Music", u".mp3", 1));
    const RunReport report = start();
    EXPECT_EQ(report.devicesDone, 1);
    EXPECT_TRUE(report.failures.empty());
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].name, u"Inside");
    EXPECT_EQ(report.skipped[0].reason, SkipReason::InsideLibrary);
    EXPECT_EQ(names('L', "Music/Sub"), Strings{"s.mp3"});
    EXPECT_EQ(names('E', "Music"), (Strings{"a.mp3", "s.mp3"}));
    EXPECT_EQ(run.LibFiles,
              (std::vector<std::u16string>{u"L:\\Music\\a.mp3", u"L:\\Music\\Sub\\s.mp3"}));
}

} // namespace
} // namespace tl
