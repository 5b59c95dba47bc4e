// tumbleload-cli and the files it keeps of its own: arguments that are no number of seconds, named
// pipes where its files belong, the temporary files a killed call leaves beside the settings, and
// the settings file's lock where the settings folder takes no lock file.
#include "CliFixture.h"
#include "EngineFixtures.h"
#include "PosixFiles.h"
#include "TempDir.h"
#include "services/Services.h"
#include "settings/Func.h"
#include "settings/MainC.h"
#include "settings/Options.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::ChildResult;
using test::CliDrives;
using test::Columned;
using test::ReadNative;

// Long enough for any call here to end; a call that takes longer hangs.
constexpr int hangSeconds = 60;

const std::map<std::string, std::string> oldSong = {{"old.mp3", "an old song"}};

// Writes the options file for the settings on the drives, with the options that `change` gives
// their profiles.
void SetOptions(CliDrives& d, const std::function<void(SetParState&)>& change) {
    SetParState state;
    state.IniPath = u"C:\\tumbleload.ini";
    LoadSettings(state, d.drives.services());
    change(state);
    ASSERT_TRUE(SaveOptions(ProgramOptions{}, state, d.drives.services()));
}

TEST(CliArguments, SecondsThatAreNoFiniteNumberInRangeAreRefused) {
    const std::vector<std::vector<std::string>> cases = {
        {"--watch", "--poll", "nan"}, {"--watch", "--poll", "NaN"},    {"--watch", "--poll", "inf"},
        {"--watch", "--poll", "0"},   {"--watch", "--poll", "1e999"},  {"--run", "--wait", "nan"},
        {"--run", "--wait", "-1"},    {"--run", "--wait", "infinity"}, {"--run", "--wait", "1e9"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
        CliDrives d;
        d.drives.temp().writeFile("drive-E/Music/old.mp3", "an old song");
        const ChildResult r = d.cliWithin(args, hangSeconds);
        ASSERT_FALSE(r.hung) << r.out << r.err;
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(args[1]), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(args[2]), std::string::npos) << r.err;
        EXPECT_EQ(CliDrives::filesIn(d.walkman()), oldSong);
        EXPECT_TRUE(CliDrives::filesIn(d.card()).empty());
    }
}

struct PipeCase {
    const char* what;
    std::string pipe; // below the drives' folder
    std::function<void(CliDrives&)> prepare;
    std::vector<std::string> args;
    int exitCode;
    std::string said; // on the output or the error output
    bool walkmanRefilled;
};

// A named pipe where one of the program's own files belongs: every call ends by itself, says what
// it could not use, leaves the pipe where it is, and holds nothing that a later call waits for.
TEST(CliNamedPipes, WhereTheProgramsOwnFilesBelongNoCallHangsAndThePipeStays) {
    const std::vector<PipeCase> cases = {
        {"the settings file",
         "drive-C/tumbleload.ini",
         [](CliDrives& d) { fs::remove(d.ini()); },
         {"--run"},
         2,
         "there is no settings file",
         false},
        {"the options file, set",
         "drive-C/tumbleload-options.txt",
         nullptr,
         {"--auto-on", "Walkman"},
         2,
         "tumbleload-options.txt is not a regular file (a named pipe)",
         false},
        {"the options file, on a run",
         "drive-C/tumbleload-options.txt",
         nullptr,
         {"--run", "--profile", "Walkman"},
         0,
         "1 device refilled",
         true},
        {"the lock file",
         "drive-C/tumbleload.ini.lock",
         nullptr,
         {"--run", "--profile", "Walkman"},
         0,
         "1 device refilled",
         true},
        {"the history of a device with freshness",
         "drive-E/Music/.tumbleload-history",
         [](CliDrives& d) {
             SetOptions(d, [](SetParState& s) { s.Devices(1).Options.freshRefills = 3; });
         },
         {"--run", "--profile", "Walkman"},
         1,
         "E:\\Music\\.tumbleload-history",
         true},
        {"the playlist of a device",
         "drive-E/Music/tumbleload.m3u8",
         [](CliDrives& d) {
             SetOptions(d, [](SetParState& s) { s.Devices(1).Options.playlist = true; });
         },
         {"--run", "--profile", "Walkman"},
         1,
         "E:\\Music\\tumbleload.m3u8",
         true},
    };
    for (const PipeCase& c : cases) {
        SCOPED_TRACE(c.what);
        CliDrives d;
        test::TempDir runtime;
        test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
        d.drives.temp().writeFile("drive-E/Music/old.mp3", "an old song");
        if (c.prepare)
            c.prepare(d);
        const fs::path pipe = d.drives.temp().path() / c.pipe;
        ASSERT_TRUE(test::MakeFifo(pipe));
        for (const char* call : {"first call", "a later call"}) {
            SCOPED_TRACE(call);
            const ChildResult r = d.cliWithin(c.args, hangSeconds);
            ASSERT_FALSE(r.hung) << r.out << r.err;
            EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
            EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
            EXPECT_EQ((r.out + r.err).find("Tumbleload is running"), std::string::npos);
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
            auto walkman = CliDrives::filesIn(d.walkman());
            if (c.walkmanRefilled) {
                EXPECT_EQ(walkman.count("old.mp3"), 0u);
                EXPECT_EQ(walkman.size(), 5u);
            } else {
                EXPECT_EQ(walkman, oldSong);
            }
            EXPECT_TRUE(CliDrives::filesIn(d.card()).empty());
            // Nothing half-written was left beside the pipe.
            for (const std::string& name : test::EntriesOf(pipe.parent_path()))
                EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        }
    }
}

