// Real device file systems: exFAT on a loop device through exfat-fuse (and FAT where the kernel
// mounts it), found through the system's mount table with the letters file in a temporary
// program folder. Skipped, with the reason, where the machine refuses loop devices or mounts.
#include "EngineFixtures.h"
#include "LoopVolume.h"
#include "TempDir.h"
#include "base/Text.h"
#include "engine/StartRun.h"
#include "services/posix/LettersFile.h"
#include "services/posix/PosixServices.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class DeviceFileSystem : public ::testing::Test {
protected:
    test::TempDir temp;
    fs::path app = temp.makeFolder("app");

    std::unique_ptr<Services> start() {
        PosixServicesOptions options;
        options.appFolder = app.string();
        // Kept beside the program, where the cases read it, rather than in the user's folder.
        options.lettersFile = (app / posix::lettersFileName).string();
        auto created = CreatePosixServices(options);
        EXPECT_TRUE(created);
        return created ? std::move(created.value()) : nullptr;
    }
    // The drive letter of the volume mounted at `mountPoint`, or '\0'.
    static char letterOf(Services& s, const fs::path& mountPoint) {
        const auto root = s.FromNativePath(mountPoint.string());
        return root && root->size() == 3 && root->substr(1) == u":\\"
                   ? static_cast<char>((*root)[0])
                   : '\0';
    }
};

#define MOUNT_OR_SKIP(volume)                                                                      \
    do {                                                                                           \
        if (auto refused = (volume).mount())                                                       \
            GTEST_SKIP() << *refused;                                                              \
    } while (0)

TEST_F(DeviceFileSystem, ExfatVolumeGetsALetterKeyedByItsUuidAndItsOwnFreeSpace) {
    test::LoopVolume volume("exfat", 64);
    MOUNT_OR_SKIP(volume);
    auto s = start();
    const char letter = letterOf(*s, volume.mountPoint());
    ASSERT_GE(letter, 'D') << "no letter for " << volume.mountPoint();
    EXPECT_TRUE(s->DriveExists(letter));
    EXPECT_TRUE(s->IsReady(letter));
    EXPECT_EQ(s->DriveType(letter), 2); // a loop device is neither removable nor on USB

    struct statvfs own;
    ASSERT_EQ(::statvfs(volume.mountPoint().c_str(), &own), 0);
    const auto free = s->FreeSpace(letter);
    ASSERT_TRUE(free);
    EXPECT_EQ(free.value(),
              static_cast<int64_t>(own.f_bavail) * static_cast<int64_t>(own.f_frsize));
    EXPECT_GT(free.value(), 48 << 20);
    EXPECT_LE(free.value(), 64 << 20);
    EXPECT_NE(free.value(), s->FreeSpace('C').valueOr(-1));

    const std::string uuid = volume.uuid();
    ASSERT_FALSE(uuid.empty());
    const std::string letters = test::ReadNative(app / "tumbleload-letters.txt");
    EXPECT_NE(letters.find(std::string("\n") + letter + " "), std::string::npos) << letters;
    EXPECT_NE(letters.find(" uuid " + uuid + "\n"), std::string::npos) << letters;
}

class ExfatRun : public DeviceFileSystem {
protected:
    SetParState settings;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;

    RunReport runOver(Services& s, char letter) {
        settings.Header.LibraryPath = *s.FromNativePath((temp.path() / "library").string());
        settings.Devices.clear();
        settings.Devices.push_back(
            test::MakeProfile(u"Card", std::u16string{static_cast<char16_t>(letter)} + u":\\Music",
                              u".mp3", 100, 2, 0));
        settings.Header.DeviceCount = 1;
        RunContext context{settings, s, display, clock, run};
        return StartRun(context);
    }
};

