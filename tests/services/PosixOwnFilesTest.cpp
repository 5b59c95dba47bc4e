// The POSIX services and the files the program keeps of its own: an entry at their place that is
// no regular file is refused without waiting on it and left as it is, and the settings file's
// lock moves to the user's runtime folder where its own folder takes no lock file.
#include "Drives.h"
#include "FakeVolumes.h"
#include "PosixFiles.h"
#include "ServicesContract.h"
#include "TempDir.h"
#include "base/Text.h"
#include "services/posix/PosixServices.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::Drives;
using test::ReadNative;
using test::TempDir;

constexpr int hangSeconds = 30;

std::string Message(const Status& s) {
    return s ? std::string() : Utf16ToUtf8(s.error().message);
}
template <class T> std::string Message(const Result<T>& r) {
    return r ? std::string() : Utf16ToUtf8(r.error().message);
}

// The kind of entry at `path` itself, and for a link what it leads to.
std::string Kind(const fs::path& path) {
    const fs::file_status st = fs::symlink_status(path);
    if (fs::is_symlink(st))
        return "link to " + fs::read_symlink(path).string();
    if (fs::is_fifo(st))
        return "pipe";
    if (fs::is_character_file(st))
        return "device";
    if (fs::is_directory(st))
        return "folder";
    if (fs::is_socket(st))
        return "socket";
    return fs::exists(st) ? "file " + ReadNative(path) : "none";
}

struct Entry {
    const char* what;
    std::function<bool(const fs::path&)> make; // false: the machine refuses to make it
    std::string said;                          // how the services name it
    bool readable;                             // read through (a link to a plain file)
};

int UnixSocketAt(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.string().size() >= sizeof address.sun_path)
        return -1;
    std::strcpy(address.sun_path, path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

const std::vector<Entry> entries = {
    {"a named pipe", [](const fs::path& p) { return test::MakeFifo(p); }, "a named pipe", false},
    {"a device",
     [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0; },
     "a device", false},
    {"a folder", [](const fs::path& p) { return fs::create_directory(p); }, "a folder", false},
    {"a link to a file of the user's",
     [](const fs::path& p) {
         test::WriteBytes(p.parent_path() / "target.txt", "the user's own");
         fs::create_symlink("target.txt", p);
         return true;
     },
     "a symbolic link", true},
    {"a socket",
     [](const fs::path& p) {
         const int fd = UnixSocketAt(p);
         if (fd >= 0)
             ::close(fd); // the socket's entry stays
         return fd >= 0;
     },
     "a socket", false},
};

class OwnFiles : public ::testing::Test {
protected:
    Drives drives{{{'E', 1}}};
    Services& s = drives.services();
    fs::path e = drives.root('E');
    TempDir runtime;
    test::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
};

TEST_F(OwnFiles, AnEntryThatIsNoRegularFileIsNeverWaitedOnWrittenOrReplaced) {
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.what);
        const fs::path thing = e / "tumbleload.ini";
        fs::remove_all(thing);
        fs::remove(e / "target.txt");
        if (!entry.make(thing)) {
            std::printf("[ SKIPPED  ] %s: this machine cannot make one here\n", entry.what);
            continue;
        }
        const std::string kind = Kind(thing);
        const std::vector<std::string> before = test::EntriesOf(e);

        // Each call runs first in a child that is killed if it hangs.
        ASSERT_TRUE(test::FinishesWithin([&] { (void)s.ReadWholeFile(u"E:\\tumbleload.ini"); },
                                         hangSeconds));
        ASSERT_TRUE(test::FinishesWithin(
            [&] { (void)s.WriteFileAtomic(u"E:\\tumbleload.ini", "new settings"); }, hangSeconds));
        ASSERT_TRUE(test::FinishesWithin([&] { (void)s.LockInstance(u"E:\\tumbleload.ini"); },
                                         hangSeconds));

        auto read = s.ReadWholeFile(u"E:\\tumbleload.ini");
        if (entry.readable) {
            EXPECT_EQ(read.valueOr("(failed)"), "the user's own");
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(Message(read), "E:\\tumbleload.ini is not a regular file (" + entry.said +
                                         "); it was left as it is");
        }
        const Status written = s.WriteFileAtomic(u"E:\\tumbleload.ini", "new settings");
        ASSERT_FALSE(written);
        EXPECT_EQ(Message(written), "E:\\tumbleload.ini is not a regular file (" + entry.said +
                                        "); it was left as it is");

        // The lock goes elsewhere, and still holds a second program back.
        auto lock = s.LockInstance(u"E:\\tumbleload.ini");
        ASSERT_TRUE(lock) << Message(lock);
        EXPECT_NE(lock.value(), nullptr);
        auto second = s.LockInstance(u"E:\\tumbleload.ini");
        ASSERT_TRUE(second) << Message(second);
        EXPECT_EQ(second.value(), nullptr);

        EXPECT_EQ(Kind(thing), kind);
        EXPECT_EQ(test::EntriesOf(e), before);
        if (fs::exists(e / "target.txt")) {
            EXPECT_EQ(ReadNative(e / "target.txt"), "the user's own");
        }
    }
}

