// The Win32 services on the drive letters that scripts/test-windows prepared under Wine:
// drive members, listings, attributes, whole files, shortcuts and the file explorer.
#include "services/win32/Win32Services.h"

#include "ServicesContract.h"
#include "Win32Files.h"
#include "base/Cp932.h"
#include "base/Text.h"
#include "services/PathHelpers.h"
#include "support/ShortcutBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::Drives;
using test::EntriesOf;
using test::ExistsCase;
using test::Message;

using Names = std::vector<std::u16string>;

Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The prepared letters are the real ones here (only the tests' C: is renamed), so the real
// services are tested directly; the fixture only makes and clears the drives' folders.
class Win32ServicesTest : public ::testing::Test {
protected:
    Drives drives{
        {{'E', 1}, {'G', 4}, {'J', 4, false}, {'K', 1, false}, {'L', 2}, {'N', 3}, {'R', 5}}};
    std::unique_ptr<Services> owned = CreateWin32Services({});
    Services& s = *owned;
    fs::path e = drives.root('E');

    void file(const fs::path& p, const std::string& bytes = "data") { test::WriteBytes(p, bytes); }
};

TEST_F(Win32ServicesTest, AFoldersAncestryRunsUpToItsVolumesRoot) {
    fs::create_directories(e / "Music/Sub");
    auto ancestry = s.FolderAncestry(u"E:\\Music\\Sub");
    ASSERT_TRUE(ancestry) << Message(ancestry.error());
    ASSERT_GE(ancestry.value().size(), 3u);
    EXPECT_EQ(ancestry.value()[0], s.FolderIdentity(u"E:\\Music\\Sub").value());
    EXPECT_EQ(ancestry.value()[1], s.FolderIdentity(u"E:\\Music").value());
    EXPECT_EQ(ancestry.value()[0], s.FolderAncestry(u"E:\\MUSIC\\sub\\").value()[0]);
    EXPECT_FALSE(s.FolderAncestry(u"E:\\Missing"));

    auto volume = s.VolumeIdentity(u'E');
    ASSERT_TRUE(volume) << Message(volume.error());
    // The whole serial number, both halves in four hexadecimal digits.
    const std::u16string& serial = volume.value();
    EXPECT_TRUE(serial.size() == 16 && serial.starts_with(u"serial ") && serial[11] == u'-' &&
                std::all_of(serial.begin() + 7, serial.end(),
                            [](char16_t c) {
                                return c == u'-' || (c >= u'0' && c <= u'9') ||
                                       (c >= u'A' && c <= u'F');
                            }))
        << Utf16ToUtf8(serial);
    EXPECT_EQ(s.VolumeIdentity(u'e').value(), volume.value());
    EXPECT_FALSE(s.VolumeIdentity(u'K'));
}

TEST_F(Win32ServicesTest, DriveMembersComeFromTheSystem) {
    struct Case {
        const char* name;
        char16_t letter;
        bool exists;
        bool ready;
        int16_t kind;
    };
    // Wine takes the kinds from its drive registry key; a letter whose folder is missing
    // stands for a drive without media, which keeps its kind.
    const Case cases[] = {
        {"removable", u'E', true, true, 1},
        {"lower-case letter", u'e', true, true, 1},
        {"fixed", u'L', true, true, 2},
        {"network", u'N', true, true, 3},
        {"CD-ROM", u'G', true, true, 4},
        {"RAM disk", u'R', true, true, 5},
        {"CD-ROM without a disc", u'J', true, false, 4},
        {"removable without media", u'K', true, false, 1},
        {"Wine's system drive", u'C', true, true, 2},
        {"no drive", u'Q', false, false, 0},
        {"not a letter", u'1', false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.DriveExists(c.letter), c.exists);
        EXPECT_EQ(s.IsReady(c.letter), c.ready);
        EXPECT_EQ(s.DriveType(c.letter), c.kind);
        EXPECT_EQ(s.FreeSpace(c.letter).ok(), c.ready);
    }
    const auto absent = s.FreeSpace(u'J');
    ASSERT_FALSE(absent);
    EXPECT_NE(Message(absent.error()).find("J:"), std::string::npos) << Message(absent.error());
}

TEST_F(Win32ServicesTest, FreeSpaceIsWhatTheCallerMayUse) {
    const auto free = s.FreeSpace(u'E');
    ASSERT_TRUE(free);
    const auto space = fs::space(e);
    // Other programs write to the same disk meanwhile; the order of magnitude must match.
    EXPECT_NEAR(static_cast<double>(free.value()), static_cast<double>(space.available), 256e6);
    EXPECT_GT(free.value(), 0);
}

TEST_F(Win32ServicesTest, RemovableDriveWhoseFolderIsGoneIsNotReady) {
    // How Wine shows a card taken out of its reader; a fixed disk would vanish altogether.
    fs::remove(e);
    EXPECT_TRUE(s.DriveExists(u'E'));
    EXPECT_FALSE(s.IsReady(u'E'));
    EXPECT_EQ(s.DriveType(u'E'), 1);
    EXPECT_FALSE(s.FreeSpace(u'E'));
    EXPECT_FALSE(s.EntryExists(u"E:\\", true));
}

TEST_F(Win32ServicesTest, ListingsLeaveOutHiddenAndSystemEntries) {
    for (const char* name : {"b.mp3", "a.mp3", "hidden.mp3", "system.mp3", ".dot.mp3", "曲.mp3",
                             "😀.mp3", "Sub/x.mp3", "Hidden Sub/y.mp3", ".cache/z.mp3"})
        drives.temp().writeFile("drive-E/" + std::string(name), "x");
    test::AddHiddenAttribute(e / "hidden.mp3");
    test::AddSystemAttribute(e / "system.mp3");
    test::AddHiddenAttribute(e / "Hidden Sub");

    // Wine marks names that begin with a dot hidden, as a Linux file manager hides them.
    const auto files = s.ListFolder(u"E:\\", false);
    ASSERT_TRUE(files) << Message(files.error());
    EXPECT_EQ(sorted(files.value()), (Names{u"a.mp3", u"b.mp3", u"曲.mp3", u"😀.mp3"}));

    const auto all = s.ListFolder(u"E:\\", true);
    ASSERT_TRUE(all);
    ASSERT_GE(all.value().size(), 2u);
    EXPECT_EQ(all.value()[0], u".");
    EXPECT_EQ(all.value()[1], u"..");
    EXPECT_EQ(sorted(all.value()),
              (Names{u".", u"..", u"Sub", u"a.mp3", u"b.mp3", u"曲.mp3", u"😀.mp3"}));
    // The listing knows which names are folders.
    EXPECT_TRUE(s.IsFolder(u"E:\\Sub"));
    EXPECT_FALSE(s.IsFolder(u"E:\\a.mp3"));
    EXPECT_TRUE(s.IsFolder(u"E:\\Hidden Sub"));
    EXPECT_FALSE(s.IsFolder(u"E:\\missing"));
}

TEST_F(Win32ServicesTest, ListingsOfFilesDrivesWithoutDiscsAndDriveRelativeFoldersFail) {
    fs::create_directory(e / "Empty");
    file(e / "a.mp3");
    EXPECT_EQ(s.ListFolder(u"G:\\", true).valueOr({}), (Names{u".", u".."}));
    test::ExpectListingsFail(s, {u"E:\\a.mp3\\", u"J:\\", u"Q:\\", u"E:Empty"});
}

class EntryExistsTest : public Win32ServicesTest,
                        public ::testing::WithParamInterface<ExistsCase> {};

TEST_P(EntryExistsTest, PlainVisibleFilesAndFolders) {
    file(e / "a.mp3");
    file(e / ".hidden");
    file(e / "hidden.mp3");
    test::AddHiddenAttribute(e / "hidden.mp3");
    file(e / "system.mp3");
    test::AddSystemAttribute(e / "system.mp3");
    file(e / "readonly.mp3");
    fs::permissions(e / "readonly.mp3", fs::perms::owner_write, fs::perm_options::remove);
    fs::create_directories(e / "Sub" / "HiddenFolder");
    test::AddHiddenAttribute(e / "Sub" / "HiddenFolder");
    const ExistsCase& c = GetParam();
    EXPECT_EQ(s.EntryExists(c.path, false), c.withoutFolders);
    EXPECT_EQ(s.EntryExists(c.path, true), c.withFolders);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, EntryExistsTest,
    // The cases every backend shares are in ServicesContractTest.
    ::testing::Values( // Unlike POSIX, names on Windows match whatever their case.
        ExistsCase{"OtherCase", u"E:\\A.MP3", true, true},
        ExistsCase{"ReadOnlyFile", u"E:\\readonly.mp3", true, true},
        ExistsCase{"HiddenFile", u"E:\\hidden.mp3", false, false},
        ExistsCase{"SystemFile", u"E:\\system.mp3", false, false},
        ExistsCase{"HiddenFolder", u"E:\\Sub\\HiddenFolder", false, true},
        ExistsCase{"FileAsAFolder", u"E:\\a.mp3\\", false, false},
        ExistsCase{"NoSuchDrive", u"Q:\\a.mp3", false, false},
        // It does not depend on the current folder.
        ExistsCase{"DriveRelative", u"E:a.mp3", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Win32ServicesTest, FolderIdentityIsTheSameWhateverTheSpelling) {
    fs::create_directories(e / "Loop" / "Inner");
    file(e / "Loop" / "song.mp3");
    fs::create_directories(drives.root('G') / "Loop");

    const auto loop = s.FolderIdentity(u"E:\\Loop");
    const auto spelled = s.FolderIdentity(u"e:\\LOOP\\");
    const auto inner = s.FolderIdentity(u"E:\\Loop\\Inner");
    const auto other = s.FolderIdentity(u"G:\\Loop");
    ASSERT_TRUE(loop && spelled && inner && other);
    EXPECT_EQ(spelled.value(), loop.value());
    EXPECT_FALSE(inner.value() == loop.value());
    EXPECT_FALSE(other.value() == loop.value());
    EXPECT_TRUE(s.FolderIdentity(u"E:\\"));
    for (const char16_t* path : {u"E:\\Loop\\song.mp3", u"E:\\Loop\\missing", u"K:\\"}) {
        const auto failed = s.FolderIdentity(path);
        ASSERT_FALSE(failed) << Utf16ToUtf8(path);
        EXPECT_NE(failed.error().message.find(path), std::u16string::npos);
    }
}

TEST_F(Win32ServicesTest, ReadOnlyBitIsTheReadOnlyAttributeAndTheOthersStay) {
    file(e / "a.mp3");
    test::AddHiddenAttribute(e / "a.mp3");
    ASSERT_TRUE(s.SetAttributes(u"E:\\a.mp3", AttrReadOnly));
    EXPECT_TRUE(test::HasReadOnlyAttribute(e / "a.mp3"));
    EXPECT_EQ(s.Attributes(u"E:\\a.mp3").valueOr(99), AttrReadOnly);
    // Hidden is not the caller's business: clearing the read-only bit leaves it.
    ASSERT_TRUE(s.SetAttributes(u"E:\\a.mp3", 0));
    EXPECT_FALSE(test::HasReadOnlyAttribute(e / "a.mp3"));
    EXPECT_TRUE(test::HasHiddenAttribute(e / "a.mp3"));
    EXPECT_EQ(s.Attributes(u"E:\\a.mp3").valueOr(99), 0);
}
TEST_F(Win32ServicesTest, DeleteFileRefusesAReadOnlyFile) {
    file(e / "ro.mp3");
    fs::permissions(e / "ro.mp3", fs::perms::owner_write, fs::perm_options::remove);
    // The caller clears the read-only bit first; the system refuses otherwise.
    EXPECT_FALSE(s.DeleteFile(u"E:\\ro.mp3"));
    EXPECT_TRUE(fs::exists(e / "ro.mp3"));
}
TEST_F(Win32ServicesTest, PathsLongerThanMaxPathWork) {
    // std::filesystem stops at MAX_PATH, so the fixture could not remove this tree itself.
    struct RemoveLater {
        fs::path top;
        ~RemoveLater() { test::RemoveTree(top); }
    } removeLater{e / "a folder name of some length"};
    std::u16string folder = u"E:";
    while (folder.size() < 300)
        folder += u"\\a folder name of some length";
    ASSERT_TRUE(MakePath(s, folder));
    EXPECT_TRUE(s.EntryExists(folder, true));
    const std::u16string song = folder + u"\\曲.mp3";
    ASSERT_TRUE(s.WriteFileAtomic(song, "tune"));
    EXPECT_EQ(s.FileLength(song).valueOr(-1), 4);
    EXPECT_EQ(s.ListFolder(folder + u"\\", true).valueOr({}), (Names{u".", u"..", u"曲.mp3"}));
    ASSERT_TRUE(s.CopyFile(song, u"E:\\"));
    EXPECT_EQ(test::ReadNative(e / u8"曲.mp3"), "tune");
    ASSERT_TRUE(s.CopyFile(u"E:\\曲.mp3", folder + u"\\"));
    EXPECT_TRUE(s.DeleteFile(song));
    EXPECT_FALSE(s.EntryExists(song, false));
}

TEST_F(Win32ServicesTest, WriteFileAtomicKeepsReadOnlyAndLeavesAHeldFileAlone) {
    ASSERT_TRUE(s.WriteFileAtomic(u"E:\\tumbleload.ini", "first, longer content"));
    ASSERT_TRUE(s.WriteFileAtomic(u"E:\\tumbleload.ini", "second"));
    EXPECT_FALSE(test::HasHiddenAttribute(e / "tumbleload.ini"));

    // A read-only settings file is replaced like the POSIX one, and stays read-only.
    fs::permissions(e / "tumbleload.ini", fs::perms::owner_write, fs::perm_options::remove);
    ASSERT_TRUE(s.WriteFileAtomic(u"E:\\tumbleload.ini", "third"));
    EXPECT_EQ(test::ReadNative(e / "tumbleload.ini"), "third");
    EXPECT_TRUE(test::HasReadOnlyAttribute(e / "tumbleload.ini"));
    fs::permissions(e / "tumbleload.ini", fs::perms::owner_write, fs::perm_options::add);

    // A file that another program holds open cannot be replaced; it stays as it was.
    {
        test::HeldOpen held(e / "tumbleload.ini");
        const auto refused = s.WriteFileAtomic(u"E:\\tumbleload.ini", "fourth");
        ASSERT_FALSE(refused);
        EXPECT_NE(Message(refused.error()).find("E:\\tumbleload.ini"), std::string::npos);
    }
    EXPECT_EQ(test::ReadNative(e / "tumbleload.ini"), "third");
    EXPECT_EQ(EntriesOf(e), (std::vector<std::string>{"tumbleload.ini"}));
}
TEST_F(Win32ServicesTest, AnEntryThatIsNoRegularFileIsRefusedAndLeftAsItIs) {
    const std::string refusal = " is not a regular file (a folder); it was left as it is";
    fs::create_directories(e / "tumbleload.ini" / "inside");
    const auto read = s.ReadWholeFile(u"E:\\tumbleload.ini");
    ASSERT_FALSE(read);
    EXPECT_EQ(Message(read.error()), "E:\\tumbleload.ini" + refusal);
    const auto written = s.WriteFileAtomic(u"E:\\tumbleload.ini", "new settings");
    ASSERT_FALSE(written);
    EXPECT_EQ(Message(written.error()), "E:\\tumbleload.ini" + refusal);
    EXPECT_TRUE(fs::is_directory(e / "tumbleload.ini" / "inside"));
    EXPECT_EQ(EntriesOf(e), std::vector<std::string>{"tumbleload.ini"});

    // A device name is never read as a file.
    const auto device = s.ReadWholeFile(u"E:\\NUL");
    ASSERT_FALSE(device);
    EXPECT_EQ(Message(device.error()),
              "E:\\NUL is not a regular file (a device); it was left as it is");
}

TEST_F(Win32ServicesTest, ALockThatCannotBeBesideTheSettingsIsTakenInTheUsersOwnFolder) {
    const fs::path appData = drives.root('L') / "AppData";
    fs::create_directories(appData);
    // The C runtime passes it on to the system's environment, which the services read.
    ASSERT_EQ(_putenv_s("LOCALAPPDATA", appData.string().c_str()), 0);
    fs::create_directories(e / "Settings" / "tumbleload.ini.lock");
    {
        auto lock = s.LockInstance(u"E:\\Settings\\tumbleload.ini.lock");
        _putenv_s("LOCALAPPDATA", "");
        ASSERT_TRUE(lock) << Message(lock.error());
        EXPECT_NE(lock.value(), nullptr);
        const std::vector<std::string> locks = EntriesOf(appData / "Tumbleload");
        ASSERT_EQ(locks.size(), 1u);
        EXPECT_EQ(locks[0].substr(locks[0].size() - 5), ".lock");
    }
    EXPECT_TRUE(fs::is_directory(e / "Settings" / "tumbleload.ini.lock"));
    EXPECT_EQ(EntriesOf(e / "Settings"), std::vector<std::string>{"tumbleload.ini.lock"});
}

TEST_F(Win32ServicesTest, ReadWholeFileOnNoSuchDriveFailsWithThePath) {
    const auto read = s.ReadWholeFile(u"Q:\\a");
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message.find(u"Q:\\a"), std::u16string::npos);
}
TEST_F(Win32ServicesTest, AppFolderHoldsTheTestProgram) {
    const std::u16string folder = s.AppFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), u'\\');
    EXPECT_TRUE(s.EntryExists(folder + u"\\services_win32_test.exe", false)) << Utf16ToUtf8(folder);
    EXPECT_EQ(CreateWin32Services({u"E:\\"})->AppFolder(), u"E:\\");
}