// The raw error for such names is "No such file or directory"; the reason must say what is
// wrong, and the other files still land.
TEST_F(ExfatRun, NamesTheFileSystemRefusesFailWithTheReasonAndTheRunGoesOn) {
    test::LoopVolume volume("exfat", 64);
    MOUNT_OR_SKIP(volume);
    fs::create_directory(volume.mountPoint() / "Music");
    const Strings refused = {"a?.mp3", "b*.mp3", "c:.mp3", "d\".mp3",
                             "e<.mp3", "f>.mp3", "g|.mp3", "h\x01.mp3"};
    for (const std::string& name : refused)
        temp.writeFile("library/" + name, name);
    temp.writeFile("library/ok.mp3", "fine");
    auto s = start();
    const char letter = letterOf(*s, volume.mountPoint());
    ASSERT_GE(letter, 'D');

    const RunReport report = runOver(*s, letter);
    EXPECT_EQ(report.devicesDone, 1);
    ASSERT_EQ(report.failures.size(), refused.size());
    for (const RunFailure& f : report.failures) {
        const std::string reason = Utf16ToUtf8(f.reason);
        SCOPED_TRACE(Utf16ToUtf8(f.path));
        EXPECT_NE(reason.find("the device's file system (exfat) does not allow the character"),
                  std::string::npos)
            << reason;
        EXPECT_EQ(reason.find("No such file"), std::string::npos) << reason;
    }
    EXPECT_EQ(test::EntriesOf(volume.mountPoint() / "Music"), Strings{"ok.mp3"});
    EXPECT_EQ(test::ReadNative(volume.mountPoint() / "Music/ok.mp3"), "fine");

    // Names that exfat-fuse itself would take but Windows could never open again.
    for (const char* name : {"trailing.", "trailing "}) {
        const fs::path source = temp.writeFile(std::string("odd/") + name, "x");
        const Status copied =
            s->CopyFile(*s->FromNativePath(source.string()),
                        std::u16string{static_cast<char16_t>(letter)} + u":\\Music\\");
        ASSERT_FALSE(copied) << name;
        EXPECT_NE(Utf16ToUtf8(copied.error().message).find("does not allow a name that ends in"),
                  std::string::npos);
    }
    EXPECT_EQ(test::EntriesOf(volume.mountPoint() / "Music"), Strings{"ok.mp3"});
}

TEST_F(ExfatRun, VolumeThatLeavesAndComesBackElsewhereKeepsItsLetter) {
    test::LoopVolume volume("exfat", 64);
    MOUNT_OR_SKIP(volume);
    fs::create_directory(volume.mountPoint() / "Music");
    temp.writeFile("library/song.mp3", "song");
    auto s = start();
    const char letter = letterOf(*s, volume.mountPoint());
    ASSERT_GE(letter, 'D');
    const fs::path first = volume.mountPoint();

    ASSERT_EQ(volume.unmount(), std::nullopt);
    EXPECT_FALSE(s->DriveExists(letter));
    EXPECT_EQ(runOver(*s, letter).devicesDone, 0);

    MOUNT_OR_SKIP(volume);
    ASSERT_NE(volume.mountPoint(), first);
    EXPECT_TRUE(s->DriveExists(letter));
    EXPECT_EQ(letterOf(*s, volume.mountPoint()), letter);
    const RunReport report = runOver(*s, letter);
    EXPECT_EQ(report.devicesDone, 1);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(test::EntriesOf(volume.mountPoint() / "Music"), Strings{"song.mp3"});

    // The next start finds it there under the same letter.
    s.reset();
    EXPECT_EQ(letterOf(*start(), volume.mountPoint()), letter);
}

// Two sticks; the one the profile was registered on is unplugged and the program started again:
// the other keeps its own letter, and the run leaves every file on it alone.
TEST_F(ExfatRun, RunNeverReachesAnotherStickWhileTheRegisteredOneIsAway) {
    test::LoopVolume registered("exfat", 64);
    test::LoopVolume other("exfat", 64);
    MOUNT_OR_SKIP(registered);
    MOUNT_OR_SKIP(other);
    temp.writeFile("library/new.mp3", "new");
    for (const test::LoopVolume* v : {&registered, &other}) {
        fs::create_directory(v->mountPoint() / "Music");
        for (const char* name : {"old.mp3", "other.txt"})
            std::ofstream(v->mountPoint() / "Music" / name) << v->mountPoint().string();
    }
    char letter = '\0';
    char otherLetter = '\0';
    {
        auto s = start();
        letter = letterOf(*s, registered.mountPoint());
        otherLetter = letterOf(*s, other.mountPoint());
    }
    ASSERT_GE(letter, 'D');
    ASSERT_GE(otherLetter, 'D');
    const fs::path otherMusic = other.mountPoint() / "Music";

    ASSERT_EQ(registered.unmount(), std::nullopt);
    auto s = start();
    EXPECT_FALSE(s->DriveExists(letter));
    EXPECT_EQ(letterOf(*s, other.mountPoint()), otherLetter);
    const RunReport report = runOver(*s, letter);
    EXPECT_EQ(report.devicesDone, 0);
    EXPECT_EQ(test::EntriesOf(otherMusic), (Strings{"old.mp3", "other.txt"}));
    EXPECT_EQ(test::ReadNative(otherMusic / "old.mp3"), other.mountPoint().string());
}

