// Start-up: the first run's defaults, a normal start, and a damaged settings file.
#include "Drives.h"
#include "ForwardingServices.h"
#include "services/Services.h"
#include "settings/MainC.h"
#include "settings/SettingsCodec.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace tl {
namespace {

using test::AppFolderServices;
using test::Drives;
using test::ReadNative;

// Takes the place of the real windows that Main drives. Dialogs, failure messages and the wake
// call each append one word to `shown` in call order, so comparing the whole vector also proves
// that nothing else came up. A damage report leaves no word there: it goes to `damaged`, which a
// test has to check separately.
struct RecordingWindows : StartupWindows {
    std::vector<std::string> shown;
    // Stays empty until a report arrives, so "no damage reported" can be told from a report with
    // empty fields.
    std::optional<LoadReport> damaged;
    void ShowMainWindow() override { shown.push_back("main"); }
    void ShowLibraryDialog() override { shown.push_back("library"); }
    void ShowDeviceDialog() override { shown.push_back("device"); }
    void ReportDamagedSettings(const LoadReport& r) override { damaged = r; }
    void ReportSaveFailure(const Error&) override { shown.push_back("save failure"); }
    // Dropped at once, so that a test can start again on the same file.
    void KeepInstanceLock(std::unique_ptr<InstanceLock>) override { ++locksTaken; }
    void ReportNoInstanceLock(const Error&) override { shown.push_back("no lock"); }
    void WakeRunningInstance() override { shown.push_back("wake"); }
    // Counts the locks that Main handed over. It stays 0 when a start got no lock.
    int locksTaken = 0;
};

class Startup : public ::testing::Test {
protected:
    // One drive, C:, of kind code 2. It outlives the services that each test builds over
    // drives.services(), because those are locals of the test body.
    Drives drives{{{'C', 2}}};
    SetParState state;
    RecordingWindows windows;
};

TEST_F(Startup, FirstRunSavesDefaultsAndShowsTheLibraryDialog) {
    // Drives makes only the root of C:, so the program's folder below it must exist before Main
    // can save into it.
    drives.temp().makeFolder("drive-C/Apps/Tumbleload");
    AppFolderServices services(drives.services(), u"C:\\Apps\\Tumbleload");
    Main(state, services, windows);

    EXPECT_EQ(state.IniPath, u"C:\\Apps\\Tumbleload\\tumbleload.ini");
    EXPECT_EQ(windows.shown, std::vector<std::string>{"library"});
    EXPECT_EQ(state.EditMode, EditFirstRun);
    EXPECT_EQ(state.SelectedIndex, 1);
    EXPECT_EQ(state.Header.LibraryPath, u"C:\\Apps\\Tumbleload");
    // ASSERT, not EXPECT: Devices(1) below needs a first profile, so the test stops here if there
    // is none.
    ASSERT_EQ(state.Header.DeviceCount, 1);
    const DeviceProfile& p = state.Devices(1);
    EXPECT_EQ(p.Name, u"");
    EXPECT_EQ(p.DriveKind, 1);
    EXPECT_EQ(p.DestPath, u"C:\\Apps\\Tumbleload");
    EXPECT_EQ(p.DestSubPath, u"Apps\\Tumbleload");
    EXPECT_EQ(p.Extensions, u".mp3");
    EXPECT_EQ(p.CapacityMB, 128);
    EXPECT_EQ(p.ReSearch, 1);
    // Written before the user changed anything.
    const std::string bytes = ReadNative(drives.root('C') / "Apps/Tumbleload/tumbleload.ini");
    // 83 bytes. The two 18s are C:\Apps\Tumbleload, once as library path and once as destination
    // path; 15 is Apps\Tumbleload and 4 is .mp3. The empty name adds nothing, and 12 and 16 are
    // left for everything that is not text.
    EXPECT_EQ(bytes.size(), 12u + 18 + 16 + 18 + 15 + 4);

    // Ended before the device settings dialog's OK: the next start leads through the first run
    // again, and leaves the file as it is.
    SetParState next;
    RecordingWindows nextWindows;
    // This start can get the lock only because RecordingWindows dropped the first one inside
    // KeepInstanceLock.
    Main(next, services, nextWindows);
    EXPECT_EQ(nextWindows.shown, std::vector<std::string>{"library"});
    EXPECT_EQ(next.EditMode, EditFirstRun);
    EXPECT_EQ(next.SelectedIndex, 1);
    EXPECT_EQ(next.Header.LibraryPath, u"C:\\Apps\\Tumbleload");
    EXPECT_EQ(next.Devices, state.Devices);
    EXPECT_FALSE(nextWindows.damaged.has_value());
    // Compares bytes, so a start that saved the same settings in any other form would fail here.
    EXPECT_EQ(ReadNative(drives.root('C') / "Apps/Tumbleload/tumbleload.ini"), bytes);
}

// The settings that a first start in `folder` saves, with `change` applied.
std::string FirstRunBytes(const std::u16string& folder,
                          const std::function<void(SetParState&)>& change = nullptr) {
    // Goes through the program's own defaults and encoder, so the bytes follow any change of
    // either. `change` runs after the defaults are set and before encoding; left out, it is an
    // empty function and is skipped.
    SetParState s;
    SetFirstRunDefaults(s, folder);
    if (change)
        change(s);
    return EncodeSettings(s.Header, s.Devices).value();
}

// Main has to tell from the bytes alone whether the user ever confirmed the settings. Each case
// writes one file and checks which way Main goes, and that it leaves the file alone.
TEST_F(Startup, OnlyTheUntouchedFirstRunDefaultsStartTheFirstRunAgain) {
    drives.temp().makeFolder("drive-C/Tumbleload");
    AppFolderServices services(drives.services(), u"C:\\Tumbleload");
    struct Case {
        const char* name;
        std::string bytes;
        bool firstRun;
    };
    // Replacing the library path, or the whole profile by the defaults for another folder, still
    // counts as untouched. Changing one field inside the profile does not: with the destination
    // C:\Tumbleload the default subfolder is Tumbleload, so Music there marks a choice by the
    // user.
    const Case cases[] = {
        {"the defaults", FirstRunBytes(u"C:\\Tumbleload"), true},
        // A program folder that was moved keeps defaults that no one confirmed.
        {"the defaults of another folder", FirstRunBytes(u"D:\\Old\\Tumbleload"), true},
        {"the defaults of a drive root", FirstRunBytes(u"C:\\"), true},
        {"a profile with a name",
         FirstRunBytes(u"C:\\Tumbleload", [](SetParState& s) { s.Devices(1).Name = u"Player"; }),
         false},
        // A fresh start proposes the user's music folder and a removable drive; what it saved
        // is no more confirmed than the program's folder was.
        {"the defaults of a music folder",
         FirstRunBytes(u"C:\\Tumbleload",
                       [](SetParState& s) { s.Header.LibraryPath = u"C:\\Music"; }),
         true},
        {"the defaults of a music folder and a removable drive",
         FirstRunBytes(u"C:\\Users\\me\\Music",
                       [](SetParState& s) { s.Devices(1) = DefaultProfile(u"E:\\"); }),
         true},
        {"another destination subfolder",
         FirstRunBytes(u"C:\\Tumbleload",
                       [](SetParState& s) { s.Devices(1).DestSubPath = u"Music"; }),
         false},
        {"the window moved",
         FirstRunBytes(u"C:\\Tumbleload", [](SetParState& s) { s.Header.WinLeft = 15; }), false},
        {"another capacity",
         FirstRunBytes(u"C:\\Tumbleload", [](SetParState& s) { s.Devices(1).CapacityMB = 64; }),
         false},
        {"a second profile",
         FirstRunBytes(u"C:\\Tumbleload",
                       [](SetParState& s) {
                           s.Devices.push_back(DefaultProfile(u"C:\\Tumbleload"));
                           // The count is kept apart from the list, so both must change together
                           // for the file to describe two profiles.
                           s.Header.DeviceCount = 2;
                       }),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the previous case's file, so the cases do not depend on their order.
        drives.temp().writeFile("drive-C/Tumbleload/tumbleload.ini", c.bytes);
        SetParState loaded;
        RecordingWindows shown;
        Main(loaded, services, shown);
        EXPECT_EQ(shown.shown, std::vector<std::string>{c.firstRun ? "library" : "main"});
        EXPECT_EQ(loaded.EditMode, c.firstRun ? EditFirstRun : EditNormal);
        // Profiles count from 1. The first run preselects profile 1, while a normal start leaves
        // the index at 0.
        EXPECT_EQ(loaded.SelectedIndex, c.firstRun ? 1 : 0);
        EXPECT_FALSE(shown.damaged.has_value());
        EXPECT_EQ(ReadNative(drives.root('C') / "Tumbleload/tumbleload.ini"), c.bytes);
    }
}

TEST_F(Startup, DriveRootGivesDoubleBackslashAndEmptySubPath) {
    AppFolderServices services(drives.services(), u"C:\\");
    Main(state, services, windows);
    EXPECT_EQ(state.IniPath, u"C:\\\\tumbleload.ini");
    EXPECT_EQ(state.Devices(1).DestSubPath, u"");
    // Read through the native root, which shows that the doubled backslash still leads to the root
    // folder of the drive.
    EXPECT_FALSE(ReadNative(drives.root('C') / "tumbleload.ini").empty());
}

// An empty file must not pass for a missing one. A missing file gets the defaults saved; this one
// is reported and copied, and stays at 0 bytes.
TEST_F(Startup, AnEmptySettingsFileCountsAsPresentAndIsNeverOverwritten) {
    drives.temp().writeFile("drive-C/tumbleload.ini", "");
    AppFolderServices services(drives.services(), u"C:\\");
    Main(state, services, windows);
    // Nothing was salvaged: led through both dialogs as on a first run.
    EXPECT_EQ(windows.shown, std::vector<std::string>{"library"});
    EXPECT_EQ(state.EditMode, EditFirstRun);
    // Must hold before `damaged` is dereferenced below.
    ASSERT_TRUE(windows.damaged.has_value());
    EXPECT_EQ(windows.damaged->damagedCopy, u"C:\\\\tumbleload.ini.damaged");
    EXPECT_TRUE(std::filesystem::exists(drives.root('C') / "tumbleload.ini.damaged"));
    EXPECT_EQ(std::filesystem::file_size(drives.root('C') / "tumbleload.ini"), 0u);
    EXPECT_EQ(state.Header.DeviceCount, 1);
    EXPECT_EQ(state.Devices(1), DefaultProfile(u"C:\\"));
    // Differs from a true first run, which proposes the program's folder as the library: here the
    // path stays empty, although the profile is the default one.
    EXPECT_EQ(state.Header.LibraryPath, u"");
}

// Settings with the library D:\Music and the profiles named here, as the program writes them.
std::string SettingsBytes(const std::vector<std::u16string>& names) {
    // The count comes from the list itself, so header and records agree until a test spoils the
    // bytes. Names and the capacity of 64 differ from the defaults, so an intact file of this kind
    // leads to a normal start.
    SettingsHeader header{u"D:\\Music", 15, 30, static_cast<int16_t>(names.size())};
    DeviceList devices;
    for (const std::u16string& name : names)
        devices.push_back({name, 1, u"E:\\" + name, name, u".mp3", 64, 1, {}});
    return EncodeSettings(header, devices).value();
}

// The offset of a text's first byte in `bytes`.
size_t At(const std::string& bytes, const std::string& text) {
    // Finds the first occurrence only. A profile's name also appears in its destination path and
    // subfolder, so the text passed in has to be one whose first occurrence is the wanted one. A
    // missing text throws, because npos used as an index would write outside the string.
    const size_t at = bytes.find(text);
    if (at == std::string::npos)
        throw std::runtime_error("no " + text);
    return at;
}

// Overwrites the first two bytes of `text` with a lead byte and no valid trail byte, which
// no code page 932 converter takes.
std::string Spoil(std::string bytes, const std::string& text) {
    const size_t at = At(bytes, text);
    // 0x81 opens a two-byte character in code page 932, and a space (0x20) lies below the lowest
    // trail byte, 0x40. Two bytes are overwritten and none added, so everything behind the text
    // keeps its offset and can still be read.
    bytes[at] = '\x81';
    bytes[at + 1] = ' ';
    return bytes;
}

// Main salvages what it can and asks again only for what is gone. A lost library path brings up
// the library dialog, whatever became of the profiles. With the path intact, the device dialog
// comes up if no profile survived, and the main window otherwise.
TEST_F(Startup, WhatADamagedFileLostIsAskedAgainBeforeAnyRun) {
    const std::string three = SettingsBytes({u"one", u"two", u"six"});
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> shown;
        // EditFirstRun exactly where no profile survived. A lost library path alone leaves it at
        // EditNormal.
        int16_t editMode;
        std::u16string library;
        std::vector<std::u16string> kept; // profile names, or empty for the default one
    };
    // In "one record lost" the record in the middle is spoiled, and "six" behind it must still be
    // found: one bad record does not end the reading.
    const Case cases[] = {
        {"library path lost",
         Spoil(three, "D:\\Music"),
         {"library"},
         EditNormal,
         u"",
         {u"one", u"two", u"six"}},
        {"one record lost",
         Spoil(three, "two"),
         {"main"},
         EditNormal,
         u"D:\\Music",
         {u"one", u"six"}},
        {"every record lost",
         Spoil(SettingsBytes({u"one"}), "one"),
         {"device"},
         EditFirstRun,
         u"D:\\Music",
         {}},
        {"both lost",
         Spoil(Spoil(SettingsBytes({u"one"}), "one"), "D:\\Music"),
         {"library"},
         EditFirstRun,
         u"",
         {}},
        {"cut inside the header", three.substr(0, 11), {"library"}, EditFirstRun, u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drives& local = drives;
        // The copy of the previous case would still hold the plain name. The new copy would then
        // get a numbered one, and the check at the end of the loop would read the old bytes.
        std::filesystem::remove(local.root('C') / "tumbleload.ini.damaged");
        local.temp().writeFile("drive-C/tumbleload.ini", c.bytes);
        AppFolderServices services(local.services(), u"C:\\");
        SetParState loaded;
        RecordingWindows shown;
        Main(loaded, services, shown);

        EXPECT_EQ(shown.shown, c.shown);
        EXPECT_EQ(loaded.EditMode, c.editMode);
        EXPECT_EQ(loaded.Header.LibraryPath, c.library);
        std::vector<std::u16string> names;
        // Profiles are numbered from 1 up to and including DeviceCount.
        for (int i = 1; i <= loaded.Header.DeviceCount; ++i)
            names.push_back(loaded.Devices(i).Name);
        // With nothing salvaged, one default profile for the program's folder takes the place of
        // the lost ones, and it is selected.
        if (c.kept.empty()) {
            ASSERT_EQ(loaded.Header.DeviceCount, 1);
            EXPECT_EQ(loaded.Devices(1), DefaultProfile(u"C:\\"));
            EXPECT_EQ(loaded.SelectedIndex, 1);
        } else {
            EXPECT_EQ(names, c.kept);
        }
        ASSERT_TRUE(shown.damaged.has_value());
        // Speaks of the library path alone: when every record is lost but the path survives, it is
        // false.
        EXPECT_EQ(shown.damaged->libraryPathLost, c.library.empty());
        // The file itself is left as it was; its copy lies beside it.
        EXPECT_EQ(ReadNative(local.root('C') / "tumbleload.ini"), c.bytes);
        EXPECT_EQ(ReadNative(local.root('C') / "tumbleload.ini.damaged"), c.bytes);
    }
}

// Three damaged files follow one another at the same path, and the copies are left in place
// between the rounds. The second copy therefore finds the plain name taken and gets -2, and the
// third gets -3.
TEST_F(Startup, EachDamagedFileGetsACopyThatOverwritesNoEarlierOne) {
    AppFolderServices services(drives.services(), u"C:\\");
    const std::string first = Spoil(SettingsBytes({u"a", u"b"}), "b");
    const std::string second = Spoil(SettingsBytes({u"c", u"d"}), "c");
    // Cut short instead of spoiled: a file that ends too early gets a copy just the same.
    const std::string third = SettingsBytes({u"e"}).substr(0, 20);
    struct Case {
        // Points to the strings above, which the checks after the loop compare with the copies
        // once more.
        const std::string* bytes;
        const char* copy;
        std::u16string copyPath;
    };
    const Case cases[] = {
        {&first, "tumbleload.ini.damaged", u"C:\\\\tumbleload.ini.damaged"},
        {&second, "tumbleload.ini.damaged-2", u"C:\\\\tumbleload.ini.damaged-2"},
        {&third, "tumbleload.ini.damaged-3", u"C:\\\\tumbleload.ini.damaged-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copy);
        drives.temp().writeFile("drive-C/tumbleload.ini", *c.bytes);
        SetParState loaded;
        RecordingWindows shown;
        Main(loaded, services, shown);
        ASSERT_TRUE(shown.damaged.has_value());
        EXPECT_EQ(shown.damaged->damagedCopy, c.copyPath);
        EXPECT_EQ(ReadNative(drives.root('C') / c.copy), *c.bytes);
    }
    // The earlier copies are still what they were.
    EXPECT_EQ(ReadNative(drives.root('C') / "tumbleload.ini.damaged"), first);
    EXPECT_EQ(ReadNative(drives.root('C') / "tumbleload.ini.damaged-2"), second);
}

// The lock is what decides, before the settings file is looked at: with it held elsewhere, Main
// wakes the running program and does nothing else, whether or not a settings file exists.
TEST_F(Startup, ASecondStartOnAHeldSettingsFileLoadsAndWritesNothing) {
    AppFolderServices services(drives.services(), u"C:\\");
    const std::filesystem::path ini = drives.root('C') / "tumbleload.ini";
    struct Case {
        const char* name;
        bool iniPresent;
    };
    for (const Case c : {Case{"first run", false}, Case{"normal start", true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(ini);
        // Deliberately not valid settings: a start that read them would report damage and make a
        // copy, and the checks below would notice both.
        if (c.iniPresent)
            drives.temp().writeFile("drive-C/tumbleload.ini", "not what the program wrote");
        // Has to be the very path that Main locks: the settings path with .lock added, double
        // backslash included. The lock is held until the end of the round, so Main runs against it
        // and the next round can take it again.
        auto running = services.LockInstance(u"C:\\\\tumbleload.ini.lock");
        // Two things are needed: the call succeeded, and it returned a lock and not a null
        // pointer.
        ASSERT_TRUE(running && running.value());
        SetParState second;
        // Hides the fixture's member of the same name, so each round starts with an empty record.
        RecordingWindows windows;
        Main(second, services, windows);
        EXPECT_EQ(windows.shown, std::vector<std::string>{"wake"});
        EXPECT_EQ(windows.locksTaken, 0);
        EXPECT_FALSE(windows.damaged.has_value());
        EXPECT_EQ(std::filesystem::exists(ini), c.iniPresent);
        EXPECT_FALSE(std::filesystem::exists(drives.root('C') / "tumbleload.ini.damaged"));
        if (c.iniPresent) {
            EXPECT_EQ(ReadNative(ini), "not what the program wrote");
        }
    }
}

// The same leftover file is met twice: first with the lock held elsewhere, when it must stay, then
// with the lock free, when it must go.
TEST_F(Startup, RemovesTemporaryFilesOfAKilledSaveOnlyWhenItHoldsTheLock) {
    AppFolderServices services(drives.services(), u"C:\\");
    const std::filesystem::path root = drives.root('C');
    drives.temp().writeFile("drive-C/tumbleload.ini", SettingsBytes({u"Stick"}));
    const std::string part = ".tumbleload-a1b2c3d4.part";
    // Shares the prefix with the temporary but not the .part ending, so it must survive both
    // starts.
    const std::string usersFile = ".tumbleload-notes.txt";
    drives.temp().writeFile("drive-C/" + part, "half a save");
    drives.temp().writeFile("drive-C/" + usersFile, "mine");

    {
        // Another program holds the settings: its save may be writing that very file.
        auto running = services.LockInstance(u"C:\\\\tumbleload.ini.lock");
        ASSERT_TRUE(running && running.value());
        SetParState second;
        RecordingWindows windows;
        Main(second, services, windows);
        EXPECT_TRUE(std::filesystem::exists(root / part));
    }

    // The block above has ended and released its lock, so this start gets it and may tidy up.
    Main(state, services, windows);
    EXPECT_EQ(windows.shown, std::vector<std::string>{"main"});
    EXPECT_FALSE(std::filesystem::exists(root / part));
    EXPECT_EQ(ReadNative(root / usersFile), "mine");
    EXPECT_EQ(ReadNative(root / "tumbleload.ini"), SettingsBytes({u"Stick"}));
}

TEST_F(Startup, RemovesOnlyItsOwnTemporariesBesideTheSettingsAndChangesNoModeBits) {
    // The settings file and the user's files beside it that only look like the program's
    // temporaries keep their bytes and their mode bits, whoever runs the program.
    namespace fs = std::filesystem;
    AppFolderServices services(drives.services(), u"C:\\");
    const fs::path root = drives.root('C');
    struct Entry {
        const char* name;
        fs::perms mode;
        bool own; // a temporary of a killed save
    };
    // The names on either side of the pattern: a leading dot, "tumbleload-", six or eight letters
    // or digits, then ".part" in lower case. Five or nine characters, an underscore, a further
    // ending, a capital P or a missing dot each make it the user's file. One temporary is
    // read-only (0444) and must go all the same.
    const Entry entries[] = {
        {"tumbleload.ini", fs::perms(0640), false},
        {".tumbleload-a1b2c3d4.part", fs::perms(0600), true},
        {".tumbleload-Zz9yX8.part", fs::perms(0444), true},
        {".tumbleload-a1b2c.part", fs::perms(0600), false},
        {".tumbleload-a1b2c3d4e.part", fs::perms(0644), false},
        {".tumbleload-a1b2_3d4.part", fs::perms(0400), false},
        {".tumbleload-a1b2c3d4.part.mp3", fs::perms(0444), false},
        {".tumbleload-q1w2e3r4.Part", fs::perms(0664), false},
        {"tumbleload-a1b2c3d4.part", fs::perms(0755), false},
        {"tumbleload.ini.part", fs::perms(0600), false},
    };
    // The modes as the platform keeps them (Windows keeps the read-only bit alone).
    std::map<std::string, fs::perms> modes;
    for (const Entry& e : entries) {
        // Each file holds its own name, so a swapped or rewritten file shows up. Only the settings
        // file needs real content, so that Main makes a normal start.
        drives.temp().writeFile(std::string("drive-C/") + e.name,
                                e.name == std::string("tumbleload.ini") ? SettingsBytes({u"Stick"})
                                                                        : std::string(e.name));
        // Set after writing, since a read-only mode could keep the content from being written.
        fs::permissions(root / e.name, e.mode);
        modes[e.name] = fs::status(root / e.name).permissions() & fs::perms::mask;
    }

    Main(state, services, windows);
    EXPECT_EQ(windows.shown, std::vector<std::string>{"main"});
    std::vector<std::string> expected;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        if (e.own) {
            // symlink_status does not follow links, so a link left under this name would count as
            // still there even if its target were gone.
            EXPECT_FALSE(fs::exists(fs::symlink_status(root / e.name)));
            continue;
        }
        expected.push_back(e.name);
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(root / e.name)));
        EXPECT_EQ(fs::status(root / e.name).permissions() & fs::perms::mask, modes[e.name]);
#ifndef _WIN32
        // Elsewhere than on Windows the mode must have been kept exactly, or the comparison above
        // would prove less than it seems to.
        EXPECT_EQ(modes[e.name], e.mode);
#endif
        EXPECT_EQ(ReadNative(root / e.name), e.name == std::string("tumbleload.ini")
                                                 ? SettingsBytes({u"Stick"})
                                                 : std::string(e.name));
    }
    // Nothing else was left there but the settings file's lock.
    std::vector<std::string> found;
    // Catches files that Main might have added, which the loop over the entries cannot see.
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().filename() != "tumbleload.ini.lock")
            found.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so both lists are sorted before they are
    // compared.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// Services on which no lock can be had anywhere, as on a read-only settings folder whose runtime
// folder refuses too.
class NoLockServices : public test::AppFolderServices {
public:
    using AppFolderServices::AppFolderServices;
    // Fails with an error, which Main must treat differently from a lock held by another program:
    // there it wakes that program and stops, here it goes on without a lock.
    Result<std::unique_ptr<InstanceLock>> LockInstance(const std::u16string& path) override {
        return Error{std::make_error_code(std::errc::read_only_file_system),
                     path + u": Read-only file system"};
    }
};

TEST_F(Startup, WithoutAnyLockTheSettingsLoadButNoRunMayStartAndNothingIsTidied) {
    NoLockServices services(drives.services(), u"C:\\");
    drives.temp().writeFile("drive-C/tumbleload.ini", SettingsBytes({u"Stick"}));
    const std::string part = ".tumbleload-a1b2c3d4.part";
    drives.temp().writeFile("drive-C/" + part, "perhaps another program's save");

    Main(state, services, windows);
    // The warning comes before the main window. The extra parentheses keep the macro from taking
    // the comma inside the braces as the start of another argument.
    EXPECT_EQ(windows.shown, (std::vector<std::string>{"no lock", "main"}));
    EXPECT_EQ(windows.locksTaken, 0);
    ASSERT_EQ(state.Header.DeviceCount, 1);
    EXPECT_EQ(state.Devices(1).Name, u"Stick");
    // Without the lock Main cannot know whether another program is still writing this file, so it
    // must stay.
    EXPECT_EQ(ReadNative(drives.root('C') / part), "perhaps another program's save");
    EXPECT_EQ(ReadNative(drives.root('C') / "tumbleload.ini"), SettingsBytes({u"Stick"}));
}

// The result has no trailing backslash except at a drive root, where C: alone would not name the
// root folder. The doubled backslash that Main produces there must also give C:\.
TEST(SettingsFolder, IsTheFolderThatHoldsTheSettingsFile) {
    EXPECT_EQ(SettingsFolder(u"C:\\Apps\\tumbleload.ini"), u"C:\\Apps");
    EXPECT_EQ(SettingsFolder(u"C:\\tumbleload.ini"), u"C:\\");
    EXPECT_EQ(SettingsFolder(u"C:\\\\tumbleload.ini"), u"C:\\");
    EXPECT_EQ(SettingsFolder(u"D:\\My Settings\\other.ini"), u"D:\\My Settings");
}

} // namespace
} // namespace tl
