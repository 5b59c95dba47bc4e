// Drive letters over a mount table that changes: letters stay with their volumes across
// restarts and while the program is open, the letters file beside the settings file, and runs
// that never reach a volume other than the registered one.
#include "EngineFixtures.h"
#include "FakeVolumes.h"
#include "PosixFiles.h"
#include "TempDir.h"
#include "base/Text.h"
#include "engine/StartRun.h"
#include "services/posix/PosixServices.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using test::FakeVolumes;

std::string message(const Error& e) {
    return Utf16ToUtf8(e.message);
}

class VolumeLetters : public ::testing::Test {
protected:
    test::TempDir temp;
    fs::path app = temp.makeFolder("app");
    fs::path letters = app / "tumbleload-letters.txt";
    std::shared_ptr<FakeVolumes> volumes = std::make_shared<FakeVolumes>();

    FakeVolumes::Volume stick{"uuid 7F3A-FD53", temp.path() / "media/STICK", 1, "exfat"};
    FakeVolumes::Volume backup{"uuid 0b9c2e6a-backup", temp.path() / "media/BACKUP", 2, "ext4"};

    std::unique_ptr<Services> start() {
        auto created = CreatePosixServices(test::VolumeOptions(volumes, app));
        EXPECT_TRUE(created);
        return created ? std::move(created.value()) : nullptr;
    }
    // The letters file's volume lines, without its comment.
    Strings fileLines() const {
        Strings lines;
        std::string text = test::ReadNative(letters);
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            if (!line.empty() && line[0] != '#')
                lines.push_back(line.substr(0, 2) + line.substr(line.find(' ', 2) + 1));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
};

TEST_F(VolumeLetters, LettersSurviveRestartsAndStayReservedWhileTheirVolumeIsAway) {
    volumes->plug(stick);
    {
        auto s = start();
        EXPECT_TRUE(s->DriveExists('D'));
        EXPECT_EQ(s->FromNativePath((stick.root / "Music").string()), u"D:\\Music");
    }
    EXPECT_EQ(fileLines(), (Strings{"D uuid 7F3A-FD53"}));

    volumes->plug(backup);
    {
        auto s = start();
        EXPECT_EQ(s->FromNativePath((backup.root / "a").string()), u"E:\\a");
        EXPECT_EQ(s->DriveType('E'), 2);
    }
    volumes->unplug(stick.identity);
    {
        // Sorted by mount point the backup disk would come first; it keeps E: all the same.
        auto s = start();
        EXPECT_FALSE(s->DriveExists('D'));
        EXPECT_TRUE(s->DriveExists('E'));
        EXPECT_EQ(s->FromNativePath((backup.root / "a").string()), u"E:\\a");
        EXPECT_EQ(s->AppFolder().substr(0, 3), u"C:\\");
    }
    EXPECT_EQ(fileLines(), (Strings{"D uuid 7F3A-FD53", "E uuid 0b9c2e6a-backup"}));
    // A new volume while the stick is away skips its letter.
    volumes->plug({"mount tmpfs /mnt/ram", temp.path() / "ram", 5, "tmpfs"});
    EXPECT_EQ(start()->FromNativePath((temp.path() / "ram").string()), u"F:\\");
}

TEST_F(VolumeLetters, EachDriveIsTheVolumeTheLettersFileKnowsItBy) {
    volumes->plug(stick);
    volumes->plug(backup);
    auto s = start();
    EXPECT_EQ(s->VolumeIdentity('D').value(), u"uuid 7F3A-FD53");
    EXPECT_EQ(s->VolumeIdentity('E').value(), u"uuid 0b9c2e6a-backup");
    volumes->unplug(stick.identity);
    EXPECT_FALSE(s->VolumeIdentity('D'));
    FakeVolumes::Volume moved = stick;
    moved.root = temp.path() / "media/STICK1";
    volumes->plug(moved);
    EXPECT_EQ(s->VolumeIdentity('D').value(), u"uuid 7F3A-FD53");
}

TEST_F(VolumeLetters, VolumeThatLeavesAndComesBackElsewhereKeepsItsLetterWhileOpen) {
    volumes->plug(stick);
    volumes->plug(backup);
    auto s = start();
    const int readsAtStart = volumes->reads;
    // Nothing changed: the drives are not read again.
    EXPECT_TRUE(s->IsReady('D'));
    EXPECT_EQ(volumes->reads, readsAtStart);

    volumes->unplug(stick.identity);
    EXPECT_FALSE(s->DriveExists('D'));
    EXPECT_FALSE(s->EntryExists(u"D:\\", true));
    EXPECT_TRUE(s->DriveExists('E'));

    FakeVolumes::Volume moved = stick;
    moved.root = temp.path() / "media/STICK1";
    volumes->plug(moved);
    EXPECT_TRUE(s->IsReady('D'));
    EXPECT_EQ(s->FromNativePath((moved.root / "Music").string()), u"D:\\Music");
    ASSERT_TRUE(s->MakeFolder(u"D:\\Music"));
    EXPECT_TRUE(fs::is_directory(moved.root / "Music"));
    EXPECT_FALSE(fs::exists(stick.root / "Music"));
    EXPECT_EQ(start()->FromNativePath((moved.root / "Music").string()), u"D:\\Music");
}

// Records the run and does `atFirstCopy` at the yield after the first copied file.
struct HookedDisplay : test::RecordingDisplay {
    std::function<void()> atFirstCopy;
    void Yield() override {
        RecordingDisplay::Yield();
        if (WorkL == u"COPY" && atFirstCopy)
            std::exchange(atFirstCopy, nullptr)();
    }
};

class VolumeRun : public VolumeLetters {
protected:
    SetParState settings;
    HookedDisplay display;
    test::FixedClock clock;
    RunState run;