TEST_F(DeviceFileSystem, FatRefusesAFileOf4GiBBeforeCopying) {
    test::LoopVolume volume("vfat", 64);
    MOUNT_OR_SKIP(volume);
    const fs::path big = temp.writeFile("library/big.mp3", "");
    fs::resize_file(big, uintmax_t{1} << 32); // sparse
    auto s = start();
    const char letter = letterOf(*s, volume.mountPoint());
    ASSERT_GE(letter, 'D');
    const Status copied = s->CopyFile(*s->FromNativePath(big.string()),
                                      std::u16string{static_cast<char16_t>(letter)} + u":\\");
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().code, std::error_code(EFBIG, std::generic_category()));
    EXPECT_NE(Utf16ToUtf8(copied.error().message).find("does not allow files larger than 4 GiB"),
              std::string::npos);
    EXPECT_EQ(test::EntriesOf(volume.mountPoint()), Strings{});
}

// exFAT matches names whatever their case: of two library files whose names differ only in case,
// the selection takes one and passes over the other, so every file selected lands and is counted
// once. The free space holds one twin and the third file but not all three.
TEST_F(ExfatRun, OfNamesThatDifferOnlyInCaseOneIsSelectedAndEverySelectedFileLands) {
    test::LoopVolume volume("exfat", 64);
    MOUNT_OR_SKIP(volume);
    fs::create_directory(volume.mountPoint() / "Music");
    temp.writeFile("library/Song.mp3", std::string(25 << 20, 'A'));
    temp.writeFile("library/song.mp3", std::string(25 << 20, 'a'));
    temp.writeFile("library/zebra.mp3", std::string(20 << 20, 'z'));
    auto s = start();
    const char letter = letterOf(*s, volume.mountPoint());
    ASSERT_GE(letter, 'D');
    const auto free = s->FreeSpace(letter);
    ASSERT_TRUE(free);
    ASSERT_GE(free.value(), (25 + 20) << 20);
    ASSERT_LT(free.value(), (25 + 25 + 20) << 20);

    for (uint64_t ticks = 1; ticks <= 6; ++ticks) {
        SCOPED_TRACE("clock " + std::to_string(ticks));
        clock = test::FixedClock(ticks);
        for (const std::string& name : test::EntriesOf(volume.mountPoint() / "Music"))
            fs::remove(volume.mountPoint() / "Music" / name);
        const RunReport report = runOver(*s, letter);
        std::string failures;
        for (const RunFailure& f : report.failures)
            failures += Utf16ToUtf8(f.path) + ": " + Utf16ToUtf8(f.reason) + "\n";
        EXPECT_TRUE(report.failures.empty()) << failures;
        ASSERT_EQ(run.SelLast, 1);
        const auto nameOf = [](const std::u16string& path) {
            return Utf16ToUtf8(path.substr(path.rfind(u'\\') + 1));
        };
        const std::string twin = nameOf(run.Selection[0].Path);
        const std::string other = nameOf(run.Selection[1].Path);
        const bool zebraFirst = twin == "zebra.mp3";
        const std::string& chosen = zebraFirst ? other : twin;
        EXPECT_EQ(zebraFirst ? twin : other, "zebra.mp3");
        const Strings landed = test::EntriesOf(volume.mountPoint() / "Music");
        ASSERT_EQ(landed, (Strings{chosen, "zebra.mp3"}));
        EXPECT_EQ(test::ReadNative(volume.mountPoint() / "Music" / chosen),
                  std::string(25 << 20, chosen[0] == 'S' ? 'A' : 'a'));
        ASSERT_EQ(report.devices.size(), 1u);
        EXPECT_EQ(report.devices[0].copied, 2);
        EXPECT_EQ(report.devices[0].copiedBytes, (25 + 20) << 20);
    }
}

