// Where the settings live: beside a portable program, else in the user's folders; the same
// place for the windows and the command line; the first start's proposals.
#include "settings/SettingsPlace.h"

#include "Drives.h"
#include "ForwardingServices.h"
#include "PosixFiles.h"
#include "services/Services.h"
#include "settings/MainC.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::AppFolderServices;
using test::Drives;
using test::ReadNative;

// Stands in for the user interface and keeps the order in which Main calls it. Save failures go to
// a list of their own with their message, so a test can expect an exact list of windows and check
// the wording apart from it.
struct RecordingWindows : StartupWindows {
    std::vector<std::string> shown;
    std::vector<std::u16string> failures;
    void ShowMainWindow() override { shown.push_back("main"); }
    void ShowLibraryDialog() override { shown.push_back("library"); }
    void ShowDeviceDialog() override { shown.push_back("device"); }
    void ReportDamagedSettings(const LoadReport&) override { shown.push_back("damaged"); }
    void ReportSaveFailure(const Error& e) override { failures.push_back(e.message); }
    // Adds nothing to shown, so the expected lists need no entry for the lock. The lock is
    // destroyed with the parameter, which lets one test run Main several times on the same
    // settings.
    void KeepInstanceLock(std::unique_ptr<InstanceLock>) override {}
    void ReportNoInstanceLock(const Error&) override { shown.push_back("no lock"); }
    void WakeRunningInstance() override { shown.push_back("wake"); }
};

// Points the user's folders into a fake drive C, so that the tests neither read nor write the real
// ones. Drive E is there for the proposals of a first start.
class SettingsPlaceRule : public ::testing::Test {
protected:
    Drives drives{{{'C', 2}, {'E', 1}}};
    // Members are initialised in the order of their declaration: this needs drives above it, and
    // the three environment values below need c.
    fs::path c = drives.root('C');
    test::ScopedEnv config{"XDG_CONFIG_HOME", (c / "home/.config").string()};
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", (c / "run").string()};
    test::ScopedEnv cache{"XDG_CACHE_HOME", (c / "home/.cache").string()};

    // The content is the same "x" everywhere, so whatever a test finds out about a program folder
    // comes from names and places, not from what the files hold.
    fs::path touch(const std::string& relative) {
        return drives.temp().writeFile("drive-C/" + relative, "x");
    }

    // Asks for the place as a program started from appFolder would, with a drive path such as
    // C:\App and not a native one.
    SettingsPlace placeFor(const std::u16string& appFolder) {
        AppFolderServices services(drives.services(), appFolder);
        return FindSettingsPlace(services);
    }
};

// Follows from XDG_CONFIG_HOME as the fixture sets it: home/.config on drive C, then the program's
// own folder.
constexpr const char16_t* installedIni = u"C:\\home\\.config\\tumbleload\\tumbleload.ini";