TEST_F(Win32ServicesTest, DroppedPathsAreAlreadyInProgramForm) {
    EXPECT_EQ(s.FromNativePath("E:/Music/a.mp3"), u"E:\\Music\\a.mp3");
    EXPECT_EQ(s.FromNativePath("E:/"), u"E:\\");
    EXPECT_EQ(s.FromNativePath("//server/share/a.mp3"), std::nullopt);
}

struct ShortcutCase {
    const char* name;
    bool shell;
    uint16_t entryVersion; // of the ID list's file entries
};

// Shortcuts, read through the shell and through the portable reader.
class Win32ShortcutTest : public Win32ServicesTest,
                          public ::testing::WithParamInterface<ShortcutCase> {
protected:
    std::unique_ptr<Services> reader = CreateWin32Services({{}, GetParam().shell});

    std::string cp932(std::u16string_view text) { return ToCp932(text).value(); }
};

TEST_P(Win32ShortcutTest, JapaneseTargetsComeOutWhole) {
    // Wine's ANSI code page is not 932 here: a target read through it would be garbled.
    const std::u16string target = u"E:\\Music\\日本語\\ソ表.mp3";
    drives.temp().writeFile("drive-E/song.lnk", test::ShortcutBuilder()
                                                    .idList(target, GetParam().entryVersion)
                                                    .localPath(cp932(target), target)
                                                    .build());
    drives.temp().writeFile("drive-E/Links/ansi only.LNK",
                            test::ShortcutBuilder().localPath(cp932(target)).build());
    drives.temp().writeFile("drive-E/damaged.lnk", "not a shortcut");

    const auto full = reader->ShortcutTarget(u"E:\\song.lnk");
    ASSERT_TRUE(full) << Message(full.error());
    EXPECT_EQ(full.value(), target);
    const auto ansi = reader->ShortcutTarget(u"E:\\Links\\ansi only.LNK");
    ASSERT_TRUE(ansi) << Message(ansi.error());
    EXPECT_EQ(ansi.value(), target);
    EXPECT_EQ(ResolveShortcut(*reader, u"E:\\song.lnk"), target);

    for (const char16_t* path : {u"E:\\damaged.lnk", u"E:\\none.lnk", u"K:\\a.lnk"}) {
        const auto failed = reader->ShortcutTarget(path);
        ASSERT_FALSE(failed) << Utf16ToUtf8(path);
        EXPECT_NE(failed.error().message.find(path), std::u16string::npos)
            << Message(failed.error());
    }
}

