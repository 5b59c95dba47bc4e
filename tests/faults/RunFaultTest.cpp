// Runs over real folders in which things go wrong: a device that vanishes or fills up during the
// copy phase, a library folder that cannot be read, a file that vanishes after the scan, a device
// that refuses changes. Every run must end, report what failed, leave no partial file, delete
// only matching device files, and leave the library and the settings file as they were.
#include "Drives.h"
#include "EngineFixtures.h"
#include "FaultyServices.h"
#include "FileSizeLimit.h"
#include "Tmpfs.h"
#include "base/Text.h"
#include "engine/StartRun.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <sys/statvfs.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::Operation;
using Tree = std::map<std::string, std::string>; // relative path: content

// Every file below `root`, hidden ones included.
Tree TreeOf(const fs::path& root) {
    Tree tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            tree[it->path().lexically_relative(root).generic_string()] = test::ReadNative(*it);
    return tree;
}

bool IsWritable(const fs::path& file) {
    return (fs::status(file).permissions() & fs::perms::owner_write) != fs::perms::none;
}

class RunFaults : public ::testing::Test {
public:
    test::Drives drives{{{'C', 2}, {'L', 2}, {'E', 1}}};
    std::optional<test::Tmpfs> deviceDisk; // declared after drives: unmounted before removal
    test::FaultyServices services{drives.services()};
    SetParState settings;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;

    Tree libraryBefore, deviceBefore;
    std::string iniBefore;

    fs::path library() const { return drives.root('L') / "Music"; }
    fs::path device() const { return drives.root('E') / "Music"; }

    // Puts the device on a tmpfs of `bytes`; false (and the test should skip) where this
    // machine does not allow it.
    bool deviceOnTmpfs(size_t bytes) {
        deviceDisk.emplace(drives.root('E'), bytes);
        return deviceDisk->mounted();
    }

    // Six matching library files of different sizes in three folders, one that does not match;
    // a device folder with two matching files (one read-only), one that does not match and a
    // subfolder; and a settings file.
    void populate() {
        const auto file = [&](char drive, const std::string& relative, size_t size, char fill) {
            drives.temp().writeFile(std::string("drive-") + drive + "/" + relative,
                                    std::string(size, fill));
        };
        file('L', "Music/a.mp3", 12000, 'a');
        file('L', "Music/b.mp3", 14000, 'b');
        file('L', "Music/c.mp3", 16000, 'c');
        file('L', "Music/Sub/d.mp3", 18000, 'd');
        file('L', "Music/Sub/e.mp3", 30000, 'e');
        file('L', "Music/Locked/f.mp3", 22000, 'f');
        file('L', "Music/cover.jpg", 100, 'j');
        file('E', "Music/old1.mp3", 5000, '1');
        file('E', "Music/old2.mp3", 5000, '2');
        file('E', "Music/notes.txt", 10, 'n');
        file('E', "Music/Sub/deep.mp3", 10, 's');
        fs::permissions(device() / "old2.mp3", fs::perms::owner_write, fs::perm_options::remove);
        file('C', "tumbleload.ini", 62, 'i');

        settings.Header.LibraryPath = u"L:\\Music";
        settings.Devices.push_back(test::MakeProfile(u"Stick", u"E:\\Music", u".mp3", 1, 1, 0));
        settings.Header.DeviceCount = 1;

        libraryBefore = TreeOf(library());
        deviceBefore = TreeOf(device());
        iniBefore = test::ReadNative(drives.root('C') / "tumbleload.ini");
    }

    RunReport start() {
        RunContext context{settings, services, display, clock, run};
        return StartRun(context);
    }