// A folder is portable if it holds nothing but names known to belong to the program, its build or
// its package. A settings file already in it outweighs foreign files, while one unknown name or a
// folder called bin makes the program count as installed.
TEST_F(SettingsPlaceRule, PortableOnlyWhereTheFolderIsTumbleloadsOwn) {
    struct Case {
        const char* name;
        std::vector<std::string> files; // below C:\App
        bool portable;
        // Cases that leave the folder out use App. Only the last one names bin, with the same two
        // files that are portable in App, so the folder's name alone decides there.
        const char* folder = "App";
    };
    const Case cases[] = {
        {"an empty folder", {}, true},
        {"the program alone", {"tumbleload", "tumbleload-cli"}, true},
        {"a build tree's output",
         {"tumbleload", "CMakeFiles/x.o", "cmake_install.cmake", "CTestTestfile.cmake",
          "tumbleload_autogen/moc.cpp", "libtumbleload_windows.a", "tumbleload_en.qm",
          "qrc_tumbleload_translations.cpp", "tumbleload_translations.qrc"},
         true},
        {"the Windows zip",
         {"tumbleload.exe", "tumbleload-cli.exe", "Qt6Core.dll", "Qt6Widgets.dll",
          "platforms/qwindows.dll", "styles/qwindowsvistastyle.dll", "licenses/LGPL-3.txt",
          "README.txt", "README-Qt.txt", "translations/qtbase_ja.qm", "LICENSE.txt", "NOTICES.txt",
          "libwinpthread-1.dll"},
         true},
        {"the program's own files of an earlier portable run",
         {"tumbleload", "tumbleload-options.txt", "tumbleload.ini.lock", "tumbleload-letters.txt",
          "tumbleload-library.sqlite", "tumbleload-library.sqlite-wal",
          "tumbleload-library.sqlite-shm", "tumbleload-library.sqlite.damaged",
          "tumbleload-converted/0123456789abcdef.mp3"},
         true},
        {"a settings file beside other programs", {"tumbleload.ini", "ls", "notes.txt"}, true},
        {"another program's file", {"tumbleload", "ls"}, false},
        {"a user's document", {"tumbleload.exe", "My Notes.txt"}, false},
        {"an uninstaller", {"tumbleload.exe", "Uninstall.exe"}, false},
        {"the program's own uninstaller", {"tumbleload.exe", "tumbleload-uninstall.exe"}, false},
        {"an installation's bin folder", {"tumbleload", "tumbleload-cli"}, false, "bin"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Both folders are emptied first, as a file left from the case before would change the
        // answer for this one.
        fs::remove_all(c / "App");
        fs::remove_all(c / "bin");
        // The folder is made explicitly because the first case has no file whose writing would
        // create it.
        drives.temp().makeFolder(std::string("drive-C/") + k.folder);
        for (const std::string& f : k.files)
            touch(std::string(k.folder) + "/" + f);
        // Picks the drive path by the first letter, so just App and bin are supported; a case with
        // another folder name needs a change here.
        const std::u16string app = std::u16string(u"C:\\") + (k.folder[0] == 'A' ? u"App" : u"bin");
        const SettingsPlace place = placeFor(app);
        EXPECT_EQ(place.portable, k.portable);
        // A portable program keeps all five paths in its own folder, which is what lets the folder
        // be moved as a whole.
        if (k.portable) {
            EXPECT_EQ(place.iniPath, app + u"\\tumbleload.ini");
            EXPECT_EQ(place.lockPath, app + u"\\tumbleload.ini.lock");
            EXPECT_EQ(place.wakePath, app + u"\\tumbleload.ini.wake");
            EXPECT_EQ(place.libraryIndex, app + u"\\tumbleload-library.sqlite");
            EXPECT_EQ(place.convertedCache, app + u"\\tumbleload-converted");
        } else {
            // An installed program spreads them out: settings below the config folder, lock and
            // wake file below the runtime folder, index and converted files below the cache
            // folder. The converted folder is plain "converted" there, since its parent already
            // carries the program's name.
            EXPECT_EQ(place.iniPath, installedIni);
            EXPECT_EQ(place.lockPath, u"C:\\run\\tumbleload\\tumbleload.ini.lock");
            EXPECT_EQ(place.wakePath, u"C:\\run\\tumbleload\\tumbleload.ini.wake");
            EXPECT_EQ(place.libraryIndex,
                      u"C:\\home\\.cache\\tumbleload\\tumbleload-library.sqlite");
            EXPECT_EQ(place.convertedCache, u"C:\\home\\.cache\\tumbleload\\converted");
        }
    }
}

TEST_F(SettingsPlaceRule, AnUnwritableFolderIsInstalledUnlessItHoldsTheSettings) {
    touch("App/tumbleload");
    // The program's file is written before the bind, after which the folder takes no more writes.
    // By its names alone this folder would be portable, so being unwritable is what makes it
    // installed.
    test::ReadOnlyBind readOnly(c / "App");
    if (!readOnly.mounted())
        GTEST_SKIP() << "no read-only bind mount: " << readOnly.why();
    EXPECT_FALSE(placeFor(u"C:\\App").portable);
    EXPECT_EQ(placeFor(u"C:\\App").iniPath, installedIni);

    touch("Zip/tumbleload");
    touch("Zip/tumbleload.ini");
    test::ReadOnlyBind zipReadOnly(c / "Zip");
    // The first mount has succeeded by now, so a refusal here is a failure and no longer a reason
    // to skip.
    ASSERT_TRUE(zipReadOnly.mounted()) << zipReadOnly.why();
    // An existing settings file ties the program to its folder even if it cannot be saved there.
    // Falling back to the user's folder would silently start with other settings.
    EXPECT_EQ(placeFor(u"C:\\Zip").iniPath, u"C:\\Zip\\tumbleload.ini");
}

TEST_F(SettingsPlaceRule, TheLibraryIndexFollowsTheSettingsFileItBelongsTo) {
    // The foreign file ls makes the folder count as installed; the name bin would do so too.
    touch("usr/bin/ls");
    AppFolderServices services(drives.services(), u"C:\\usr\\bin");
    const SettingsPlace installed = FindSettingsPlace(services);
    // The installed place's own file, by another spelling, keeps the installed cache; any other
    // settings file named on the command line has its index beside it.
    fs::create_directories(c / "home/.config/tumbleload");
    fs::create_directory_symlink(c / "home/.config/tumbleload", c / "link");
    // The two spellings are matched through the folder they lead to. No settings file has been
    // written there yet, so the match cannot depend on the file being present.
    EXPECT_EQ(PlaceOfNamedFile(services, u"C:\\link\\tumbleload.ini").libraryIndex,
              installed.libraryIndex);
    EXPECT_EQ(PlaceOfNamedFile(services, u"C:\\link\\other.ini").libraryIndex,
              u"C:\\link\\tumbleload-library.sqlite");
    // So does the folder of converted files.
    EXPECT_EQ(PlaceOfNamedFile(services, u"C:\\link\\tumbleload.ini").convertedCache,
              installed.convertedCache);
    EXPECT_EQ(PlaceOfNamedFile(services, u"C:\\link\\other.ini").convertedCache,
              u"C:\\link\\tumbleload-converted");
    // Without a cache folder on any drive the index lies beside the settings.
    test::ScopedEnv cacheElsewhere("XDG_CACHE_HOME", "/nonexistent-drive/cache");
    EXPECT_EQ(placeFor(u"C:\\usr\\bin").libraryIndex,
              u"C:\\home\\.config\\tumbleload\\tumbleload-library.sqlite");
}

TEST_F(SettingsPlaceRule, WithoutARuntimeFolderTheLockLiesBesideTheSettings) {
    // Passing nullopt leaves the variable unset, as on a system without a session's runtime
    // folder.
    test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    touch("usr/bin/ls");
    const SettingsPlace place = placeFor(u"C:\\usr\\bin");
    EXPECT_EQ(place.iniPath, installedIni);
    // The lock's name is the settings file's full name with .lock added, the same rule as for a
    // portable program.
    EXPECT_EQ(place.lockPath, std::u16string(installedIni) + u".lock");
}

// In a build tree the two programs are built into sibling folders, cli and windows. The command
// line has to use the windows folder's settings, lock and wake file, otherwise both could work on
// different settings or miss each other's lock.
TEST_F(SettingsPlaceRule, TheCommandLineOfABuildTreeFindsTheWindowsSettings) {
    touch("build/CMakeCache.txt");
    touch("build/cli/tumbleload-cli");
    touch("build/cli/cmake_install.cmake");
    touch("build/windows/tumbleload");
    const SettingsPlace windows = placeFor(u"C:\\build\\windows");
    const SettingsPlace cli = placeFor(u"C:\\build\\cli");
    EXPECT_EQ(windows.iniPath, u"C:\\build\\windows\\tumbleload.ini");
    EXPECT_EQ(cli.iniPath, windows.iniPath);
    EXPECT_EQ(cli.lockPath, windows.lockPath);
    EXPECT_EQ(cli.wakePath, windows.wakePath);

    // A folder named cli that is no build tree's keeps its own settings.
    touch("tools/cli/tumbleload-cli");
    touch("tools/windows/tumbleload");
    // This pair has the same folder names but neither CMakeCache.txt above nor cmake_install.cmake
    // beside the program, so the names alone must not redirect it.
    EXPECT_EQ(placeFor(u"C:\\tools\\cli").iniPath, u"C:\\tools\\cli\\tumbleload.ini");
}

TEST_F(SettingsPlaceRule, InstalledProgramsShareTheUsersSettingsAndItsLock) {
    touch("usr/bin/tumbleload");
    touch("usr/bin/tumbleload-cli");
    touch("usr/bin/ls");
    const SettingsPlace windows = placeFor(u"C:\\usr\\bin");
    EXPECT_FALSE(windows.portable);
    EXPECT_EQ(windows.iniPath, installedIni);
    // The same file named on the command line, by another way to its folder, keeps the lock.
    fs::create_directories(c / "home/.config/tumbleload");
    fs::create_directory_symlink(c / "home/.config/tumbleload", c / "link");
    AppFolderServices services(drives.services(), u"C:\\usr\\bin");
    // The lock belongs to the file, not to its spelling. With a second lock for the link's path,
    // two programs could save the same settings at once. A different file in that folder gets its
    // own lock beside it.
    EXPECT_EQ(PlaceOfNamedFile(services, u"C:\\link\\tumbleload.ini").lockPath, windows.lockPath);
    EXPECT_EQ(PlaceOfNamedFile(services, u"C:\\link\\other.ini").lockPath,
              u"C:\\link\\other.ini.lock");
}

// Finding the place only works out paths; it is Main that makes the folders, takes the lock and
// writes the first settings. The whole run must add nothing to the program's folder.
TEST_F(SettingsPlaceRule, AnInstalledFirstRunMakesTheUsersFoldersAndKeepsTheProgramsFolder) {
    touch("usr/bin/ls");
    AppFolderServices services(drives.services(), u"C:\\usr\\bin");
    SetParState state;
    RecordingWindows windows;
    Main(state, services, windows, FindSettingsPlace(services), {});
    // An exact list also rules out the main window, a damage report and a missing lock.
    EXPECT_EQ(windows.shown, std::vector<std::string>{"library"});
    EXPECT_TRUE(windows.failures.empty());
    EXPECT_EQ(state.IniPath, installedIni);
    EXPECT_TRUE(fs::is_regular_file(c / "home/.config/tumbleload/tumbleload.ini"));
    EXPECT_TRUE(fs::is_regular_file(c / "run/tumbleload/tumbleload.ini.lock"));
    // Private, as the lock's own fallback in the same folder requires.
    EXPECT_EQ(fs::status(c / "run/tumbleload").permissions() &
                  (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    EXPECT_EQ(state.WakePath, u"C:\\run\\tumbleload\\tumbleload.ini.wake");
    EXPECT_FALSE(fs::exists(c / "home/.config/tumbleload/tumbleload.ini.lock"));
    EXPECT_EQ(fs::directory_iterator(c / "usr/bin")->path().filename(), "ls");
    // With one entry in all, the name read on the line before is the whole content. The order in
    // which a directory is listed therefore does not matter.
    EXPECT_EQ(std::distance(fs::directory_iterator(c / "usr/bin"), fs::directory_iterator()), 1);
}

TEST_F(SettingsPlaceRule, AUsersFolderThatCannotBeMadeIsSaidAndNothingChanges) {
    touch("usr/bin/ls");
    // ~/.config is a file: the user can fix that, the program cannot.
    touch("home/.config");
    AppFolderServices services(drives.services(), u"C:\\usr\\bin");
    SetParState state;
    RecordingWindows windows;
    // Creating tumbleload below .config fails because a folder cannot be made inside a plain file.
    // Main must then report that once and open no window.
    Main(state, services, windows, FindSettingsPlace(services), {});
    EXPECT_TRUE(windows.shown.empty());
    ASSERT_EQ(windows.failures.size(), 1u);
    // Named as the user finds it in a file manager.
    const std::string folder = (c / "home/.config/tumbleload").string();
    // Each char of the native path is widened to a UTF-16 unit, which is right for ASCII only; a
    // temporary folder with other letters in its path would not be found in the message.
    EXPECT_NE(windows.failures[0].find(std::u16string(folder.begin(), folder.end())),
              std::u16string::npos);
    EXPECT_EQ(ReadNative(c / "home/.config"), "x");
    // The runtime folder could have been made, yet no lock file may remain from a start that was
    // given up.
    EXPECT_FALSE(fs::exists(c / "run/tumbleload/tumbleload.ini.lock"));
}

TEST_F(SettingsPlaceRule, AFreshStartProposesTheMusicFolderAndTheFirstRemovableDrive) {
    drives.temp().makeFolder("drive-C/home/Music");
    AppFolderServices services(drives.services(), u"C:\\App");
    drives.temp().makeFolder("drive-C/App");
    // The music folder goes in as a native path and comes back as a drive path, the form in which
    // the settings hold their folders.
    const FirstRunFolders proposed = ProposedFirstRunFolders(services, (c / "home/Music").string());
    EXPECT_EQ(proposed.library, u"C:\\home\\Music");
    EXPECT_EQ(proposed.device, u"E:\\");

    SetParState state;
    RecordingWindows windows;
    Main(state, services, windows, FindSettingsPlace(services), proposed);
    EXPECT_EQ(state.Header.LibraryPath, u"C:\\home\\Music");
    EXPECT_EQ(state.Devices(1).DestPath, u"E:\\");
    // The device path is the drive's root and the sub path stays empty, so the proposal names no
    // folder that might not exist on the drive.
    EXPECT_EQ(state.Devices(1).DestSubPath, u"");
    // What it saved was never confirmed: the next start leads through the first run again.
    SetParState next;
    RecordingWindows nextWindows;
    // Started without proposals, so the music folder found below can only come from the file that
    // the first start saved.
    Main(next, services, nextWindows, FindSettingsPlace(services), {});
    EXPECT_EQ(nextWindows.shown, std::vector<std::string>{"library"});
    EXPECT_EQ(next.EditMode, EditFirstRun);
    EXPECT_EQ(next.Header.LibraryPath, u"C:\\home\\Music");

    // Only a fresh start: settings that exist keep their folders.
    const std::string before = ReadNative(c / "App/tumbleload.ini");
    SetParState again;
    RecordingWindows againWindows;
    // The proposals differ from the saved folders on purpose: if they were applied to existing
    // settings, the library path or the bytes of the file would change.
    Main(again, services, againWindows, FindSettingsPlace(services), {u"C:\\Elsewhere", u"E:\\"});
    EXPECT_EQ(again.Header.LibraryPath, u"C:\\home\\Music");
    EXPECT_EQ(ReadNative(c / "App/tumbleload.ini"), before);
}

// Proposals may be empty, and each of the two is decided by itself. An empty one stands for no
// proposal, so it must never name a folder that was not found.
TEST_F(SettingsPlaceRule, WithoutAMusicFolderOrARemovableDriveTheProgramsFolderStays) {
    // Replaces the fixture's drives: E now has false as its third value, and F has the same number
    // as C. Neither may be proposed as the device.
    drives.rewrite({{'C', 2}, {'E', 1, false}, {'F', 2}});
    AppFolderServices services(drives.services(), u"C:\\App");
    const FirstRunFolders proposed = ProposedFirstRunFolders(services, (c / "no/Music").string());
    EXPECT_EQ(proposed.library, u"");
    EXPECT_EQ(proposed.device, u"");
    // An empty native path, as when no music folder is known, gives no proposal either, instead of
    // standing for the current folder.
    EXPECT_EQ(ProposedFirstRunFolders(services, "").library, u"");
}

} // namespace
} // namespace tl
