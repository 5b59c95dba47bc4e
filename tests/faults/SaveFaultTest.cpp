// Saves of the settings file that fail halfway: no space, a file size limit, and a process that
// is killed in the middle of the write or between the write and the rename. The old file must
// stay whole and load.
#include "Drives.h"
#include "EngineFixtures.h"
#include "FaultyServices.h"
#include "FileSizeLimit.h"
#include "ForwardingServices.h"
#include "Tmpfs.h"
#include "base/Text.h"
#include "settings/Func.h"
#include "settings/MainC.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Set in a child process that is to die between writing the new file and renaming it.
bool killAtFlush = false;
} // namespace

// Stands in for the C library's fsync in this test program (a definition in the program takes
// precedence for the core linked into it): the save flushes the new file just before it renames
// it over the old one, so a kill here falls exactly between the two.
extern "C" int fsync(int fd) {
    if (killAtFlush)
        ::raise(SIGKILL);
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::Operation;

DeviceProfile Profile(std::u16string name, std::u16string dest) {
    return test::MakeProfile(std::move(name), std::move(dest), u".mp3;.wma", 256);
}

class SaveFaults : public ::testing::Test {
public:
    test::Drives drives{{{'C', 2}}};
    std::optional<test::Tmpfs> disk; // declared after drives: unmounted before removal
    test::FaultyServices faulty{drives.services()};
    SetParState old, next;
    std::string oldBytes;

    fs::path ini() const { return drives.root('C') / "tumbleload.ini"; }

    // Saves the old settings, the file that a failed save must leave as it is, and prepares
    // longer new ones.
    void saveOld() {
        old.IniPath = u"C:\\tumbleload.ini";
        old.Header.LibraryPath = u"D:\\Music";
        old.Devices.push_back(Profile(u"音楽", u"E:\\Music"));
        old.Header.DeviceCount = 1;
        ASSERT_TRUE(SaveSettings(old, drives.services()).ok());
        oldBytes = test::ReadNative(ini());
        next = old;
        next.Header.LibraryPath = u"D:\\新しいライブラリ";
        for (const char16_t* dest : {u"F:\\Player", u"G:\\Card\\Music", u"H:\\Car"})
            next.Devices.push_back(Profile(u"もう一つ", dest));
        next.Header.DeviceCount = 4;
    }

    std::vector<std::string> temporaries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(drives.root('C')))
            if (e.path().filename().string().starts_with(".tumbleload-"))
                names.push_back(e.path().filename().string());
        return names;
    }

    void expectOldFileWholeAndLoading() {
        EXPECT_EQ(test::ReadNative(ini()), oldBytes);
        SetParState loaded;
        loaded.IniPath = old.IniPath;
        const LoadReport report = LoadSettings(loaded, drives.services());
        EXPECT_FALSE(report.damaged);
        EXPECT_EQ(loaded.Header.LibraryPath, old.Header.LibraryPath);
        EXPECT_EQ(loaded.Devices, old.Devices);
    }

    void expectNextSavesAndLoads() {
        ASSERT_TRUE(SaveSettings(next, drives.services()).ok());
        SetParState loaded;
        loaded.IniPath = next.IniPath;
        EXPECT_FALSE(LoadSettings(loaded, drives.services()).damaged);
        EXPECT_EQ(loaded.Devices, next.Devices);
    }
};

struct FailingSave {
    const char* name;
    bool onTmpfs;
    // Sets the fault up and saves `next` with it; the fault is lifted when this returns.
    Status (*save)(SaveFaults&);
    const char* reason;
};

