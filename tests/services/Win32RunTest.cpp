// Whole runs over the Win32 services, where Windows differs from POSIX: names match whatever
// their case, and copies keep the source's read-only attribute.
#include "Drives.h"
#include "EngineFixtures.h"
#include "Win32Files.h"
#include "base/Text.h"
#include "engine/StartRun.h"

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

TEST_F(Win32Run, DeviceFolderThatIsTheLibraryInAnotherCaseIsLeftAlone) {
    library("a.mp3");
    library("b.mp3");
    // L:\MUSIC is L:\Music on Windows: its files are the library's, the only copy of them.
    device(u"L:\\MUSIC", 2);
    const RunReport report = start();
    EXPECT_EQ(report.devicesDone, 0);
    EXPECT_TRUE(report.failures.empty());
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].reason, SkipReason::InsideLibrary);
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

struct TakenName {
    const char* name;
    const char* onDevice; // the name of the user's file that the listing does not show
    bool hidden;
};

void PrintTo(const TakenName& c, std::ostream* out) {
    *out << c.name;
}

class Win32TakenName : public Win32Run, public ::testing::WithParamInterface<TakenName> {};

TEST_P(Win32TakenName, AUsersFileThatTheListingDoesNotShowIsNeverReplaced) {
    const TakenName& c = GetParam();
    drives.rewrite({{'L', 2}, {'E', 1, true, "-"}});
    library("song.mp3");
    library("other.mp3");
    const fs::path mine =
        drives.temp().writeFile(std::string("drive-E/Music/") + c.onDevice, "the user's own file");
    if (c.hidden)
        test::AddHiddenAttribute(mine);
    device(u"E:\\Music", 1);

    const RunReport report = start();

    EXPECT_EQ(report.devicesDone, 1);
    EXPECT_EQ(test::ReadNative(mine), "the user's own file");
    EXPECT_EQ(test::HasHiddenAttribute(mine), c.hidden);
    EXPECT_EQ(test::ReadNative(drives.root('E') / "Music" / "other.mp3"), std::string(10, 'x'));
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].path, u"L:\\Music\\song.mp3");
    EXPECT_NE(Utf16ToUtf8(report.failures[0].reason).find("already on the device"),
              std::string::npos)
        << Utf16ToUtf8(report.failures[0].reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Win32TakenName,
    // The filter ".mp3" does not take SONG.MP3, but Windows names it as song.mp3.
    ::testing::Values(TakenName{"HiddenFile", "song.mp3", true},
                      TakenName{"NameInAnotherCase", "SONG.MP3", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tl