// Windows writes version 9 file entries; Wine's shell reads the long names of version 3 entries
// only, so the shell is given those here.
INSTANTIATE_TEST_SUITE_P(Readers, Win32ShortcutTest,
                         ::testing::Values(ShortcutCase{"Shell", true, 3},
                                           ShortcutCase{"PortableReader", false, 9},
                                           ShortcutCase{"PortableReaderOlderEntries", false, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// OpenExplorer against a stand-in explorer.exe in a Windows folder that WINDIR names.
class OpenExplorerTest : public Win32ServicesTest {
protected:
    fs::path windows = drives.temp().makeFolder("drive-E/The Windows");
    test::NamedEvent started{"tumbleload-explorer-started"};
    test::NamedEvent release{"tumbleload-explorer-release"};
    test::NamedEvent done{"tumbleload-explorer-done"};

    ~OpenExplorerTest() override {
        release.set();
        if (started.isSet())
            done.waitSet();
        test::SetEnvironment("WINDIR", savedWindir);
    }

    std::string savedWindir = std::getenv("WINDIR") ? std::getenv("WINDIR") : "";
};

TEST_F(OpenExplorerTest, StartsExplorerFromWindirWithoutWaitingForIt) {
    const std::u16string standIn = s.AppFolder() + u"\\explorer_standin.exe";
    fs::copy_file(fs::path(reinterpret_cast<const wchar_t*>(standIn.c_str())),
                  windows / "explorer.exe");
    test::SetEnvironment("WINDIR", "E:\\The Windows\\");

    ASSERT_TRUE(s.OpenExplorer());
    ASSERT_TRUE(started.waitSet());
    // The stand-in stays until it is let go: had OpenExplorer waited, it would have ended.
    EXPECT_FALSE(done.isSet());
    release.set();
    EXPECT_TRUE(done.waitSet());
    const std::string line = test::ReadNative(windows / "command-line.txt");
    const std::u16string commandLine(reinterpret_cast<const char16_t*>(line.data()),
                                     line.size() / 2);
    EXPECT_EQ(commandLine, u"\"E:\\The Windows\\explorer.exe\"");
}

TEST_F(OpenExplorerTest, MissingExplorerIsAnErrorNamingIt) {
    test::SetEnvironment("WINDIR", "E:\\The Windows");
    const auto opened = s.OpenExplorer();
    ASSERT_FALSE(opened);
    EXPECT_NE(Message(opened.error()).find("E:\\The Windows\\explorer.exe"), std::string::npos)
        << Message(opened.error());
}

} // namespace
} // namespace tl

namespace tl {
namespace {

// Wine keeps no read-only bit on folders, so an unwritable folder is a missing one here. The
// question changes nothing: no file is made, not even for a moment, which would have moved the
// folder's modification time on; a file is no folder to write into.
TEST_F(Win32ServicesTest, AFolderIsWritableWhereAFileCanBeMadeAndNothingIsMadeToTellIt) {
    fs::create_directories(e / "App");
    file(e / "App/tumbleload.exe", "program");
    const auto listing = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    test::MakeOld(e / "App");
    test::MakeOld(e);
    const auto names = listing(e / "App"), rootNames = listing(e);
    const auto folderTime = fs::last_write_time(e / "App");
    const auto rootTime = fs::last_write_time(e);
    EXPECT_TRUE(s.CanWriteFolder(u"E:\\App"));
    EXPECT_TRUE(s.CanWriteFolder(u"E:\\App\\"));
    EXPECT_TRUE(s.CanWriteFolder(u"E:\\"));
    EXPECT_EQ(listing(e / "App"), names);
    EXPECT_EQ(listing(e), rootNames);
    EXPECT_EQ(fs::last_write_time(e / "App"), folderTime);
    EXPECT_EQ(fs::last_write_time(e), rootTime);
    EXPECT_FALSE(s.CanWriteFolder(u"E:\\App\\tumbleload.exe"));
    EXPECT_FALSE(s.CanWriteFolder(u"E:\\Missing"));
    EXPECT_FALSE(s.CanWriteFolder(u"K:\\"));
}

TEST_F(Win32ServicesTest, TheUsersSettingsFolderIsTumbleloadInTheRoamingApplicationData) {
    const std::string kept = std::getenv("APPDATA") ? std::getenv("APPDATA") : "";
    test::SetEnvironment("APPDATA", "E:\\Users\\me\\AppData\\Roaming");
    EXPECT_EQ(s.UserSettingsFolder().valueOr({}), u"E:\\Users\\me\\AppData\\Roaming\\Tumbleload");
    test::SetEnvironment("APPDATA", "E:\\Roaming\\");
    EXPECT_EQ(s.UserSettingsFolder().valueOr({}), u"E:\\Roaming\\Tumbleload");
    test::SetEnvironment("APPDATA", kept);
    // The lock of an installed program lies beside its settings.
    EXPECT_FALSE(s.UserRuntimeFolder().has_value());
}

TEST_F(Win32ServicesTest, TheUsersCacheFolderIsTumbleloadInTheLocalApplicationData) {
    const std::string kept = std::getenv("LOCALAPPDATA") ? std::getenv("LOCALAPPDATA") : "";
    test::SetEnvironment("LOCALAPPDATA", "E:\\Users\\me\\AppData\\Local");
    EXPECT_EQ(s.UserCacheFolder().valueOr({}), u"E:\\Users\\me\\AppData\\Local\\Tumbleload");
    test::SetEnvironment("LOCALAPPDATA", kept);
}

} // namespace
} // namespace tl