const FailingSave failingSaves[] = {
    {"NoSpaceOnTmpfs", true,
     [](SaveFaults& t) {
         struct statvfs vfs;
         if (::statvfs(t.drives.root('C').c_str(), &vfs) != 0)
             return Status(Error{std::error_code(errno, std::generic_category()), u"statvfs"});
         const fs::path filler = t.drives.root('C') / "filler.bin";
         t.drives.temp().writeFile(
             "drive-C/filler.bin",
             std::string(static_cast<size_t>(vfs.f_bavail) * vfs.f_frsize, 'x'));
         Status saved = SaveSettings(t.next, t.drives.services());
         fs::remove(filler);
         return saved;
     },
     "No space left on device"},
    {"NoSpaceFromTheWrapper", false,
     [](SaveFaults& t) {
         t.faulty.failFrom(Operation::WriteFile, 1, std::errc::no_space_on_device);
         return SaveSettings(t.next, t.faulty);
     },
     "No space left on device"},
    {"FileSizeLimitHalfway", false,
     [](SaveFaults& t) {
         test::FileSizeLimit limit(40); // the new file is far longer
         return SaveSettings(t.next, t.drives.services());
     },
     "File too large"},
};

void PrintTo(const FailingSave& c, std::ostream* out) {
    *out << c.name;
}

class FailedSave : public SaveFaults, public ::testing::WithParamInterface<FailingSave> {};

TEST_P(FailedSave, ReportsThePathAndLeavesTheOldFileWhole) {
    const FailingSave& c = GetParam();
    if (c.onTmpfs) {
        disk.emplace(drives.root('C'), 16 * 1024);
        if (!disk->mounted())
            GTEST_SKIP() << disk->why();
    }
    saveOld();
    const Status saved = c.save(*this);
    ASSERT_FALSE(saved.ok());
    const std::string message = Utf16ToUtf8(saved.error().message);
    EXPECT_NE(message.find("C:\\tumbleload.ini"), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    expectOldFileWholeAndLoading();
    EXPECT_TRUE(temporaries().empty());
    expectNextSavesAndLoads();
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedSave, ::testing::ValuesIn(failingSaves),
                         [](const auto& info) { return std::string(info.param.name); });

struct Kill {
    const char* name;
    int signal;
};

void PrintTo(const Kill& c, std::ostream* out) {
    *out << c.name;
}

class KilledSave : public SaveFaults, public ::testing::WithParamInterface<Kill> {};

TEST_P(KilledSave, LeavesTheOldFileWholeAndLoading) {
    saveOld();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (GetParam().signal == SIGXFSZ) {
            // Past 40 bytes the kernel ends the process in the middle of the write.
            struct rlimit limit;
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 40;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        } else {
            killAtFlush = true;
        }
        SaveSettings(next, drives.services());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not interrupted";
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);

    expectOldFileWholeAndLoading();
    // The dead process's new file stays beside, hidden: no listing shows it and no load reads it.
    const auto left = temporaries();
    ASSERT_EQ(left.size(), 1u);
    auto listed = drives.services().ListFolder(u"C:\\", true);
    ASSERT_TRUE(listed.ok());
    for (const std::u16string& name : listed.value())
        EXPECT_FALSE(Utf16ToUtf8(name).starts_with(".tumbleload-"));
    expectNextSavesAndLoads();

    // The next start clears what the dead save left, and only that.
    const std::string saved = test::ReadNative(ini());
    struct Windows : StartupWindows {
        void ShowMainWindow() override {}
        void ShowLibraryDialog() override {}
        void ShowDeviceDialog() override {}
        void ReportDamagedSettings(const LoadReport&) override {}
        void ReportSaveFailure(const Error&) override {}
        void KeepInstanceLock(std::unique_ptr<InstanceLock>) override {}
        void ReportNoInstanceLock(const Error&) override {}
        void WakeRunningInstance() override {}
    } windows;
    test::AppFolderServices program(drives.services(), u"C:\\");
    SetParState restarted;
    Main(restarted, program, windows);
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(test::ReadNative(ini()), saved);
    EXPECT_EQ(restarted.Devices, next.Devices);
}

INSTANTIATE_TEST_SUITE_P(Faults, KilledSave,
                         ::testing::Values(Kill{"HalfwayThroughTheWrite", SIGXFSZ},
                                           Kill{"BetweenWriteAndRename", SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tl