    // The checks that hold after every fault. `deviceNow` is where the device folder's files
    // are after the run (nothing when the fault took them away).
    void expectSettled(const RunReport& report, std::optional<fs::path> deviceNow) {
        EXPECT_EQ(report.devicesDone, 1);
        EXPECT_EQ(display.events.back(), "enabled");
        for (const RunFailure& f : report.failures) {
            EXPECT_FALSE(f.path.empty());
            EXPECT_FALSE(f.reason.empty()) << Utf16ToUtf8(f.path);
        }
        EXPECT_EQ(TreeOf(library()), libraryBefore);
        EXPECT_EQ(test::ReadNative(drives.root('C') / "tumbleload.ini"), iniBefore);

        for (const auto& [path, content] : TreeOf(drives.root('E')))
            EXPECT_EQ(fs::path(path).filename().string().rfind(".tumbleload-", 0),
                      std::string::npos)
                << "temporary file left: " << path;
        if (!deviceNow)
            return;
        const Tree after = TreeOf(*deviceNow);
        std::map<std::string, std::string> libraryByName;
        for (const auto& [path, content] : libraryBefore)
            libraryByName[fs::path(path).filename().string()] = content;
        for (const auto& [path, content] : deviceBefore) {
            const bool matching = path.find('/') == std::string::npos && path.ends_with(".mp3");
            if (!matching) {
                EXPECT_EQ(after.count(path), 1u) << "deleted: " << path;
                EXPECT_EQ(after.count(path) ? after.at(path) : "", content) << path;
            }
        }
        for (const auto& [path, content] : after) {
            if (path.find('/') != std::string::npos || !path.ends_with(".mp3"))
                continue;
            const bool old = deviceBefore.count(path) && deviceBefore.at(path) == content;
            const bool copied = libraryByName.count(path) && libraryByName.at(path) == content;
            EXPECT_TRUE(old || copied) << "partial or foreign file on the device: " << path;
        }
    }

    // Every failure names a library file and gives `reason`; as many as `count`.
    void expectCopyFailures(const RunReport& report, size_t count, const std::string& reason) {
        EXPECT_EQ(report.failures.size(), count);
        for (const RunFailure& f : report.failures) {
            EXPECT_TRUE(f.path.starts_with(u"L:\\Music\\")) << Utf16ToUtf8(f.path);
            EXPECT_NE(Utf16ToUtf8(f.reason).find(reason), std::string::npos)
                << Utf16ToUtf8(f.reason);
        }
    }

    std::set<std::string> deviceNames() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(device()))
            names.insert(e.path().filename().string());
        return names;
    }
};

struct CopyPhaseFault {
    const char* name;
    bool onTmpfs;
    // Sets up the fault; it strikes after the second of the six copies.
    void (*arrange)(RunFaults&);
    const char* reason;
    const char* deviceAfter; // where the device folder's files are then, or nullptr
    // The device folder is gone: the failed third copy ends the device's copies with one line.
    bool removed = false;
};

const CopyPhaseFault copyPhaseFaults[] = {
    {"DeviceFolderRemoved", false,
     [](RunFaults& t) {
         t.services.after(Operation::CopyFile, 2, [&t] { fs::remove_all(t.device()); });
     },
     "No such file or directory", nullptr, true},
    {"DeviceFolderRenamed", false,
     [](RunFaults& t) {
         t.services.after(Operation::CopyFile, 2,
                          [&t] { fs::rename(t.device(), t.drives.root('E') / "Moved"); });
     },
     "No such file or directory", "Moved", true},
    {"DeviceFolderReplacedByAFile", false,
     [](RunFaults& t) {
         t.services.after(Operation::CopyFile, 2, [&t] {
             fs::rename(t.device(), t.drives.root('E') / "Moved");
             t.drives.temp().writeFile("drive-E/Music", "not a folder");
         });
     },
     "Not a directory", "Moved"},
    {"DriveRootRemoved", false,
     [](RunFaults& t) {
         t.services.after(Operation::CopyFile, 2, [&t] { fs::remove_all(t.drives.root('E')); });
     },
     "No such file or directory", nullptr, true},
    {"DeviceFullFromTheThirdCopy", false,
     [](RunFaults& t) {
         t.services.failFrom(Operation::CopyFile, 3, std::errc::no_space_on_device);
     },
     "No space left on device", "Music"},
    {"TmpfsFilledByAnotherProgram", true,
     [](RunFaults& t) {
         // Another program takes all but 8 KiB after the second copy; every later file is
         // larger than that, so the next copy runs out of space halfway.
         t.services.after(Operation::CopyFile, 2, [&t] {
             struct statvfs vfs;
             ASSERT_EQ(::statvfs(t.drives.root('E').c_str(), &vfs), 0);
             const size_t free = static_cast<size_t>(vfs.f_bavail) * vfs.f_frsize;
             ASSERT_GT(free, 8192u);
             t.drives.temp().writeFile("drive-E/filler.bin", std::string(free - 8192, 'x'));
         });
     },
     "No space left on device", "Music"},
};