// Temporary files of the program's own pattern beside the settings file, as a call killed in
// the middle of a save leaves them, and names that only look like them.
struct Planted {
    std::vector<std::string> own = {".tumbleload-Ab3dE6g8.part", ".tumbleload-a1b2c3.part"};
    std::map<std::string, std::string> others = {
        {".tumbleload-notmine.part.txt", "the user's notes"},
        {".tumbleload-abc.part", "too short to be the program's"},
        {"tumbleload-Ab3dE6g8.part", "no leading dot"},
        {".tumbleload-Ab3dE6g8.part.bak", "a copy the user made"},
    };

    void plant(const CliDrives& d) const {
        for (const std::string& name : own)
            d.drives.temp().writeFile("drive-C/" + name, "half a save");
        for (const auto& [name, content] : others) {
            d.drives.temp().writeFile("drive-C/" + name, content);
            fs::permissions(d.drives.root('C') / name, fs::perms::owner_read);
        }
    }
    void expectOthersKept(const CliDrives& d) const {
        for (const auto& [name, content] : others) {
            EXPECT_EQ(ReadNative(d.drives.root('C') / name), content) << name;
            EXPECT_EQ(fs::status(d.drives.root('C') / name).permissions() & fs::perms::all,
                      fs::perms::owner_read)
                << name;
        }
    }
};

TEST(CliTemporaries, EveryCallThatHoldsTheLockRemovesOnlyTheProgramsOwn) {
    // What only reads takes no lock and removes nothing (ReadOnlyCliTest.cpp).
    const std::vector<std::vector<std::string>> calls = {
        {"--run"},
        {"--auto-on", "Walkman"},
        {"--auto-off", "Card"},
    };
    const Planted planted;
    for (const auto& args : calls) {
        SCOPED_TRACE(args[0]);
        CliDrives d;
        planted.plant(d);
        const std::string ini = ReadNative(d.ini());
        const ChildResult r = d.cli(args);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        for (const std::string& name : planted.own)
            EXPECT_FALSE(fs::exists(d.drives.root('C') / name)) << name;
        planted.expectOthersKept(d);
        EXPECT_EQ(ReadNative(d.ini()), ini);
    }
}

// A call that dies in the middle of writing the options file leaves its temporary file beside
// the settings; the next call of any kind removes it and nothing else.
TEST(CliTemporaries, WhatACallKilledInTheMiddleOfASaveLeftIsRemovedByTheNext) {
    const std::vector<std::vector<std::string>> calls = {
        {"--run"},
        {"--auto-on", "Card"},
        {"--auto-off", "Card"},
    };
    const Planted planted; // only its look-alikes: the program's own file comes from the kill
    for (const auto& args : calls) {
        SCOPED_TRACE(args[0]);
        CliDrives d;
        for (const auto& [name, content] : planted.others)
            d.drives.temp().writeFile("drive-C/" + name, content);
        const std::string ini = ReadNative(d.ini());
        const ChildResult killed =
            test::RunCliWithFileLimit({"--settings", d.ini().string(), "--auto-on", "Walkman"}, 64);
        ASSERT_EQ(killed.exitCode, -1) << killed.out << killed.err; // ended by the signal
        std::vector<std::string> left;
        for (const std::string& name : test::EntriesOf(d.drives.root('C')))
            if (name.ends_with(".part") && !planted.others.count(name))
                left.push_back(name);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(ReadNative(d.drives.root('C') / left[0]).size(), 64u);
        EXPECT_FALSE(fs::exists(d.drives.root('C') / "tumbleload-options.txt"));

        const ChildResult r = d.cli(args);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_FALSE(fs::exists(d.drives.root('C') / left[0]));
        for (const auto& [name, content] : planted.others)
            EXPECT_EQ(ReadNative(d.drives.root('C') / name), content) << name;
        EXPECT_EQ(ReadNative(d.ini()), ini);
    }
}