    void SetUp() override {
        for (const char* name : {"new1.mp3", "new2.mp3"})
            temp.writeFile("library/" + std::string(name), std::string(1000, 'n'));
        for (const FakeVolumes::Volume* v : {&stick, &backup})
            for (const char* name : {"old.mp3", "keep.txt"})
                temp.writeFile(fs::relative(v->root / "Music" / name, temp.path()).string(),
                               v->identity);
    }
    RunReport runOver(Services& s) {
        settings.Header.LibraryPath = *s.FromNativePath((temp.path() / "library").string());
        settings.Devices.clear();
        settings.Devices.push_back(test::MakeProfile(u"Stick", u"D:\\Music", u".mp3", 1, 1, 1));
        settings.Header.DeviceCount = 1;
        RunContext context{settings, s, display, clock, run};
        return StartRun(context);
    }
    Strings onVolume(const FakeVolumes::Volume& v) const {
        return test::EntriesOf(v.root / "Music");
    }
};

// The stick was D: when the profile was registered; while it is away, a run must not find
// D:\Music on the backup disk, whatever order the volumes are plugged in.
TEST_F(VolumeRun, NeverTouchesAVolumeOtherThanTheRegisteredOne) {
    volumes->plug(stick);
    volumes->plug(backup);
    start();
    volumes->unplug(stick.identity);
    volumes->unplug(backup.identity);
    volumes->plug(backup);
    {
        auto s = start();
        const RunReport report = runOver(*s);
        EXPECT_EQ(report.devicesDone, 0);
        EXPECT_EQ(onVolume(backup), (Strings{"keep.txt", "old.mp3"}));
        EXPECT_EQ(test::ReadNative(backup.root / "Music/old.mp3"), backup.identity);

        // The stick comes back at another mount point while the program is open.
        const fs::path oldRoot = stick.root;
        stick.root = temp.path() / "media/STICK-2";
        fs::rename(oldRoot, stick.root);
        volumes->plug(stick);
        const RunReport again = runOver(*s);
        EXPECT_EQ(again.devicesDone, 1);
        EXPECT_TRUE(again.failures.empty());
    }
    EXPECT_EQ(onVolume(stick), (Strings{"keep.txt", "new1.mp3", "new2.mp3"}));
    EXPECT_EQ(onVolume(backup), (Strings{"keep.txt", "old.mp3"}));
    EXPECT_EQ(test::ReadNative(backup.root / "Music/old.mp3"), backup.identity);
}

// Unplugged in the middle of a run, the stick's mount point is only a folder of the system disk:
// the rest of the copies must fail rather than fill that folder.
TEST_F(VolumeRun, StickUnpluggedDuringARunGetsNoMoreFiles) {
    temp.writeFile("library/new3.mp3", std::string(1000, 'n'));
    volumes->plug(stick);
    auto s = start();
    display.atFirstCopy = [&] { volumes->unplug(stick.identity); };
    const RunReport report = runOver(*s);
    EXPECT_EQ(report.devicesDone, 1);
    // The copy after the first finds the stick gone: one line says so, and neither the last
    // copy nor the flush of what had landed is tried.
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].path, u"D:\\Music");
    EXPECT_EQ(report.failures[0].reason, u"the device was removed after 1 of 3 files");
    ASSERT_EQ(report.devices.size(), 1u);
    EXPECT_TRUE(report.devices[0].removed);
    const Strings left = onVolume(stick);
    ASSERT_EQ(left.size(), 2u) << ::testing::PrintToString(left);
    EXPECT_EQ(left[0], "keep.txt");
    EXPECT_TRUE(left[1].starts_with("new")) << left[1];
}

