// The POSIX services over test drives: drive members, listings, names, links and attributes.
#include "services/posix/PosixServices.h"

#include "ServicesContract.h"
#include "base/Text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tl {
namespace {

// Sets only the table and the application folder; the other options keep their defaults.
PosixServicesOptions tableOptions(const std::string& table, const std::string& appFolder = {}) {
    PosixServicesOptions options;
    options.driveTable = table;
    options.appFolder = appFolder;
    return options;
}

namespace fs = std::filesystem;
using test::Drives;
using test::ExistsCase;
using test::Message;
using test::TempDir;

using Names = std::vector<std::u16string>;

class PosixServicesTest : public ::testing::Test {
protected:
    // Each entry gives the letter, the type, whether the drive is ready and its free space. A
    // number is reported as it stands, while "-" has the space measured on the drive's real
    // folder. F is listed but not ready, and D is left out so that tests can ask for an unknown
    // drive.
    Drives drives{{{'E', 1, true, "1000000000"},
                   {'F', 4, false},
                   {'G', 2, true, "-"},
                   {'R', 5, true, "9223372036854775807"}}};
    Services& s = drives.services();
    fs::path e = drives.root('E');

    void file(const fs::path& p, const std::string& bytes = "data") { test::WriteBytes(p, bytes); }
};

TEST_F(PosixServicesTest, DriveMembersFollowTheTable) {
    EXPECT_TRUE(s.DriveExists(u'E'));
    // Letters are matched without regard to case; 'g' below finds G in the same way.
    EXPECT_TRUE(s.DriveExists(u'e'));
    EXPECT_TRUE(s.DriveExists(u'F'));
    EXPECT_FALSE(s.DriveExists(u'D'));
    EXPECT_FALSE(s.DriveExists(u'1'));

    EXPECT_TRUE(s.IsReady(u'E'));
    EXPECT_FALSE(s.IsReady(u'F'));
    EXPECT_FALSE(s.IsReady(u'D'));

    EXPECT_EQ(s.DriveType(u'E'), 1);
    EXPECT_EQ(s.DriveType(u'F'), 4);
    EXPECT_EQ(s.DriveType(u'g'), 2);
    EXPECT_EQ(s.DriveType(u'R'), 5);

    // The fallback of -1 makes a failed call show up as a mismatch instead of reading an absent
    // value.
    EXPECT_EQ(s.FreeSpace(u'E').valueOr(-1), 1000000000);
    // The table's largest number is exactly INT64_MAX, so it has to come through without overflow
    // or rounding.
    EXPECT_EQ(s.FreeSpace(u'R').valueOr(-1), INT64_MAX);
    const auto absent = s.FreeSpace(u'F');
    // A listed drive that is not ready gives an error naming it, not a free space of 0.
    ASSERT_FALSE(absent);
    EXPECT_NE(Message(absent.error()).find("F:"), std::string::npos);
    EXPECT_FALSE(s.FreeSpace(u'D'));
}

TEST_F(PosixServicesTest, RealFreeSpaceIsTheFoldersFreeSpace) {
    struct statvfs vfs;
    ASSERT_EQ(statvfs(drives.root('G').c_str(), &vfs), 0);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The cast comes
    // first so that the product is computed in 64 bits.
    const int64_t expected = static_cast<int64_t>(vfs.f_bavail) * vfs.f_frsize;
    const auto free = s.FreeSpace(u'G');
    ASSERT_TRUE(free);
    // Other programs write to the same disk meanwhile; the order of magnitude must match.
    EXPECT_NEAR(static_cast<double>(free.value()), static_cast<double>(expected), 256e6);
}

TEST_F(PosixServicesTest, DriveWhoseFolderIsGoneIsNotReady) {
    // The folder goes after the fixture has set up its drives, so readiness has to be looked up at
    // the time of the call. The letter still exists because the table lists it.
    fs::remove(drives.root('G'));
    EXPECT_TRUE(s.DriveExists(u'G'));
    EXPECT_FALSE(s.IsReady(u'G'));
}

TEST_F(PosixServicesTest, ListingsSkipHiddenAndUnnameableEntriesAndSortByCodeUnits) {
    // A name with a backslash is a valid file name here but cannot be written in a program path,
    // where the backslash separates folders. Both listings leave it out.
    for (const char* name : {"b.mp3", "a.mp3", ".hidden.mp3", "back\\slash.mp3", "ｚ.mp3", "😀.mp3",
                             "Sub/x.mp3", ".cache/y.mp3"})
        drives.temp().writeFile("drive-E/" + std::string(name), "x");
    // Links are listed by what they lead to: link.mp3 as a file, linkdir only when folders are
    // asked for, and dangling in neither listing. The pipe is neither file nor folder and is left
    // out as well.
    fs::create_symlink("a.mp3", e / "link.mp3");
    fs::create_symlink("Sub", e / "linkdir");
    fs::create_symlink("missing", e / "dangling");
    ASSERT_EQ(mkfifo((e / "pipe").c_str(), 0644), 0);

    // UTF-16 order puts the surrogate pair of 😀 before ｚ (U+FF5A); code points would not.
    auto files = s.ListFolder(u"E:\\", false);
    ASSERT_TRUE(files) << Message(files.error());
    EXPECT_EQ(files.value(), (Names{u"a.mp3", u"b.mp3", u"link.mp3", u"😀.mp3", u"ｚ.mp3"}));

    auto all = s.ListFolder(u"E:\\", true);
    ASSERT_TRUE(all);
    // The dot entries come first, then folders and files in one order. "Sub" precedes "a.mp3"
    // because S is 0x53 and a is 0x61, and "link.mp3" precedes "linkdir" because the dot is 0x2E
    // and d is 0x64.
    EXPECT_EQ(all.value(), (Names{u".", u"..", u"Sub", u"a.mp3", u"b.mp3", u"link.mp3", u"linkdir",
                                  u"😀.mp3", u"ｚ.mp3"}));
}

TEST_F(PosixServicesTest, ListingOnAnAbsentOrNoDriveFailsWithTheFolder) {
    // F is in the table but not ready, and D is not in the table; both have to fail rather than
    // look like empty folders.
    test::ExpectListingsFail(s, {u"F:\\", u"D:\\"});
}

TEST_F(PosixServicesTest, NamesThatAreNotUtf8StayReachable) {
    // 0xFF never occurs in UTF-8, and 0xC3 needs a continuation byte but is followed by a dot. The
    // name must survive the way to UTF-16 and back byte for byte, or the listed file could not be
    // opened, copied or deleted.
    const std::string native = "\xFFsong\xC3.mp3";
    file(e / native, "tune");
    fs::create_directory(drives.root('G') / "Dest");

    const auto listed = s.ListFolder(u"E:\\", false);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed.value().size(), 1u);
    const std::u16string name = listed.value()[0];
    EXPECT_EQ(Utf16ToUtf8(name), native);
    const std::u16string path = u"E:\\" + name;

