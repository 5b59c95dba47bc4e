// Whole runs over the Win32 services, where Windows differs from POSIX: names match whatever
// their case, and copies keep the source's read-only attribute.
#include "Drives.h"
#include "EngineFixtures.h"
#include "Win32Files.h"
#include "engine/StartRun.h"
#include "services/Text.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class Win32Run : public ::testing::Test {
protected:
    test::Drives drives{{{'L', 2}, {'E', 1, true, "15"}}};
    SetParState settings;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;

    void SetUp() override { settings.Header.LibraryPath = u"L:\\Music"; }
    void library(const std::string& name) {
        drives.temp().writeFile("drive-L/Music/" + name, std::string(10, 'x'));
    }
    void device(std::u16string dest, int16_t kind) {
        settings.Devices.push_back(
            test::MakeProfile(u"Player", std::move(dest), u".mp3", 1, kind, 0));
        settings.Header.DeviceCount = static_cast<int16_t>(settings.Devices.size());
    }
    RunReport start() {
        RunContext context{settings, drives.services(), display, clock, run};
        return StartRun(context);
    }
    Strings names(char drive, const std::string& folder) const {
        return test::EntriesOf(drives.root(drive) / folder);
    }
};

TEST_F(Win32Run, DeviceFolderThatIsTheLibraryInAnotherCaseKeepsItsFiles) {
    library("a.mp3");
    library("b.mp3");
    // L:\MUSIC is L:\Music on Windows: its files are the selected ones and must not be deleted
    // before they are copied.
    device(u"L:\\MUSIC", 2);
    const RunReport report = start();
    EXPECT_EQ(report.devicesDone, 1);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(names('L', "Music"), (Strings{"a.mp3", "b.mp3"}));
}

TEST_F(Win32Run, ReadOnlyCopiesAreReplacedOnTheNextRun) {
    library("a.mp3");
    library("b.mp3");
    for (const char* name : {"a.mp3", "b.mp3"})
        fs::permissions(drives.root('L') / "Music" / name, fs::perms::owner_write,
                        fs::perm_options::remove);
    drives.temp().makeFolder("drive-E/Music");
    // E: has room for one file, so each run deletes the copy of the last one.
    device(u"E:\\Music", 1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A copy that is already there stays; library files changed since the first run make
        // the second one delete the read-only copy and copy afresh.
        if (round == 1)
            for (const char* name : {"a.mp3", "b.mp3"}) {
                const fs::path p = drives.root('L') / "Music" / name;
                fs::last_write_time(p, fs::last_write_time(p) + std::chrono::hours(1));
            }
        const RunReport report = start();
        EXPECT_EQ(report.devicesDone, 1);
        EXPECT_TRUE(report.failures.empty());
        const Strings copied = names('E', "Music");
        ASSERT_EQ(copied.size(), 1u);
        // The copy keeps the library file's read-only attribute, as Windows copies do.
        EXPECT_TRUE(test::HasReadOnlyAttribute(drives.root('E') / "Music" / copied[0]));
    }
}

} // namespace
} // namespace tl
