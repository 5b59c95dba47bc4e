// A profile that keeps folders, its refill ended early: by a stop, by the card pulled out, by a
// kill. Whenever it ends, every folder and file below the device folder that is not the user's
// is in the program's records (a kill may leave records of copies that never landed, never a
// copy that is not recorded), the user's files are as they were, and the next refill takes
// away exactly what the program made.
#include "Drives.h"
#include "EngineFixtures.h"
#include "FileSnapshot.h"
#include "ForkedRefill.h"
#include "ForwardingServices.h"
#include "RecordsCheck.h"
#include "Tmpfs.h"
#include "base/TemporaryName.h"
#include "base/Text.h"
#include "engine/DeviceRecords.h"
#include "engine/StartRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/mount.h>
#include <thread>

namespace tl {
namespace {

namespace fs = std::filesystem;

using test::Snapshot;
using test::SnapshotOf;

// The card goes (every call on its drive fails as on a drive that is not there) just after
// its `after`th copy.
class PullableServices : public test::ForwardingServices {
public:
    using ForwardingServices::ForwardingServices;
    int after = -1;
    bool gone = false;

    bool DriveExists(char16_t letter) override {
        return !(gone && letter == u'E') && m_inner.DriveExists(letter);
    }
    bool IsReady(char16_t letter) override {
        return !(gone && letter == u'E') && m_inner.IsReady(letter);
    }
    bool EntryExists(const std::u16string& path, bool folders) override {
        return !onCard(path) && m_inner.EntryExists(path, folders);
    }
    Result<EntryKind> EntryKindOf(const std::u16string& path) override {
        if (onCard(path))
            return noDevice(path);
        return m_inner.EntryKindOf(path);
    }
    Result<uint16_t> Attributes(const std::u16string& path) override {
        if (onCard(path))
            return noDevice(path);
        return m_inner.Attributes(path);
    }
    Status DeleteFile(const std::u16string& path) override {
        if (onCard(path))
            return noDevice(path);
        return m_inner.DeleteFile(path);
    }
    Status MakeFolder(const std::u16string& path) override {
        if (onCard(path))
            return noDevice(path);
        return m_inner.MakeFolder(path);
    }
    Result<bool> RemoveEmptyFolder(const std::u16string& path) override {
        if (onCard(path))
            return noDevice(path);
        return m_inner.RemoveEmptyFolder(path);
    }
    Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string& destFolder,
                                 const CopyRules& rules) override {
        if (onCard(destFolder))
            return noDevice(destFolder);
        auto copied = m_inner.CopyFileWith(source, destFolder, rules);
        if (destFolder[0] == u'E' && copied && --after == 0)
            gone = true;
        return copied;
    }
    Status FlushFiles(const std::vector<std::u16string>& paths) override {
        if (!paths.empty() && onCard(paths[0]))
            return noDevice(paths[0]);
        return m_inner.FlushFiles(paths);
    }
    Status WriteFileAtomic(const std::u16string& path, const std::string& bytes) override {
        if (onCard(path))
            return noDevice(path);
        return m_inner.WriteFileAtomic(path, bytes);
    }
    Result<std::string> ReadWholeFile(const std::u16string& path) override {
        if (onCard(path))
            return noDevice(path);
        return m_inner.ReadWholeFile(path);
    }
    Result<int64_t> FreeSpace(char16_t letter) override {
        if (gone && letter == u'E')
            return noDevice(u"E:");
        return m_inner.FreeSpace(letter);
    }

private:
    bool onCard(const std::u16string& path) const {
        return gone && !path.empty() && path[0] == u'E';
    }
    static Error noDevice(const std::u16string& path) {
        return Error{std::make_error_code(std::errc::no_such_device), path + u": no such device"};
    }
};

// Stops the run at the yield after `after` copies.
class StoppingDisplay : public test::RecordingDisplay {
public:
    int after = -1;
    void Yield() override {
        RecordingDisplay::Yield();
        if (WorkL == u"COPY")
            ++m_copyYields;
    }
    bool StopRequested() override { return after >= 0 && m_copyYields >= after; }

private:
    int m_copyYields = 0;
};

class KeptFoldersEndedEarly : public ::testing::Test {
public:
    test::Drives drives{{{'L', 2}, {'E', 1}}};
    SetParState settings;
    test::FixedClock clock;
    RunState run;
    fs::path device = drives.root('E') / "Music";
    fs::path library = drives.root('L') / "Music";
    Snapshot users;