    EXPECT_TRUE(s.EntryExists(path, false));
    EXPECT_EQ(s.FileLength(path).valueOr(-1), 4);
    EXPECT_EQ(s.ReadWholeFile(path).valueOr(""), "tune");
    ASSERT_TRUE(s.CopyFile(path, u"G:\\Dest\\"));
    EXPECT_EQ(test::ReadNative(drives.root('G') / "Dest" / native), "tune");
    ASSERT_TRUE(s.DeleteFile(path));
    EXPECT_FALSE(fs::exists(e / native));
}

// The base fixture is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class EntryExistsTest : public PosixServicesTest,
                        public ::testing::WithParamInterface<ExistsCase> {};

TEST_P(EntryExistsTest, PlainVisibleFilesAndFolders) {
    file(e / "a.mp3");
    file(e / ".hidden");
    fs::create_directories(e / "Sub" / ".hiddenfolder");
    fs::create_symlink("a.mp3", e / "link.mp3");
    ASSERT_EQ(mkfifo((e / "pipe").c_str(), 0644), 0);
    // Each case holds a path and two answers: the first for files alone, the second with folders
    // counted too. The hidden folder shows that a dot name still counts when folders are asked
    // for.
    const ExistsCase& c = GetParam();
    EXPECT_EQ(s.EntryExists(c.path, false), c.withoutFolders);
    EXPECT_EQ(s.EntryExists(c.path, true), c.withFolders);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, EntryExistsTest,
    // The cases every backend shares are in ServicesContractTest.
    ::testing::Values(ExistsCase{"LinkToFile", u"E:\\link.mp3", true, true},
                      ExistsCase{"HiddenFolder", u"E:\\Sub\\.hiddenfolder", false, true},
                      ExistsCase{"NotAFileOrFolder", u"E:\\pipe", false, false},
                      ExistsCase{"NoSuchDrive", u"D:\\a.mp3", false, false},
                      ExistsCase{"SlashInName", u"E:\\Sub/a.mp3", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PosixServicesTest, LinkedFoldersAreFoldersAndLoopsShowAsTheSameFolder) {
    fs::create_directories(e / "Loop" / "Inner");
    // A relative link is resolved from the folder that holds it, so ".." in Inner leads to Loop.
    // The path grows longer while the identity stays that of Loop, which lets a caller recognise
    // the loop.
    fs::create_symlink("..", e / "Loop" / "Inner" / "back");
    file(e / "Loop" / "song.mp3");

    EXPECT_TRUE(s.IsFolder(u"E:\\Loop\\Inner\\back"));
    EXPECT_FALSE(s.IsFolder(u"E:\\Loop\\song.mp3"));
    EXPECT_FALSE(s.IsFolder(u"E:\\Loop\\missing"));
    const auto loop = s.FolderIdentity(u"E:\\Loop");
    const auto back = s.FolderIdentity(u"E:\\Loop\\Inner\\back");
    const auto inner = s.FolderIdentity(u"E:\\Loop\\Inner");
    ASSERT_TRUE(loop && back && inner);
    EXPECT_EQ(back.value(), loop.value());
    EXPECT_FALSE(inner.value() == loop.value());
    // A plain file has no folder identity; asking for one is an error.
    EXPECT_FALSE(s.FolderIdentity(u"E:\\Loop\\song.mp3"));
}

TEST_F(PosixServicesTest, ReadOnlyBitIsTheOwnersWritePermission) {
    file(e / "a.mp3");
    fs::create_directory(e / "Sub");
    ASSERT_TRUE(s.SetAttributes(u"E:\\a.mp3", AttrReadOnly));
    EXPECT_EQ(fs::status(e / "a.mp3").permissions() & fs::perms::owner_write, fs::perms::none);
    // Only writing is taken away; the owner must still be able to read the file.
    EXPECT_NE(fs::status(e / "a.mp3").permissions() & fs::perms::owner_read, fs::perms::none);
    EXPECT_EQ(s.Attributes(u"E:\\a.mp3").valueOr(99), AttrReadOnly);

    // Folders keep the bit here; Wine keeps none on folders.
    ASSERT_TRUE(s.SetAttributes(u"E:\\Sub", AttrFolder | AttrReadOnly));
    EXPECT_EQ(s.Attributes(u"E:\\Sub").valueOr(99), AttrFolder | AttrReadOnly);
}

TEST_F(PosixServicesTest, DeleteFileRemovesALinkButNotItsTarget) {
    file(e / "target.mp3");
    fs::create_symlink("target.mp3", e / "link.mp3");
    EXPECT_TRUE(s.DeleteFile(u"E:\\link.mp3"));
    // is_symlink looks at the entry itself, so it would still be true if the link had stayed.
    EXPECT_FALSE(fs::is_symlink(e / "link.mp3"));
    EXPECT_TRUE(fs::exists(e / "target.mp3"));
}

TEST_F(PosixServicesTest, DeleteFileRemovesAReadOnlyFile) {
    // Unlike on Windows: the folder's permissions decide, not the file's.
    file(e / "ro.mp3");
    fs::permissions(e / "ro.mp3", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_TRUE(s.DeleteFile(u"E:\\ro.mp3"));
    EXPECT_FALSE(fs::exists(e / "ro.mp3"));
}

TEST_F(PosixServicesTest, WriteFileAtomicKeepsThePermissions) {
    // The first content is longer than the second, so bytes of it left behind by the second write
    // would show in the read below.
    ASSERT_TRUE(s.WriteFileAtomic(u"E:\\tumbleload.ini", "first, longer content"));
    // 0640 is neither of the common modes 0644 and 0600, so a newly made file would hardly have it
    // by chance.
    fs::permissions(e / "tumbleload.ini", fs::perms(0640));
    ASSERT_TRUE(s.WriteFileAtomic(u"E:\\tumbleload.ini", "second"));
    EXPECT_EQ(s.ReadWholeFile(u"E:\\tumbleload.ini").valueOr(""), "second");
    EXPECT_EQ(fs::status(e / "tumbleload.ini").permissions(), fs::perms(0640));
    // The write must leave no temporary file beside the settings file.
    EXPECT_EQ(test::EntriesOf(e), (std::vector<std::string>{"tumbleload.ini"}));
}

TEST_F(PosixServicesTest, ShortcutThatCannotBeReadGivesAnErrorNamingIt) {
    file(e / "damaged.lnk", "not a shortcut");
    // 1048576 + 1 bytes, one more than 1 MiB. This file is refused for its size, as the error code
    // at the end of the test shows.
    file(e / "huge.lnk", std::string((1 << 20) + 1, 'L'));
    // Three ways to fail: content that is no shortcut, a file that is too large and a file that
    // does not exist. Each error has to name the path as the caller wrote it.
    for (const char16_t* path : {u"E:\\damaged.lnk", u"E:\\huge.lnk", u"E:\\none.lnk"}) {
        const auto target = s.ShortcutTarget(path);
        ASSERT_FALSE(target) << Utf16ToUtf8(path);
        EXPECT_NE(target.error().message.find(path), std::u16string::npos);
    }
    EXPECT_EQ(s.ShortcutTarget(u"E:\\huge.lnk").error().code, std::errc::file_too_large);
}

TEST_F(PosixServicesTest, NativePathsOfDroppedItems) {
    EXPECT_EQ(s.FromNativePath((e / "Music" / "a.mp3").string()), u"E:\\Music\\a.mp3");
    // A drive's root keeps its trailing backslash, unlike a folder below it.
    EXPECT_EQ(s.FromNativePath(e.string()), u"E:\\");
    EXPECT_EQ(s.FromNativePath("/nowhere/a.mp3"), std::nullopt);
    // An absent drive has no folder to hold anything.
    EXPECT_EQ(s.FromNativePath((drives.root('F') / "a.mp3").string()), std::nullopt);
}

// Drives written by hand, for roots inside roots and links to roots.
class PosixCustomTableTest : public ::testing::Test {
protected:
    TempDir temp;

    // Writes the table to the same drives.txt on each call and builds the services from it. A
    // failure is recorded with its message and gives null; EXPECT is used because ASSERT returns
    // without a value and does not compile in a function that returns one.
    std::unique_ptr<Services> make(const std::string& table, const std::string& appFolder = {}) {
        const fs::path file = temp.writeFile("drives.txt", table);
        auto created = CreatePosixServices(tableOptions(file.string(), appFolder));
        EXPECT_TRUE(created) << Message(created.error());
        return created ? std::move(created.value()) : nullptr;
    }
};

TEST_F(PosixCustomTableTest, AppFolderInProgramFormOrNativeWhenNoDriveHoldsIt) {
    const fs::path outer = temp.makeFolder("e");
    // H lies inside E, so a path below it belongs to both drives. The deepest root wins: the app
    // folder becomes H:\app and not E:\nested dir\app. The space also shows that the root takes
    // the rest of its line.
    const fs::path inner = temp.makeFolder("e/nested dir");
    const std::string table =
        "E 1 ready - " + outer.string() + "\nH 1 ready - " + inner.string() + "\n";
    EXPECT_EQ(make(table, (inner / "app").string())->AppFolder(), u"H:\\app");
    EXPECT_EQ(make(table, outer.string())->AppFolder(), u"E:\\");
    // No drive holds this folder, so its native path is returned unchanged.
    EXPECT_EQ(make(table, "/opt/tumbleload")->AppFolder(), u"/opt/tumbleload");
}

TEST_F(PosixCustomTableTest, RootBehindALinkAlsoMatchesItsResolvedPath) {
    const fs::path real = temp.makeFolder("real");
    fs::create_symlink(real, temp.path() / "alias");
    // The table names only the link. Paths spelled through the link and paths spelled through the
    // real folder must both be recognised as lying on E.
    auto s = make("E 1 ready - " + (temp.path() / "alias").string() + "\n");
    EXPECT_EQ(s->FromNativePath((real / "a.mp3").string()), u"E:\\a.mp3");
    EXPECT_EQ(s->FromNativePath((temp.path() / "alias" / "a.mp3").string()), u"E:\\a.mp3");
}

TEST_F(PosixCustomTableTest, UnreadableOrMalformedTableIsAnError) {
    // The first line has the right form, so the error must point to the second, which repeats the
    // letter E with type 9.
    const fs::path file = temp.writeFile("bad.txt", "E 1 ready - /x\nE 9 ready - /y\n");
    auto bad = CreatePosixServices(tableOptions(file.string()));
    ASSERT_FALSE(bad);
    EXPECT_NE(Message(bad.error()).find("line 2"), std::string::npos) << Message(bad.error());

    auto missing = CreatePosixServices(tableOptions((temp.path() / "none.txt").string()));
    ASSERT_FALSE(missing);
    EXPECT_NE(Message(missing.error()).find("none.txt"), std::string::npos);

    // CreatePlatformServices takes the table's path from this variable. The check after it is an
    // EXPECT, so the variable is removed even when it fails and later tests do not see it.
    setenv("TUMBLELOAD_DRIVES", file.c_str(), 1);
    EXPECT_FALSE(CreatePlatformServices());
    unsetenv("TUMBLELOAD_DRIVES");
}

TEST_F(PosixCustomTableTest, ATableGivenThroughAPipeIsRead) {
    const fs::path root = temp.makeFolder("e");
    const std::string table = "E 1 ready - " + root.string() + "\n";
    // A pipe has no length to ask for and cannot be rewound, so the table has to be read once, up
    // to its end.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Nothing reads yet, so the table must fit in the pipe's buffer; this single short line does.
    ASSERT_EQ(::write(ends[1], table.data(), table.size()), static_cast<ssize_t>(table.size()));
    ::close(ends[1]);
    // The write end is already closed, which lets the reader see the end of the data. Were it
    // open, the read would wait forever. The path under /dev/fd names the read end, which
    // therefore stays open until the call returns.
    auto s = CreatePosixServices(tableOptions("/dev/fd/" + std::to_string(ends[0])));
    ::close(ends[0]);
    ASSERT_TRUE(s) << Message(s.error());
    EXPECT_TRUE(s.value()->DriveExists(u'E'));
}

// OpenExplorer against a stand-in file manager in a folder that PATH names alone.
class OpenExplorerTest : public ::testing::Test {
protected:
    TempDir temp;
    // getenv gives null for an unset variable, and a std::string must not be built from null; such
    // a variable is saved as an empty string.
    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";

    // Runs even when an assertion ends a test early, so the changed PATH and HOME do not reach
    // later tests.
    ~OpenExplorerTest() override {
        setenv("PATH", savedPath.c_str(), 1);
        setenv("HOME", savedHome.c_str(), 1);
    }
    std::unique_ptr<Services> services() {
        const fs::path table = temp.writeFile("drives.txt", "");
        return std::move(CreatePosixServices(tableOptions(table.string(), "/")).value());
    }
};

TEST_F(OpenExplorerTest, MissingFileManagerIsAnError) {
    // PATH names one empty folder, so the search for a file manager finds nothing. The failure to
    // start it must come back to the caller as an error.
    setenv("PATH", temp.makeFolder("empty").c_str(), 1);
    const auto opened = services()->OpenExplorer();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, std::errc::no_such_file_or_directory);
}

TEST_F(OpenExplorerTest, StartsTheFileManagerOnHomeAndLeavesNoChild) {
    const fs::path bin = temp.makeFolder("bin");
    const fs::path fifo = temp.path() / "started";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The stand-in reports its argument through the pipe; the read below waits for it.
    const std::string script = "#!/bin/sh\nprintf '%s' \"$1\" > '" + fifo.string() + "'\n";
    // The script is installed under both names because Linux desktops use xdg-open and macOS uses
    // open. It runs through /bin/sh by its full path, so the reduced PATH does not get in its way.
    for (const char* name : {"xdg-open", "open"}) {
        temp.writeFile("bin/" + std::string(name), script);
        fs::permissions(bin / name, fs::perms(0755));
    }
    // The spaces check that the folder is passed as one argument; if it were split, the script
    // would report only the first word.
    const fs::path home = temp.makeFolder("home of ann");
    setenv("PATH", bin.c_str(), 1);
    setenv("HOME", home.c_str(), 1);

    ASSERT_TRUE(services()->OpenExplorer());
    int status = 0;
    // With WNOHANG, 0 would mean a child still running and a positive number one not yet
    // collected; -1 with ECHILD means there is none. The script cannot have finished, since its
    // write to the pipe waits for the reader below, so it must be running without being this
    // process's child.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(test::ReadNative(fifo), home.string());
}

} // namespace
} // namespace tl

