// Start-up: the first run's defaults, a normal start, and a damaged settings file.
#include "Drives.h"
#include "ServicesWrapper.h"
#include "settings/MainC.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

using test::AppFolderServices;
using test::Drives;
using test::ReadNative;

struct RecordingWindows : StartupWindows {
    std::vector<std::string> shown;
    std::optional<LoadReport> damaged;
    void ShowMainWindow() override { shown.push_back("main"); }
    void ShowLibraryDialog() override { shown.push_back("library"); }
    void ReportDamagedSettings(const LoadReport& r) override { damaged = r; }
    void ReportSaveFailure(const Error&) override { shown.push_back("save failure"); }
};

class Startup : public ::testing::Test {
protected:
    Drives drives{{{'C', 2}}};
    SetParState state;
    RecordingWindows windows;
};

TEST_F(Startup, FirstRunSavesDefaultsAndShowsTheLibraryDialog) {
    drives.temp().makeFolder("drive-C/Apps/Tumbleload");
    AppFolderServices services(drives.services(), u"C:\\Apps\\Tumbleload");
    Main(state, services, windows);

    EXPECT_EQ(state.IniPath, u"C:\\Apps\\Tumbleload\\tumbleload.ini");
    EXPECT_EQ(windows.shown, std::vector<std::string>{"library"});
    EXPECT_EQ(state.EditMode, EditFirstRun);
    EXPECT_EQ(state.SelectedIndex, 1);
    EXPECT_EQ(state.Header.LibraryPath, u"C:\\Apps\\Tumbleload");
    ASSERT_EQ(state.Header.DeviceCount, 1);
    const DeviceProfile& p = state.Devices(1);
    EXPECT_EQ(p.Name, u"");
    EXPECT_EQ(p.DriveKind, 1);
    EXPECT_EQ(p.DestPath, u"C:\\Apps\\Tumbleload");
    EXPECT_EQ(p.DestSubPath, u"Apps\\Tumbleload");
    EXPECT_EQ(p.Extensions, u".mp3");
    EXPECT_EQ(p.CapacityMB, 128);
    EXPECT_EQ(p.ReSearch, 1);
    // Written before the user changed anything: the next start is a normal one.
    const std::string bytes = ReadNative(drives.root('C') / "Apps/Tumbleload/tumbleload.ini");
    EXPECT_EQ(bytes.size(), 12u + 18 + 16 + 18 + 15 + 4);

    SetParState next;
    RecordingWindows nextWindows;
    Main(next, services, nextWindows);
    EXPECT_EQ(nextWindows.shown, std::vector<std::string>{"main"});
    EXPECT_EQ(next.EditMode, EditNormal);
    EXPECT_EQ(next.SelectedIndex, 0);
    EXPECT_EQ(next.Devices, state.Devices);
    EXPECT_FALSE(nextWindows.damaged.has_value());
}

TEST_F(Startup, DriveRootGivesDoubleBackslashAndEmptySubPath) {
    AppFolderServices services(drives.services(), u"C:\\");
    Main(state, services, windows);
    EXPECT_EQ(state.IniPath, u"C:\\\\tumbleload.ini");
    EXPECT_EQ(state.Devices(1).DestSubPath, u"");
    EXPECT_FALSE(ReadNative(drives.root('C') / "tumbleload.ini").empty());
}

TEST_F(Startup, AnEmptySettingsFileCountsAsPresentAndIsNeverOverwritten) {
    drives.temp().writeFile("drive-C/tumbleload.ini", "");
    AppFolderServices services(drives.services(), u"C:\\");
    Main(state, services, windows);
    EXPECT_EQ(windows.shown, std::vector<std::string>{"main"});
    EXPECT_EQ(state.EditMode, EditNormal);
    ASSERT_TRUE(windows.damaged.has_value());
    EXPECT_EQ(windows.damaged->damagedCopy, u"C:\\\\tumbleload.ini.damaged");
    EXPECT_TRUE(std::filesystem::exists(drives.root('C') / "tumbleload.ini.damaged"));
    EXPECT_EQ(std::filesystem::file_size(drives.root('C') / "tumbleload.ini"), 0u);
    EXPECT_EQ(state.Header.DeviceCount, 1);
    EXPECT_EQ(state.Devices(1), DefaultProfile(u"C:\\"));
}

} // namespace
} // namespace tl