TEST(CliTemporaries, ACallThatDoesNotHoldTheLockLeavesThemToTheProgramThatDoes) {
    const Planted planted;
    // What only reads runs beside the running program, and leaves them too.
    const std::vector<std::pair<std::vector<std::string>, int>> calls = {
        {{"--run"}, 3}, {{"--auto-on", "Card"}, 3}, {{"--list-auto"}, 0}, {{"--preview"}, 0}};
    for (const auto& [args, exitCode] : calls) {
        SCOPED_TRACE(args[0]);
        CliDrives d;
        planted.plant(d);
        // The running program's own save may be writing one of them right now.
        auto running = d.drives.services().LockInstance(LockFilePath(u"C:\\tumbleload.ini"));
        ASSERT_TRUE(running && running.value());
        const ChildResult r = d.cli(args);
        EXPECT_EQ(r.exitCode, exitCode) << r.out << r.err;
        for (const std::string& name : planted.own)
            EXPECT_EQ(ReadNative(d.drives.root('C') / name), "half a save") << name;
        planted.expectOthersKept(d);
    }
}

// Where the settings folder takes no lock file (here a read-only bind mount over it), the lock is
// taken in the user's runtime folder, so that two refills still never run at once.
TEST(CliLock, OnAReadOnlySettingsFolderTwoRefillsNeverRunTogether) {
    CliDrives d;
    // Enough files that the first refill's output fills its pipe while it holds the lock: it
    // waits there until the test reads on.
    for (int i = 0; i < 1500; ++i)
        d.drives.temp().writeFile("drive-C/lib/more" + std::to_string(i) + ".mp3", "x");
    test::TempDir runtime;
    test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
    test::ReadOnlyBind readOnly(d.drives.root('C'));
    if (!readOnly.mounted())
        GTEST_SKIP() << readOnly.why();
    const std::string ini = d.ini().string();

    test::RunningCli first({"--settings", ini, "--run"});
    ASSERT_TRUE(first.waitFor("copied")) << first.output();
    const ChildResult second = test::RunCliWithin({"--settings", ini, "--run"}, hangSeconds);
    ASSERT_FALSE(second.hung);
    EXPECT_EQ(second.exitCode, 3) << second.out << second.err;
    EXPECT_NE(second.err.find("Tumbleload is running on C:\\tumbleload.ini"), std::string::npos)
        << second.out << second.err;
    EXPECT_EQ(second.out.find("copied"), std::string::npos) << second.out;
    EXPECT_EQ(first.finish(), 0) << first.output();

    EXPECT_FALSE(fs::exists(d.drives.root('C') / "tumbleload.ini.lock"));
    const std::vector<std::string> locks = test::EntriesOf(runtime.path() / "tumbleload");
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_TRUE(locks[0].ends_with(".lock")) << locks[0];
    EXPECT_EQ(fs::status(runtime.path() / "tumbleload").permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_EQ(CliDrives::filesIn(d.walkman()).size(), 1505u);
    // Once the first has ended, the next refill takes the same lock.
    const ChildResult third = test::RunCliWithin({"--settings", ini, "--run"}, hangSeconds);
    EXPECT_EQ(third.exitCode, 0) << third.out << third.err;
}

// No lock at all: not beside the settings, and the runtime folder refuses too. Nothing is
// refilled or changed, but what only reads still runs.
TEST(CliLock, WithoutAnyLockNothingIsChangedAndWhatOnlyReadsRuns) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"--run"}, 3, "the settings file cannot be locked"},
        {{"--auto-on", "Walkman"}, 3, "the settings file cannot be locked"},
        {{"--preview"}, 0, "Walkman (E:\\Music) | 1 file (11 B) | 5 files"},
        {{"--list-auto"}, 0, "Refilled when connected: no profile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        CliDrives d;
        d.drives.temp().writeFile("drive-E/Music/old.mp3", "an old song");
        const fs::path runtime = d.drives.temp().makeFolder("drive-C/run");
        test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.string());
        test::ReadOnlyBind readOnly(d.drives.root('C'));
        if (!readOnly.mounted())
            GTEST_SKIP() << readOnly.why();
        const std::string ini = ReadNative(d.ini());
        const ChildResult r = d.cliWithin(c.args, hangSeconds);
        ASSERT_FALSE(r.hung);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_NE((Columned(r.out) + r.err).find(c.said), std::string::npos) << r.out << r.err;
        if (c.exitCode == 3) {
            EXPECT_NE(r.err.find("C:\\tumbleload.ini.lock: Read-only file system"),
                      std::string::npos)
                << r.err;
        }
        EXPECT_EQ(CliDrives::filesIn(d.walkman()), oldSong);
        EXPECT_TRUE(CliDrives::filesIn(d.card()).empty());
        EXPECT_EQ(ReadNative(d.ini()), ini);
        EXPECT_FALSE(fs::exists(d.drives.root('C') / "tumbleload-options.txt"));
    }
}

} // namespace
} // namespace tl