namespace tl {
namespace {

using test::Drives;

// A volume is told apart by its folder, whatever letter it has.
TEST(PosixVolumes, AVolumeKeepsItsIdentityUnderAnotherLetter) {
    Drives drives{{{'E', 1}, {'F', 1}, {'G', 1, false}}};
    auto e = drives.services().VolumeIdentity(u'E');
    auto f = drives.services().VolumeIdentity(u'F');
    ASSERT_TRUE(e && f);
    // The identity is built from the folder's path and holds no letter, which is why it can stay
    // the same when the letter changes.
    EXPECT_EQ(e.value(), u"root " + Utf8ToUtf16(drives.root('E').string()));
    EXPECT_NE(e.value(), f.value());
    // G is listed but not ready and Q is not listed; neither has an identity.
    EXPECT_FALSE(drives.services().VolumeIdentity(u'G'));
    EXPECT_FALSE(drives.services().VolumeIdentity(u'Q'));
    // The new table gives the folder of the former E to K. The identity taken before the change
    // must equal the one read for K.
    drives.rewrite({{'K', 1, true, "-", "drive-E"}});
    auto k = drives.services().VolumeIdentity(u'K');
    ASSERT_TRUE(k);
    EXPECT_EQ(k.value(), e.value());
}

// The parents of a folder are those of the folder its path leads to, links seen through.
TEST(PosixVolumes, AFoldersAncestryIsWhereItReallyLies) {
    Drives drives{{{'E', 1}, {'F', 1}}};
    Services& s = drives.services();
    std::filesystem::create_directories(drives.root('F') / "Real/Sub");
    std::filesystem::create_directories(drives.root('E') / "Music");
    std::filesystem::create_directory_symlink(drives.root('F') / "Real", drives.root('E') / "Link");
    const auto id = [&](const std::u16string& path) { return s.FolderIdentity(path).value(); };

    auto plain = s.FolderAncestry(u"E:\\Music");
    ASSERT_TRUE(plain);
    // The list starts with the folder itself and goes up one parent at a time, so it holds at
    // least Music, the root of E and the system's root.
    ASSERT_GE(plain.value().size(), 3u);
    EXPECT_EQ(plain.value()[0], id(u"E:\\Music"));
    EXPECT_EQ(plain.value()[1], id(u"E:\\"));
    struct stat root;
    ASSERT_EQ(::stat("/", &root), 0);
    // A FolderId is made of the device and inode numbers, so the expected end of the list can be
    // built from stat alone.
    EXPECT_EQ(plain.value().back(),
              (FolderId{static_cast<uint64_t>(root.st_dev), static_cast<uint64_t>(root.st_ino)}))
        << "ends at /";

    // The path is written through E, but the link leads to Real on F. The parents must be those on
    // F, and the root of E must not appear, because the folder does not lie in it.
    auto linked = s.FolderAncestry(u"E:\\Link\\Sub");
    ASSERT_TRUE(linked);
    ASSERT_GE(linked.value().size(), 3u);
    EXPECT_EQ(linked.value()[0], id(u"F:\\Real\\Sub"));
    EXPECT_EQ(linked.value()[1], id(u"F:\\Real"));
    EXPECT_EQ(linked.value()[2], id(u"F:\\"));
    EXPECT_EQ(std::count(linked.value().begin(), linked.value().end(), id(u"E:\\")), 0);

    // A folder that does not exist gives an error, not an empty list.
    EXPECT_FALSE(s.FolderAncestry(u"E:\\Missing"));
}

} // namespace
} // namespace tl