struct DamagedCase {
    const char* name;
    bool folder; // the letters file is a folder, which cannot be read as a file
    const char* text;
};

class DamagedLetters : public VolumeLetters, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedLetters, AreKeptAsideAndTheLettersStartAgainWithANotice) {
    const DamagedCase& c = GetParam();
    if (c.folder)
        temp.writeFile("app/tumbleload-letters.txt/inside", c.text);
    else
        temp.writeFile("app/tumbleload-letters.txt", c.text);
    temp.writeFile("app/tumbleload-letters.txt.damaged", "an earlier damaged file");
    volumes->plug(backup);
    volumes->plug(stick);

    auto s = start();
    const auto notices = s->TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    const std::string notice = Utf16ToUtf8(notices[0]);
    EXPECT_NE(notice.find("tumbleload-letters.txt.damaged-2"), std::string::npos) << notice;
    EXPECT_TRUE(s->TakeNotices().empty());
    // Two volumes, two letters, from the mount table alone.
    EXPECT_EQ(s->FromNativePath(backup.root.string()), u"D:\\");
    EXPECT_EQ(s->FromNativePath(stick.root.string()), u"E:\\");
    EXPECT_EQ(fileLines(), (Strings{"D uuid 0b9c2e6a-backup", "E uuid 7F3A-FD53"}));