// The file systems of memory cards and players take names that differ only in case for one
// file; the others tell them apart. A drive of a drive table is known by the file system its
// folder lies on, FUSE's too: its names and its refusals are those of the volume.
TEST_F(DeviceFileSystem, NamesIgnoreCaseOnFatAndExfatOnly) {
    for (const char* format : {"exfat", "vfat"}) {
        SCOPED_TRACE(format);
        test::LoopVolume volume(format, 64);
        MOUNT_OR_SKIP(volume);
        fs::create_directory(volume.mountPoint() / "Music");
        auto s = start();
        const char letter = letterOf(*s, volume.mountPoint());
        ASSERT_GE(letter, 'D');
        const std::u16string root{static_cast<char16_t>(letter), u':', u'\\'};
        EXPECT_TRUE(s->NamesIgnoreCase(root + u"Music"));
        EXPECT_TRUE(s->NamesIgnoreCase(root));

        test::TempDir table;
        const fs::path odd = table.writeFile("library/a?.mp3", "x");
        const fs::path file = table.writeFile(
            "drives.txt", "F 2 ready - " + (volume.mountPoint() / "Music").string() +
                              "\nL 2 ready - " + odd.parent_path().string() + "\n");
        PosixServicesOptions options;
        options.appFolder = app.string();
        options.driveTable = file.string();
        auto tabled = CreatePosixServices(options);
        ASSERT_TRUE(tabled);
        EXPECT_TRUE(tabled.value()->NamesIgnoreCase(u"F:\\"));
        // The same refusal, for the same reason, as through the volume's own letter.
        const Status copied = tabled.value()->CopyFile(u"L:\\a?.mp3", u"F:\\");
        const Status direct = s->CopyFile(*s->FromNativePath(odd.string()), root + u"Music\\");
        ASSERT_FALSE(copied);
        ASSERT_FALSE(direct);
        const auto reason = [](const Status& st) {
            const std::string message = Utf16ToUtf8(st.error().message);
            return message.substr(message.find(": ") + 2);
        };
        EXPECT_EQ(reason(copied), reason(direct));
        EXPECT_NE(reason(copied).find("does not allow the character '?'"), std::string::npos);
        EXPECT_EQ(test::EntriesOf(volume.mountPoint() / "Music"), Strings{});
    }
    // The system's own file systems, and a drive that is not there.
    auto s = start();
    if (const auto tempFolder = s->FromNativePath(temp.path().string())) {
        EXPECT_FALSE(s->NamesIgnoreCase(*tempFolder));
    }
    EXPECT_FALSE(s->NamesIgnoreCase(u"Q:\\Music"));
}

// In a mount namespace of its own, so that mounts elsewhere on the machine cannot interfere:
// the table is read again after a mount and an unmount, and not while nothing changed.
TEST(SystemMountTable, IsReadAgainOnlyWhenItChanged) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a mount namespace of its own needs root";
    const std::string mountPoint = "/media/tumbleload-test-ns-" + std::to_string(::getpid());
    fs::create_directories(mountPoint);
    // A FUSE mount anywhere on the machine (another test run's exFAT card) rewrites the global
    // utab, which no mount namespace hides: a change seen where none was made is tried again.
    const auto attempt = [&]() -> int {
        const pid_t child = ::fork();
        if (child < 0)
            return 97;
        if (child == 0) {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                ::_exit(99);
            auto source = posix::SystemVolumeSource();
            auto hasRam = [&](const posix::MountedVolumes& mounted) {
                for (const posix::MountedVolume& v : mounted.volumes)
                    if (v.identity == posix::MountIdentity("tumbleload-ram", mountPoint) &&
                        v.drive.kind == 5 && v.drive.root == mountPoint && v.usersVolume)
                        return true;
                return false;
            };
            if (!source->changed() || hasRam(source->volumes()))
                ::_exit(1);
            if (source->changed())
                ::_exit(2);
            if (::mount("tumbleload-ram", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0)
                ::_exit(98);
            if (!source->changed() || !hasRam(source->volumes()) || source->changed())
                ::_exit(3);
            if (::umount(mountPoint.c_str()) != 0 || !source->changed() ||
                hasRam(source->volumes()))
                ::_exit(4);
            ::_exit(0);
        }
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return 96;
        return WEXITSTATUS(status);
    };
    int outcome = attempt();
    for (int tries = 1; tries < 5 && (outcome == 2 || outcome == 3); ++tries)
        outcome = attempt();
    fs::remove(mountPoint);
    ASSERT_TRUE(outcome != 96 && outcome != 97) << "the test's child could not be run";
    if (outcome >= 98)
        GTEST_SKIP() << "the machine refuses a mount namespace or a tmpfs mount";
    EXPECT_EQ(outcome, 0) << "1: read before the mount, 2: changed without a change, "
                             "3: after the mount, 4: after the unmount";
}

} // namespace
} // namespace tl