TEST_F(OwnFiles, StaleTemporaryNamesThatAreNoRegularFilesStayAsTheyAre) {
    // What a killed copy leaves is a plain file; a link or a named pipe that carries such a
    // name is the user's, and so is what the link leads to.
    test::WriteBytes(e / "mine.mp3", "the user's own");
    ::chmod((e / "mine.mp3").c_str(), 0444);
    fs::create_symlink("mine.mp3", e / ".tumbleload-link0001.part");
    fs::create_symlink("gone.mp3", e / ".tumbleload-dangle01.part");
    fs::create_symlink(e / "mine.mp3", e / ".tumbleload-full0001.part");
    ASSERT_TRUE(test::MakeFifo(e / ".tumbleload-pipe0001.part"));
    test::WriteBytes(e / ".tumbleload-stale001.part", "half a copy");
    std::map<std::string, std::string> before;
    for (const std::string& name : test::EntriesOf(e))
        if (name != ".tumbleload-stale001.part")
            before[name] = Kind(e / name);

    ASSERT_TRUE(test::FinishesWithin([&] { (void)s.RemoveTemporaryFiles(u"E:\\"); }, hangSeconds));
    const Status removed = s.RemoveTemporaryFiles(u"E:\\");
    ASSERT_TRUE(removed) << Message(removed);

    std::map<std::string, std::string> after;
    for (const std::string& name : test::EntriesOf(e))
        after[name] = Kind(e / name);
    EXPECT_EQ(after, before);
    EXPECT_EQ(fs::status(e / "mine.mp3").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(OwnFiles, ALettersFileThatIsANamedPipeStaysAndIsSaidOnce) {
    TempDir temp;
    const fs::path app = temp.makeFolder("app");
    const fs::path letters = app / "tumbleload-letters.txt";
    ASSERT_TRUE(test::MakeFifo(letters));
    auto volumes = std::make_shared<test::FakeVolumes>();
    volumes->plug({"uuid 7F3A-FD53", temp.path() / "media/STICK", 1, "exfat"});
    ASSERT_TRUE(test::FinishesWithin(
        [&] { (void)CreatePosixServices(test::VolumeOptions(volumes, app)); }, hangSeconds));

    auto created = CreatePosixServices(test::VolumeOptions(volumes, app));
    ASSERT_TRUE(created);
    Services& services = *created.value();
    EXPECT_EQ(services.FromNativePath((temp.path() / "media/STICK").string()), u"D:\\");
    const auto notices = services.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(Utf16ToUtf8(notices[0])
                  .find("tumbleload-letters.txt is not a regular file (a "
                        "named pipe); it was left as it is"),
              std::string::npos)
        << Utf16ToUtf8(notices[0]);
    volumes->plug({"uuid 0b9c-backup", temp.path() / "media/BACKUP", 2, "ext4"});
    EXPECT_EQ(services.FromNativePath((temp.path() / "media/BACKUP").string()), u"E:\\");
    EXPECT_TRUE(services.TakeNotices().empty());
    EXPECT_EQ(Kind(letters), "pipe");
    EXPECT_EQ(test::EntriesOf(app), std::vector<std::string>{"tumbleload-letters.txt"});
}

// Every spelling of one settings folder meets at one lock in the runtime folder: a link to the
// folder, and the folder itself.
TEST_F(OwnFiles, TheLockInTheRuntimeFolderIsTheSameForEverySpellingOfTheFolder) {
    fs::create_directories(e / "Settings/tumbleload.ini.lock"); // no lock file can be made there
    fs::create_directory_symlink("Settings", e / "Alias");
    auto first = s.LockInstance(u"E:\\Settings\\tumbleload.ini.lock");
    ASSERT_TRUE(first) << Message(first);
    ASSERT_NE(first.value(), nullptr);
    auto viaLink = s.LockInstance(u"E:\\Alias\\tumbleload.ini.lock");
    ASSERT_TRUE(viaLink) << Message(viaLink);
    EXPECT_EQ(viaLink.value(), nullptr);
    // Another settings file in the same folder has a lock of its own.
    fs::create_directories(e / "Settings/other.ini.lock");
    auto other = s.LockInstance(u"E:\\Settings\\other.ini.lock");
    ASSERT_TRUE(other) << Message(other);
    EXPECT_NE(other.value(), nullptr);

    const fs::path folder = runtime.path() / "tumbleload";
    EXPECT_EQ(fs::symlink_status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(test::EntriesOf(folder).size(), 2u);
    first.value().reset();
    auto again = s.LockInstance(u"E:\\Alias\\tumbleload.ini.lock");
    ASSERT_TRUE(again);
    EXPECT_NE(again.value(), nullptr);
}

// A runtime folder that others could have made or may enter is not used: the lock is refused
// with the reason, and nothing is made where the link leads.
TEST_F(OwnFiles, ARuntimeFolderThatIsNotTheUsersOwnIsNotUsed) {
    fs::create_directories(e / "Settings/tumbleload.ini.lock");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const fs::path elsewhere = runtime.path() / "elsewhere";
    fs::create_directory(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all);
    for (const Case& c :
         {Case{"a link to another folder",
               [&](const fs::path& f) { fs::create_directory_symlink(elsewhere, f); }},
          Case{"a folder that others may enter", [](const fs::path& f) {
                   fs::create_directory(f);
                   fs::permissions(f, fs::perms::owner_all | fs::perms::others_all);
               }}}) {
        SCOPED_TRACE(c.what);
        const fs::path folder = runtime.path() / "tumbleload";
        fs::remove_all(folder);
        c.make(folder);
        auto lock = s.LockInstance(u"E:\\Settings\\tumbleload.ini.lock");
        ASSERT_FALSE(lock);
        const std::string said = Message(lock);
        EXPECT_NE(said.find("E:\\Settings\\tumbleload.ini.lock is not a regular file (a folder)"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find(folder.string() + ": not a folder of this user's own (mode 0700)"),
                  std::string::npos)
            << said;
        EXPECT_TRUE(test::EntriesOf(elsewhere).empty());
    }
}

} // namespace
} // namespace tl