    EXPECT_EQ(test::ReadNative(app / "tumbleload-letters.txt.damaged"), "an earlier damaged file");
    const fs::path aside = app / "tumbleload-letters.txt.damaged-2";
    EXPECT_EQ(test::ReadNative(c.folder ? aside / "inside" : aside), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedLetters,
    ::testing::Values(DamagedCase{"TwoVolumesOnOneLetter", false,
                                  "D 1 uuid 7F3A-FD53\nD 1 uuid 0b9c2e6a-backup\n"},
                      DamagedCase{"Garbage", false, "\x89PNG\r\n\x1a\n\x00\x00"},
                      DamagedCase{"Unreadable", true, "D 1 uuid 7F3A-FD53\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VolumeLetters, LettersThatCannotBeSavedStillHoldWhileOpenWithOneNotice) {
    PosixServicesOptions options = test::VolumeOptions(volumes, app);
    options.lettersFile = (temp.path() / "missing/folder/letters.txt").string();
    volumes->plug(stick);
    auto s = std::move(CreatePosixServices(options).value());
    volumes->plug(backup);
    EXPECT_EQ(s->FromNativePath(backup.root.string()), u"E:\\");
    volumes->unplug(stick.identity);
    EXPECT_FALSE(s->DriveExists('D'));
    const auto notices = s->TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(Utf16ToUtf8(notices[0]).find("missing/folder/letters.txt"), std::string::npos);
    EXPECT_FALSE(fs::exists(letters));
}

TEST_F(VolumeLetters, LettersKeptBesideTheProgramByAnEarlierVersionCarryOverToTheUsersFolder) {
    const fs::path config = temp.path() / "config";
    test::ScopedEnv configHome("XDG_CONFIG_HOME", config.string());
    const fs::path users = config / "tumbleload" / "tumbleload-letters.txt";
    temp.writeFile("app/tumbleload-letters.txt", "F 1 uuid 7F3A-FD53\n");
    volumes->plug(stick);
    PosixServicesOptions options = test::VolumeOptions(volumes, app);
    options.lettersFile.clear();
    {
        auto s = std::move(CreatePosixServices(options).value());
        EXPECT_EQ(s->FromNativePath(stick.root.string()), u"F:\\");
    }
    const std::string carried = test::ReadNative(users);
    EXPECT_NE(carried.find("\nF "), std::string::npos) << carried;
    EXPECT_NE(carried.find(" uuid 7F3A-FD53\n"), std::string::npos) << carried;
    EXPECT_EQ(test::ReadNative(letters), "F 1 uuid 7F3A-FD53\n");

    // Once the user's folder has its own, the one beside the program is not read again.
    temp.writeFile("app/tumbleload-letters.txt", "G 1 uuid 7F3A-FD53\n");
    auto s = std::move(CreatePosixServices(options).value());
    EXPECT_EQ(s->FromNativePath(stick.root.string()), u"F:\\");
}

// Every entry below `root` with its content and modification time (folders: none).
std::map<std::string, std::pair<std::string, fs::file_time_type>> Listing(const fs::path& root) {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> entries;
    if (!fs::exists(root))
        return entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        entries[name] = {entry.is_regular_file() ? test::ReadNative(entry.path()) : std::string(),
                         fs::last_write_time(entry.path())};
    }
    return entries;
}

// A program that only reads gives a volume the letters file does not know a letter for itself
// and writes nothing: not the letters file (whose bytes and time stay), not a damaged one's
// copy, not the user's folder for settings, not a copy of the file an earlier version kept
// beside the program. A program that writes then remembers what the reader only used.
TEST_F(VolumeLetters, AProgramThatOnlyReadsGivesNewVolumesLettersForItselfAndWritesNothing) {
    const fs::path config = temp.path() / "config";
    test::ScopedEnv configHome("XDG_CONFIG_HOME", config.string());
    const fs::path users = config / "tumbleload";
    struct Case {
        const char* name;
        const char* usersFile;  // the user's letters file, or none (nor its folder)
        const char* besideFile; // the earlier version's beside the program, or none
        std::u16string stickLetter, backupLetter;
        size_t notices;
    };
    const Case cases[] = {
        {"a file that knows the stick", "D 1700000000 uuid 7F3A-FD53\n", nullptr, u"D:\\", u"E:\\",
         0},
        {"a damaged file", "D 1 uuid 7F3A-FD53\nD 1 uuid 0b9c2e6a-backup\n", nullptr, u"D:\\",
         u"E:\\", 1},
        {"no file, an earlier version's beside the program", nullptr,
         "F 1700000000 uuid 7F3A-FD53\n", u"F:\\", u"D:\\", 0},
        {"no file at all", nullptr, nullptr, u"D:\\", u"E:\\", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(config);
        fs::remove_all(app);
        fs::create_directories(app);
        if (c.usersFile)
            temp.writeFile("config/tumbleload/tumbleload-letters.txt", c.usersFile);
        if (c.besideFile)
            temp.writeFile("app/tumbleload-letters.txt", c.besideFile);
        // An old time, that a rewrite within the same second would still change.
        for (const fs::path& file :
             {users / "tumbleload-letters.txt", app / "tumbleload-letters.txt"})
            if (fs::exists(file))
                fs::last_write_time(file,
                                    fs::file_time_type::clock::now() - std::chrono::hours(48));
        volumes = std::make_shared<FakeVolumes>();
        volumes->plug(stick);
        volumes->plug(backup);
        fs::create_directories(temp.path() / "media/RAM");
        const auto before = Listing(temp.path());

        PosixServicesOptions options = test::VolumeOptions(volumes, app);
        options.lettersFile.clear(); // the user's folder for settings
        options.rememberLetters = false;
        {
            auto s = std::move(CreatePosixServices(options).value());
            EXPECT_EQ(s->FromNativePath(stick.root.string()), c.stickLetter);
            EXPECT_EQ(s->FromNativePath(backup.root.string()), c.backupLetter);
            EXPECT_EQ(s->TakeNotices().size(), c.notices);
            // A volume plugged in while it runs gets a letter too.
            volumes->plug({"mount tmpfs /media/ram", temp.path() / "media/RAM", 1, "vfat"});
            EXPECT_EQ(s->FromNativePath((temp.path() / "media/RAM").string()).value_or(u"").size(),
                      3u);
        }
        EXPECT_EQ(Listing(temp.path()), before);
        EXPECT_EQ(fs::exists(users), c.usersFile != nullptr);
    }
    // What the reader saw, a program that writes remembers.
    PosixServicesOptions options = test::VolumeOptions(volumes, app);
    options.lettersFile.clear();
    {
        auto s = std::move(CreatePosixServices(options).value());
        EXPECT_EQ(s->FromNativePath(backup.root.string()), u"E:\\");
    }
    const std::string remembered = test::ReadNative(users / "tumbleload-letters.txt");
    EXPECT_NE(remembered.find(" uuid 0b9c2e6a-backup\n"), std::string::npos) << remembered;
}

TEST_F(VolumeLetters, ALineWrittenByHandGivesAnyMountedVolumeItsLetter) {
    const FakeVolumes::Volume srv{"mount /dev/sdz1 /srv/music", temp.path() / "srv", 2, "ext4",
                                  false};
    volumes->plug(srv);
    volumes->plug(stick);
    // Only C:, which holds every folder, covers it.
    EXPECT_EQ(start()->FromNativePath(srv.root.string()).value().substr(0, 3), u"C:\\");

    temp.writeFile("app/tumbleload-letters.txt",
                   "# mine\nM 0 mount /dev/sdz1 /srv/music\nd 0 uuid 7F3A-FD53\n");
    auto s = start();
    EXPECT_EQ(s->FromNativePath(srv.root.string()), u"M:\\");
    EXPECT_EQ(s->FromNativePath(stick.root.string()), u"D:\\");
    EXPECT_TRUE(s->TakeNotices().empty());
    EXPECT_EQ(fileLines(), (Strings{"D uuid 7F3A-FD53", "M mount /dev/sdz1 /srv/music"}));
}

TEST_F(VolumeLetters, DriveTableReplacesTheMountTableAndTheLettersFile) {
    const fs::path table =
        temp.writeFile("drives.txt", "E 1 ready - " + stick.root.string() + "\n");
    fs::create_directories(stick.root);
    PosixServicesOptions options = test::VolumeOptions(volumes, app);
    options.driveTable = table.string();
    auto s = std::move(CreatePosixServices(options).value());
    EXPECT_TRUE(s->DriveExists('E'));
    EXPECT_FALSE(s->DriveExists('D'));
    EXPECT_EQ(volumes->reads, 0);
    EXPECT_FALSE(fs::exists(letters));
}

struct RefusedCase {
    const char* name;
    const char* fileSystem;
    const char* fileName;
    int64_t size;
    int code;
    const char* reason;
};

class DeviceRefuses : public VolumeLetters, public ::testing::WithParamInterface<RefusedCase> {};

// Refused before anything is written: no partial or hidden file is left on the device.
TEST_P(DeviceRefuses, TheFileBeforeCopyingWithTheReason) {
    const RefusedCase& c = GetParam();
    FakeVolumes::Volume card{"uuid CARD", temp.path() / "card", 1, c.fileSystem};
    volumes->plug(card);
    const fs::path source = temp.writeFile(std::string("library/") + c.fileName, "");
    fs::resize_file(source, static_cast<uintmax_t>(c.size)); // sparse: costs no space
    auto s = start();
    const std::u16string from = *s->FromNativePath(source.string());
    const Status copied = s->CopyFile(from, u"D:\\");
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().code, std::error_code(c.code, std::generic_category()));
    EXPECT_EQ(message(copied.error()), std::string("D:\\") + c.fileName +
                                           ": the device's file system (" + c.fileSystem + ") " +
                                           c.reason);
    EXPECT_EQ(test::EntriesOf(card.root), Strings{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceRefuses,
    ::testing::Values(
        RefusedCase{"FatTooLarge", "vfat", "big.mp3", int64_t{1} << 32, EFBIG,
                    "does not allow files larger than 4 GiB - 1 byte (4294967295 bytes)"},
        RefusedCase{"ExfatQuestionMark", "exfat", "why?.mp3", 10, EINVAL,
                    "does not allow the character '?' in a name"},
        RefusedCase{"FatTrailingDot", "vfat", "song.", 10, EINVAL,
                    "does not allow a name that ends in a dot"},
        RefusedCase{"NtfsTrailingBlank", "ntfs3", "song ", 10, EINVAL,
                    "does not allow a name that ends in a blank"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tl