void PrintTo(const CopyPhaseFault& c, std::ostream* out) {
    *out << c.name;
}

class CopyPhase : public RunFaults, public ::testing::WithParamInterface<CopyPhaseFault> {};

TEST_P(CopyPhase, EndsTheRunWithTheRestReportedAndNoPartialFile) {
    const CopyPhaseFault& c = GetParam();
    if (c.onTmpfs && !deviceOnTmpfs(512 * 1024))
        GTEST_SKIP() << deviceDisk->why();
    populate();
    c.arrange(*this);
    const RunReport report = start();
    if (c.removed) {
        EXPECT_EQ(services.calls(Operation::CopyFile), 3);
        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_EQ(report.failures[0].path, u"E:\\Music");
        EXPECT_EQ(report.failures[0].reason, u"the device was removed after 2 of 6 files");
    } else {
        EXPECT_EQ(services.calls(Operation::CopyFile), 6);
        expectCopyFailures(report, 4, c.reason);
    }
    expectSettled(report, c.deviceAfter ? std::optional<fs::path>(drives.root('E') / c.deviceAfter)
                                        : std::nullopt);
    if (c.deviceAfter) {
        // The two copies before the fault are whole, the matching old files are gone.
        std::set<std::string> mp3;
        for (const auto& [path, content] : TreeOf(drives.root('E') / c.deviceAfter))
            if (path.ends_with(".mp3") && path.find('/') == std::string::npos)
                mp3.insert(path);
        EXPECT_EQ(mp3.size(), 2u);
        EXPECT_EQ(mp3.count("old1.mp3") + mp3.count("old2.mp3"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, CopyPhase, ::testing::ValuesIn(copyPhaseFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunFaults, FileLargerThanTheDeviceAllowsStopsHalfwayAndIsReported) {
    // As FAT32 refuses files of 4 GiB: the size limit stops the 30,000-byte file after 25,000.
    populate();
    const RunReport report = [&] {
        test::FileSizeLimit limit(25000);
        return start();
    }();

    expectCopyFailures(report, 1, "File too large");
    EXPECT_EQ(report.failures.at(0).path, u"L:\\Music\\Sub\\e.mp3");
    expectSettled(report, device());
    EXPECT_EQ(deviceNames(), (std::set<std::string>{"Sub", "a.mp3", "b.mp3", "c.mp3", "d.mp3",
                                                    "f.mp3", "notes.txt"}));
}

TEST_F(RunFaults, LibraryFolderThatCannotBeReadIsReportedAndTheRestCopied) {
    populate();
    services.failFrom(Operation::ListFolder, 1, std::errc::permission_denied, u"L:\\Music\\Locked");
    const RunReport report = start();
    ASSERT_FALSE(report.failures.empty());
    for (const RunFailure& f : report.failures) {
        EXPECT_EQ(f.path, u"L:\\Music\\Locked");
        EXPECT_NE(Utf16ToUtf8(f.reason).find("Permission denied"), std::string::npos);
    }
    expectSettled(report, device());
    EXPECT_EQ(deviceNames(), (std::set<std::string>{"Sub", "a.mp3", "b.mp3", "c.mp3", "d.mp3",
                                                    "e.mp3", "notes.txt"}));
}

TEST_F(RunFaults, LibraryFolderThatVanishesAfterTheWalkIsReported) {
    populate();
    const fs::path moved = drives.root('L') / "Sub moved away";
    // The walk lists Sub first; before the file scan lists it, another program moves it.
    services.before(
        Operation::ListFolder, 2, [&] { fs::rename(library() / "Sub", moved); }, u"L:\\Music\\Sub");
    const RunReport report = start();
    fs::rename(moved, library() / "Sub");
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].path, u"L:\\Music\\Sub");
    EXPECT_NE(Utf16ToUtf8(report.failures[0].reason).find("No such file or directory"),
              std::string::npos);
    expectSettled(report, device());
    EXPECT_EQ(deviceNames(),
              (std::set<std::string>{"Sub", "a.mp3", "b.mp3", "c.mp3", "f.mp3", "notes.txt"}));
}

struct VanishingFile {
    const char* name;
    Operation before; // the file goes just before this call for it
};

void PrintTo(const VanishingFile& c, std::ostream* out) {
    *out << c.name;
}

class VanishingLibraryFile : public RunFaults,
                             public ::testing::WithParamInterface<VanishingFile> {};

TEST_P(VanishingLibraryFile, IsReportedAndTheOthersCopied) {
    populate();
    const fs::path victim = library() / "c.mp3";
    services.before(
        GetParam().before, 1, [&] { fs::remove(victim); }, u"L:\\Music\\c.mp3");
    const RunReport report = start();
    drives.temp().writeFile("drive-L/Music/c.mp3", libraryBefore.at("c.mp3"));
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].path, u"L:\\Music\\c.mp3");
    EXPECT_NE(Utf16ToUtf8(report.failures[0].reason).find("No such file or directory"),
              std::string::npos);
    expectSettled(report, device());
    EXPECT_EQ(deviceNames(), (std::set<std::string>{"Sub", "a.mp3", "b.mp3", "d.mp3", "e.mp3",
                                                    "f.mp3", "notes.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Faults, VanishingLibraryFile,
                         ::testing::Values(VanishingFile{"BeforeItIsMeasured",
                                                         Operation::FileLength},
                                           VanishingFile{"BeforeItIsCopied", Operation::CopyFile}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusingDevice {
    const char* name;
    bool onTmpfs; // a real read-only file system; else the folder refuses through the wrapper
    const char* reason;
};

void PrintTo(const RefusingDevice& c, std::ostream* out) {
    *out << c.name;
}

class ReadOnlyDevice : public RunFaults, public ::testing::WithParamInterface<RefusingDevice> {};

TEST_P(ReadOnlyDevice, KeepsEveryFileAsItWasAndReportsEachOne) {
    const RefusingDevice& c = GetParam();
    if (c.onTmpfs && !deviceOnTmpfs(512 * 1024))
        GTEST_SKIP() << deviceDisk->why();
    populate();
    if (c.onTmpfs) {
        ASSERT_TRUE(deviceDisk->makeReadOnly());
    } else {
        // As a folder without write permission on POSIX: the files' own bits can still be
        // changed, but nothing in the folder can be removed or created.
        services.failFrom(Operation::DeleteFile, 1, std::errc::permission_denied, u"E:\\Music");
        services.failFrom(Operation::CopyFile, 1, std::errc::permission_denied, u"E:\\Music");
    }
    const RunReport report = start();
    // Two matching device files that stay, six copies that fail.
    EXPECT_EQ(report.failures.size(), 8u);
    for (const RunFailure& f : report.failures)
        EXPECT_NE(Utf16ToUtf8(f.reason).find(c.reason), std::string::npos) << Utf16ToUtf8(f.reason);
    expectSettled(report, device());
    EXPECT_EQ(TreeOf(device()), deviceBefore);
    EXPECT_FALSE(IsWritable(device() / "old2.mp3")) << "the read-only file lost its bit";
    EXPECT_TRUE(IsWritable(device() / "old1.mp3"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReadOnlyDevice,
    ::testing::Values(RefusingDevice{"ReadOnlyFileSystem", true, "Read-only file system"},
                      RefusingDevice{"FolderRefusesChanges", false, "Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tl
