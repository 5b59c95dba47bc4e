// The reading commands over the system's mount table: a volume that the letters file does not
// know gets a letter for the command alone, and nothing is written anywhere. (A loop volume
// mounted below /media shows in every process's mount table, so this runs with the other tests
// that mount volumes, one at a time.)
#include "ChildProcess.h"
#include "EngineFixtures.h"
#include "LoopVolume.h"
#include "PosixFiles.h"
#include "TempDir.h"
#include "base/Text.h"
#include "settings/SetPar.h"
#include "settings/SettingsCodec.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// Every entry below `root`: a hash of its content (folders: none) and its modification time in
// nanoseconds. (The program's copy is megabytes: a failure prints hashes, not bytes.)
std::map<std::string, std::string> Listing(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        const auto time = fs::last_write_time(entry.path()).time_since_epoch().count();
        const size_t content =
            entry.is_regular_file() ? std::hash<std::string>{}(ReadNative(entry.path())) : 0;
        entries[name] = std::to_string(content) + " at " + std::to_string(time);
    }
    return entries;
}

// Over the system's mount table, with a volume plugged in that the user's letters file does
// not know (a loop device mounted below /media): the reading commands give it a letter for
// themselves, and leave the letters file's bytes and time, the settings folder, the user's
// folders and the program's folder as they were.
TEST(CliReadOnly, OverTheMountTableAReadingCommandRemembersNoNewVolumeAndWritesNothing) {
    LoopVolume volume("vfat", 8);
    if (const auto problem = volume.mount())
        GTEST_SKIP() << *problem;
    TempDir t;
    const fs::path config = t.makeFolder("config");
    t.makeFolder("run");
    t.makeFolder("lib");
    t.writeFile("lib/song.mp3", "a song");
    // A letters file that knows another volume only, written a while ago.
    t.writeFile("config/tumbleload/tumbleload-letters.txt", "D 1700000000 uuid 0000-AWAY\n");
    fs::last_write_time(config / "tumbleload/tumbleload-letters.txt",
                        fs::file_time_type::clock::now() - std::chrono::hours(48));
    // C: is the system's root: the program's paths are the native ones with backslashes.
    const auto programPath = [](const fs::path& p) {
        std::string text = "C:" + p.string();
        std::replace(text.begin(), text.end(), '/', '\\');
        return Utf8ToUtf16(text);
    };
    SetParState settings;
    SetFirstRunDefaults(settings, programPath(t.path() / "lib"));
    settings.Devices(1) = MakeProfile(u"Walkman", programPath(t.path() / "player"), u".mp3", 128);
    t.writeFile("settings/tumbleload.ini",
                EncodeSettings(settings.Header, settings.Devices).value());
    t.makeFolder("program");
    fs::copy_file(TUMBLELOAD_CLI, t.path() / "program/tumbleload-cli");
    CliProgramAt program((t.path() / "program/tumbleload-cli").string());
    ScopedEnv noTable("TUMBLELOAD_DRIVES", std::nullopt);
    ScopedEnv home("HOME", t.path().string());
    ScopedEnv configHome("XDG_CONFIG_HOME", config.string());
    ScopedEnv runtime("XDG_RUNTIME_DIR", (t.path() / "run").string());
    const auto before = Listing(t.path());

    for (const char* command : {"--preview", "--list-auto"}) {
        SCOPED_TRACE(command);
        const ChildResult r = RunCliWithin(
            {"--settings", (t.path() / "settings/tumbleload.ini").string(), command}, 60);
        ASSERT_FALSE(r.hung);
        EXPECT_NE(r.out.find(std::string(command) == "--preview" ? "Walkman" : "no profile"),
                  std::string::npos)
            << r.out << r.err;
        EXPECT_EQ(Listing(t.path()), before);
    }
}

} // namespace
} // namespace tl::test
