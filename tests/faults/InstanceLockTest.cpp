// The settings file's lock against real processes: a second program is refused while the first
// runs, and a program killed with SIGKILL leaves no hold that blocks the next start.
#include "Drives.h"
#include "ForwardingServices.h"
#include "services/Services.h"
#include "settings/MainC.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tl {
namespace {

using test::AppFolderServices;
using test::Drives;

struct Windows : StartupWindows {
    std::vector<std::string> shown;
    std::unique_ptr<InstanceLock> lock;
    void ShowMainWindow() override { shown.push_back("main"); }
    void ShowLibraryDialog() override { shown.push_back("library"); }
    void ShowDeviceDialog() override { shown.push_back("device"); }
    void ReportDamagedSettings(const LoadReport&) override { shown.push_back("damaged"); }
    void ReportSaveFailure(const Error&) override { shown.push_back("save failure"); }
    void KeepInstanceLock(std::unique_ptr<InstanceLock> l) override { lock = std::move(l); }
    void ReportNoInstanceLock(const Error&) override { shown.push_back("no lock"); }
    void WakeRunningInstance() override { shown.push_back("wake"); }
};

TEST(InstanceLock, AKilledProgramLeavesNoHoldBehind) {
    Drives drives{{{'C', 2}}};
    AppFolderServices services(drives.services(), u"C:\\");
    const std::filesystem::path ini = drives.root('C') / "tumbleload.ini";

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first program: starts, holds the lock, and waits to be killed.
        ::close(ready[0]);
        SetParState state;
        Windows windows;
        Main(state, services, windows);
        const char held = windows.lock ? 'y' : 'n';
        if (::write(ready[1], &held, 1) != 1)
            ::_exit(2);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(held, 'y');
    const std::string firstRunFile = test::ReadNative(ini);

    // A second start while the first runs: it only asks the first to come to the front, and
    // neither loads nor writes the settings.
    {
        SetParState state;
        Windows second;
        Main(state, services, second);
        EXPECT_EQ(second.shown, std::vector<std::string>{"wake"});
        EXPECT_EQ(second.lock, nullptr);
        EXPECT_EQ(test::ReadNative(ini), firstRunFile);
    }

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    // The lock file is still there, but it holds nothing: the next start goes ahead, and as the
    // first program was killed in its first run, it leads through the first run again.
    EXPECT_TRUE(std::filesystem::exists(drives.root('C') / "tumbleload.ini.lock"));
    SetParState state;
    Windows next;
    Main(state, services, next);
    EXPECT_EQ(next.shown, std::vector<std::string>{"library"});
    EXPECT_NE(next.lock, nullptr);
    EXPECT_EQ(test::ReadNative(ini), firstRunFile);
}

} // namespace
} // namespace tl