    void SetUp() override {
        settings.Header.LibraryPath = u"L:\\Music";
        settings.Devices.push_back(test::MakeProfile(u"Card", u"E:\\Music", u".mp3", 1, 1, 0));
        settings.Header.DeviceCount = 1;
        settings.Devices(1).Options.keepFolders = true;
        settings.Devices(1).Options.playlist = true;
        settings.Devices(1).Options.freshRefills = 2;
        // Twelve songs of 100 kB in four albums: more than the megabyte of the card takes.
        for (int i = 0; i < 12; ++i)
            drives.temp().writeFile(
                "drive-L/Music/Artist " + std::to_string(i % 2) + "/Album " +
                    std::to_string(i % 4) + "/" + std::to_string(i) + ".mp3",
                std::string(100000 + static_cast<size_t>(i), static_cast<char>('a' + i)));
        // The user's own: a folder of the name an album lands in, files in the device folder
        // and a folder of the user's with a song.
        userFile("Artist 1/Album 1/mine.mp3", "the user's song", true);
        userFile("Artist 1/notes.txt", "the user's notes");
        userFile("Podcasts/episode.mp3", "an episode");
        userFile("readme.txt", "the user's readme", true);
        users = SnapshotOf(device);
    }

    void userFile(const std::string& relative, const std::string& content, bool readOnly = false) {
        const fs::path p = drives.temp().writeFile("drive-E/Music/" + relative, content);
        if (readOnly)
            fs::permissions(
                p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
    }

    RunReport start(Services& services, RunDisplay& display) {
        RunContext context{settings, services, display, clock, run};
        return StartRun(context);
    }

    // The user's files are as they were; every other entry below the device folder (but the
    // program's own files beside the history, and its temporary files) is recorded, a file
    // with its length and modification time. With `exactly`, every record names what is there.
    void expectConsistent(bool exactly) {
        const Snapshot now = SnapshotOf(device);
        for (const auto& [path, entry] : users) {
            auto found = now.find(path);
            ASSERT_TRUE(found != now.end()) << "the user's " << path << " is gone";
            EXPECT_EQ(found->second, entry) << "the user's " << path;
        }
        test::ExpectRecordsMatch(drives.services(), u"E:\\Music", now, users, exactly,
                                 /*temporaryPassedOver=*/true);
    }

    // A refill with nothing to copy takes away everything the program made, and only that.
    void expectTheNextRefillCleansUp() {
        fs::rename(library, drives.root('L') / "Away");
        fs::create_directories(library);
        drives.temp().writeFile("drive-L/Music/top.mp3", "a song at the top");
        test::RecordingDisplay display;
        const RunReport report = start(drives.services(), display);
        EXPECT_TRUE(report.failures.empty()) << Utf16ToUtf8(report.failures.at(0).reason);
        const Snapshot now = SnapshotOf(device);
        for (const auto& [path, entry] : now) {
            const bool own = path == ".tumbleload-folders" || path == ".tumbleload-history" ||
                             path == "tumbleload.m3u8" || path == "top.mp3";
            EXPECT_TRUE(own || users.count(path)) << "left behind: " << path;
        }
        for (const auto& [path, entry] : users)
            EXPECT_TRUE(now.count(path) && now.at(path) == entry) << "the user's " << path;
        expectConsistent(true);
        fs::remove_all(library);
        fs::rename(drives.root('L') / "Away", library);
    }
};

TEST_F(KeptFoldersEndedEarly, AStopBetweenTwoCopiesLeavesRecordsOfWhatIsThere) {
    for (int after : {1, 4}) {
        StoppingDisplay display;
        display.after = after;
        const RunReport report = start(drives.services(), display);
        EXPECT_TRUE(report.stopped);
        EXPECT_GE(report.devices.at(0).copied, 1);
        EXPECT_LE(report.devices.at(0).copied, after);
        expectConsistent(true);
    }
    expectTheNextRefillCleansUp();
}

TEST_F(KeptFoldersEndedEarly, ACardPulledOutLeavesRecordsThatTheNextRefillTrusts) {
    for (int after : {1, 5}) {
        PullableServices card(drives.services());
        card.after = after;
        test::RecordingDisplay display;
        const RunReport report = start(card, display);
        ASSERT_TRUE(card.gone);
        EXPECT_TRUE(report.devices.at(0).removed);
        EXPECT_EQ(report.devices.at(0).copied, after);
        // The records written before the copies name more than landed, never less.
        expectConsistent(false);
    }
    // Back in: a whole refill puts the records right.
    test::RecordingDisplay display;
    ASSERT_TRUE(start(drives.services(), display).failures.empty());
    expectConsistent(true);
    expectTheNextRefillCleansUp();
}

// Pulls the card out at the yield after `after` copies on it.
class PullingDisplay : public test::RecordingDisplay {
public:
    int after = 0;
    test::Tmpfs* card = nullptr;
    bool pulled = false;
    void Yield() override {
        RecordingDisplay::Yield();
        if (WorkL == u"COPY" && !pulled && ++m_copyYields == after)
            pulled = card->detach();
    }

private:
    int m_copyYields = 0;
};

// A real card, a tmpfs, unmounted in the middle of its copies. It stays mounted elsewhere as
// well, as a card keeps what was written to it, to be looked at and put back in.
TEST(KeptFoldersCard, PulledOutLeavesRecordsOfEveryCopyOnIt) {
    test::Drives drives{{{'L', 2}, {'E', 1}}};
    const fs::path root = drives.root('E');
    const fs::path pocket = drives.temp().makeFolder("pocket");
    fs::create_directories(root);
    test::Tmpfs card(root, 8u << 20);
    if (!card.mounted())
        GTEST_SKIP() << card.why();
    if (::mount(root.c_str(), pocket.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount the card: " << std::strerror(errno);
    struct Unmount {
        std::vector<fs::path> folders;
        ~Unmount() {
            for (const fs::path& f : folders)
                ::umount2(f.c_str(), MNT_DETACH);
        }
    } unmount{{pocket}};
    for (int i = 0; i < 8; ++i)
        drives.temp().writeFile("drive-L/Music/Album " + std::to_string(i % 3) + "/" +
                                    std::to_string(i) + ".mp3",
                                std::string(50000, static_cast<char>('a' + i)));
    drives.temp().writeFile("drive-E/Music/Album 1/mine.mp3", "the user's");
    SetParState settings;
    settings.Header.LibraryPath = u"L:\\Music";
    settings.Devices.push_back(test::MakeProfile(u"Card", u"E:\\Music", u".mp3", 10, 1, 0));
    settings.Header.DeviceCount = 1;
    settings.Devices(1).Options.keepFolders = true;
    PullingDisplay display;
    display.after = 3;
    display.card = &card;
    test::FixedClock clock;
    RunState run;
    RunContext context{settings, drives.services(), display, clock, run};

    const RunReport report = StartRun(context);

    ASSERT_TRUE(display.pulled);
    ASSERT_EQ(report.devices.size(), 1u);
    EXPECT_TRUE(report.devices[0].removed);
    EXPECT_EQ(report.devices[0].copied, 3);
    // On the card: the user's file as it was, every copy and folder of the program's recorded.
    const fs::path music = pocket / "Music";
    EXPECT_EQ(test::ReadNative(music / "Album 1" / "mine.mp3"), "the user's");
    const DecodedFolderRecords read =
        DecodeFolderRecords(test::ReadNative(music / ".tumbleload-folders"));
    ASSERT_EQ(read.file, RecordsFile::Own);
    std::set<std::string> recorded;
    for (const std::u16string& f : read.records.folders)
        recorded.insert(Utf16ToUtf8(f));
    for (const RecordedFile& f : read.records.files)
        recorded.insert(Utf16ToUtf8(f.path));
    int copies = 0;
    for (const auto& [path, entry] : SnapshotOf(music)) {
        // The device folder's own files, and the user's folder (its album lands beside it).
        if ((path.find('/') == std::string::npos && !entry.folder) || path == "Album 1" ||
            path == "Album 1/mine.mp3")
            continue;
        std::string back = path;
        std::replace(back.begin(), back.end(), '/', '\\');
        EXPECT_TRUE(recorded.count(back)) << "unrecorded on the card: " << path;
        copies += entry.folder ? 0 : 1;
    }
    EXPECT_EQ(copies, 3);

    // Put back in, the next refill trusts those records and finishes the job.
    ASSERT_EQ(::mount(pocket.c_str(), root.c_str(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    unmount.folders.insert(unmount.folders.begin(), root);
    test::RecordingDisplay again;
    RunContext next{settings, drives.services(), again, clock, run};
    const RunReport finished = StartRun(next);
    EXPECT_TRUE(finished.failures.empty()) << Utf16ToUtf8(finished.failures.at(0).reason);
    EXPECT_EQ(finished.devices.at(0).copied, 5);
    EXPECT_EQ(finished.devices.at(0).deleted, 0);
    EXPECT_EQ(test::ReadNative(root / "Music" / "Album 1" / "mine.mp3"), "the user's");
    const DecodedFolderRecords whole =
        DecodeFolderRecords(test::ReadNative(root / "Music" / ".tumbleload-folders"));
    ASSERT_EQ(whole.file, RecordsFile::Own);
    EXPECT_EQ(whole.records.files.size(), 8u);
}

// A child process refills the card over and over, and is killed with SIGKILL at random moments.
TEST_F(KeptFoldersEndedEarly, AKillAtAnyMomentLeavesNoProgramsFileUnrecorded) {
    // How long a refill takes, to spread the kills over.
    const auto started = std::chrono::steady_clock::now();
    {
        test::RecordingDisplay display;
        ASSERT_TRUE(start(drives.services(), display).failures.empty());
    }
    const auto length = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    expectConsistent(true);
    const Snapshot libraryAtStart = SnapshotOf(library);

    std::mt19937 random(20261225);
    std::uniform_int_distribution<int64_t> delay(0, std::max<int64_t>(length.count() * 2, 2000));
    int killed = 0;
    for (int round = 0; round < 40 && !HasFailure(); ++round) {
        // Now and then an album leaves the library or comes back, so that refills delete too.
        if (round % 3 == 1)
            fs::rename(library / "Artist 0" / "Album 0", drives.root('L') / "Album 0");
        if (round % 3 == 2)
            fs::rename(drives.root('L') / "Album 0", library / "Artist 0" / "Album 0");
        const uint64_t seed = random();
        test::ForkedRefill child(settings, seed, test::ForkedRefill::Refills::OverAndOver);
        ASSERT_TRUE(child.started());
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        killed += child.kill() ? 1 : 0;
        SCOPED_TRACE("round " + std::to_string(round));
        expectConsistent(false);
    }
    EXPECT_EQ(killed, 40);
    if (!fs::exists(library / "Artist 0" / "Album 0"))
        fs::rename(drives.root('L') / "Album 0", library / "Artist 0" / "Album 0");
    EXPECT_EQ(SnapshotOf(library), libraryAtStart) << "the library changed";
    test::RecordingDisplay display;
    ASSERT_TRUE(start(drives.services(), display).failures.empty());
    expectConsistent(true);
    expectTheNextRefillCleansUp();
}

} // namespace
} // namespace tl
