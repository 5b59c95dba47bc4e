// Settings files that exist but cannot be read: no permission, or too large to be settings.
// Start-up keeps them as they are and marks them as not to be replaced without a yes.
#include "Drives.h"
#include "ForwardingServices.h"
#include "services/Services.h"
#include "settings/MainC.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::AppFolderServices;
using test::Drives;

struct Windows : StartupWindows {
    std::vector<std::string> shown;
    std::optional<LoadReport> report;
    void ShowMainWindow() override { shown.push_back("main"); }
    void ShowLibraryDialog() override { shown.push_back("library"); }
    void ShowDeviceDialog() override { shown.push_back("device"); }
    void ReportDamagedSettings(const LoadReport& r) override { report = r; }
    void ReportSaveFailure(const Error&) override { shown.push_back("save failure"); }
    void KeepInstanceLock(std::unique_ptr<InstanceLock>) override {}
    void ReportNoInstanceLock(const Error&) override {}
    void WakeRunningInstance() override { shown.push_back("wake"); }
};

struct Case {
    const char* name;
    void (*make)(const fs::path& ini);
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class UnreadableSettings : public ::testing::TestWithParam<Case> {};

// Root reads files whatever their modes say. As root, the case runs as an ordinary user (nobody's
// ids) who owns the settings folder and its file, and is root again when it ends.
class AsOrdinaryUser {
public:
    explicit AsOrdinaryUser(const fs::path& folder) {
        if (::geteuid() != 0)
            return;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (::lchown(entry.path().c_str(), ordinary, ordinary) != 0)
                return;
        if (::chown(folder.c_str(), ordinary, ordinary) != 0 || ::setegid(ordinary) != 0)
            return;
        if (::seteuid(ordinary) != 0) {
            (void)::setegid(0);
            return;
        }
        m_changed = true;
    }
    ~AsOrdinaryUser() {
        if (m_changed && (::seteuid(0) != 0 || ::setegid(0) != 0))
            std::abort(); // the rest of the tests would run as the wrong user
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    static constexpr uid_t ordinary = 65534;
    bool m_changed = false;
};

TEST_P(UnreadableSettings, AreKeptAndMarkedAsNotToBeReplaced) {
    Drives drives{{{'C', 2}}};
    AppFolderServices services(drives.services(), u"C:\\");
    const fs::path ini = drives.root('C') / "tumbleload.ini";
    drives.temp().writeFile("drive-C/tumbleload.ini", "settings the program cannot read");
    GetParam().make(ini);
    AsOrdinaryUser ordinary(drives.root('C'));
    if (std::ifstream(ini).is_open() && fs::file_size(ini) < 1024)
        GTEST_SKIP() << "this user reads files without read permission";
    const auto mode = fs::status(ini).permissions();
    const auto size = fs::file_size(ini);

    SetParState state;
    Windows windows;
    Main(state, services, windows);

    ASSERT_TRUE(windows.report.has_value());
    EXPECT_TRUE(windows.report->readError.has_value());
    EXPECT_TRUE(windows.report->fileUnsafeToReplace());
    // Nothing could be confirmed from it, so the first-run dialogs ask for everything.
    EXPECT_EQ(windows.shown, std::vector<std::string>{"library"});
    EXPECT_EQ(state.EditMode, EditFirstRun);
    EXPECT_EQ(state.Header.LibraryPath, u"");
    // The file is as it was, and nothing was written beside it.
    EXPECT_EQ(fs::status(ini).permissions(), mode);
    EXPECT_EQ(fs::file_size(ini), size);
    EXPECT_FALSE(fs::exists(drives.root('C') / "tumbleload.ini.damaged"));
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
    if (size < 1024) {
        EXPECT_EQ(test::ReadNative(ini), "settings the program cannot read");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnreadableSettings,
    ::testing::Values(
        Case{"NoReadPermission", [](const fs::path& ini) { ::chmod(ini.c_str(), 0200); }},
        // Sparse: far larger than any settings file, at no cost in disk space.
        Case{"TooLarge",
             [](const fs::path& ini) { fs::resize_file(ini, std::uintmax_t(300) << 20); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tl
