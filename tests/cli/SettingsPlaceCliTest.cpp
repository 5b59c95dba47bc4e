// Where a copy of tumbleload-cli finds its settings and keeps its letters: the windows' settings
// of a build tree, the user's folders for an installed program.
#include "ChildProcess.h"
#include "Drives.h"
#include "PosixFiles.h"
#include "settings/SetPar.h"
#include "settings/SettingsCodec.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::ReadNative;
using test::RunCli;
using test::ScopedEnv;

// Settings that a user confirmed: the library on C:, one named profile.
std::string confirmedSettings() {
    SetParState s;
    SetFirstRunDefaults(s, u"C:\\lib");
    s.Devices(1).Name = u"Walkman";
    return EncodeSettings(s.Header, s.Devices).value();
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CliSettingsPlace : public ::testing::Test {
protected:
    test::Drives drives{{{'C', 2}}};
    fs::path c = drives.root('C');
    ScopedEnv home{"HOME", (c / "home").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (c / "home/.config").string()};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", (c / "run").string()};

    // A copy of the program in `folder` below the temporary folder, for as long as the fixture.
    std::unique_ptr<test::CliProgramAt> installAt(const fs::path& folder) {
        fs::create_directories(folder);
        const fs::path program = folder / "tumbleload-cli";
        fs::copy_file(TUMBLELOAD_CLI, program);
        return std::make_unique<test::CliProgramAt>(program.string());
    }
};

TEST_F(CliSettingsPlace, TheCommandLineOfABuildTreeUsesTheWindowsSettings) {
    drives.temp().writeFile("drive-C/build/CMakeCache.txt", "");
    drives.temp().writeFile("drive-C/build/windows/tumbleload", "");
    const auto cli = installAt(c / "build/cli");

    const test::ChildResult missing = RunCli({"--list-auto"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("no settings file at C:\\build\\windows\\tumbleload.ini"),
              std::string::npos)
        << missing.err;

    drives.temp().writeFile("drive-C/build/windows/tumbleload.ini", confirmedSettings());
    // A call that takes the lock (what only reads takes none).
    const test::ChildResult listed = RunCli({"--auto-off", "Walkman"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    // Portable: the lock beside the settings, nothing in the user's folders, nothing beside
    // the command line.
    EXPECT_TRUE(fs::is_regular_file(c / "build/windows/tumbleload.ini.lock"));
    EXPECT_FALSE(fs::exists(c / "home/.config/tumbleload/tumbleload.ini"));
    EXPECT_FALSE(fs::exists(c / "run/tumbleload"));
    EXPECT_EQ(namesIn(c / "build/cli"), std::vector<std::string>{"tumbleload-cli"});
}

TEST_F(CliSettingsPlace, AnInstalledCommandLineUsesTheUsersFolders) {
    drives.temp().writeFile("drive-C/usr/bin/ls", "");
    const auto cli = installAt(c / "usr/bin");

    const test::ChildResult missing = RunCli({"--list-auto"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("no settings file at C:\\home\\.config\\tumbleload\\tumbleload.ini"),
              std::string::npos)
        << missing.err;

    const std::string settings = confirmedSettings();
    drives.temp().writeFile("drive-C/home/.config/tumbleload/tumbleload.ini", settings);
    // A call that takes the lock (what only reads takes none).
    const test::ChildResult listed = RunCli({"--auto-off", "Walkman"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_TRUE(fs::is_regular_file(c / "run/tumbleload/tumbleload.ini.lock"));
    EXPECT_EQ(namesIn(c / "home/.config/tumbleload"), std::vector<std::string>{"tumbleload.ini"});
    EXPECT_EQ(ReadNative(c / "home/.config/tumbleload/tumbleload.ini"), settings);
    EXPECT_EQ(namesIn(c / "usr/bin"), (std::vector<std::string>{"ls", "tumbleload-cli"}));
}

TEST_F(CliSettingsPlace, TheLettersLiveInTheUsersFolderEvenForAPortableProgram) {
    // Over the mount table, where the letters file is kept; C: is then "/".
    ScopedEnv mountTable("TUMBLELOAD_DRIVES", std::nullopt);
    const fs::path app = c / "Tumbleload";
    const auto cli = installAt(app);
    drives.temp().writeFile("drive-C/Tumbleload/tumbleload.ini", confirmedSettings());

    // A call that takes the lock (what only reads takes none).
    const test::ChildResult listed = RunCli({"--auto-off", "Walkman"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    const fs::path letters = c / "home/.config/tumbleload/tumbleload-letters.txt";
    EXPECT_TRUE(fs::is_regular_file(letters));
    EXPECT_NE(ReadNative(letters).find("#"), std::string::npos);
    EXPECT_FALSE(fs::exists(app / "tumbleload-letters.txt"));
    // The settings, though, stay beside the portable program.
    EXPECT_TRUE(fs::is_regular_file(app / "tumbleload.ini.lock"));
    EXPECT_FALSE(fs::exists(c / "home/.config/tumbleload/tumbleload.ini"));
}

TEST_F(CliSettingsPlace, TheProposalsOfAnUnfinishedFirstStartAreNeverRefilled) {
    test::Drives withCard{{{'C', 2}, {'E', 1}}};
    const fs::path root = withCard.root('C');
    withCard.temp().writeFile("drive-C/home/Music/new.mp3", "new");
    const fs::path old = withCard.temp().writeFile("drive-E/old.mp3", "the user's song");
    SetParState s;
    SetFirstRunDefaults(s, u"C:\\home\\Music", u"E:\\");
    const fs::path ini = withCard.temp().writeFile("drive-C/App/tumbleload.ini",
                                                   EncodeSettings(s.Header, s.Devices).value());

    const test::ChildResult run = RunCli({"--settings", ini.string(), "--run"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("defaults of a first start that was not finished"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadNative(old), "the user's song");
    EXPECT_FALSE(fs::exists(withCard.root('E') / "new.mp3"));
}

} // namespace
} // namespace tl
