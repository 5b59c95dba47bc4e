// tumbleload-cli run as a child process over test drives: exit codes, the summary, the files.
#include "CliFixture.h"
#include "EngineFixtures.h"
#include "TempDir.h"
#include "services/Services.h"
#include "settings/Func.h"
#include "settings/MainC.h"
#include "settings/Options.h"
#include "settings/SettingsCodec.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::ChildResult;
using test::CliDrives;
using test::Columned;
using test::ReadNative;

// Each file on a device is one of the library's songs, byte for byte.
void ExpectOnlySongs(const CliDrives& d, const std::map<std::string, std::string>& files) {
    // The comparison uses the fixture's own record of the songs, not the library on disk, so a run
    // that damaged the library could not hide it here. The ASSERT leaves this helper at an unknown
    // name, before at() could throw.
    for (const auto& [name, content] : files) {
        ASSERT_TRUE(d.songs.count(name)) << name;
        EXPECT_EQ(content, d.songs.at(name)) << name;
    }
}

TEST(CliRun, RefillsThePresentDevicesAndSaysWhatItDid) {
    CliDrives d;
    d.drives.temp().writeFile("drive-E/Music/old.mp3", "an old song");
    d.drives.temp().writeFile("drive-E/Music/notes.txt", "not a song");
    // The file is made read-only so that the test can also tell whether a refill changes the
    // permissions of files it has no business with.
    fs::permissions(d.walkman() / "notes.txt", fs::perms::owner_read);
    // The settings and the library are read before the run and compared at the end, since a refill
    // may write to the devices but not to these two.
    const std::string ini = ReadNative(d.ini());
    const auto library = CliDrives::filesIn(d.library());

    const ChildResult r = d.cli({"--run"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

    // Not const, because the lookup by name and the erase below need a map that can change. A
    // missing notes.txt would read as an empty string and fail the comparison.
    auto walkman = CliDrives::filesIn(d.walkman());
    EXPECT_EQ(walkman.count("old.mp3"), 0u);
    EXPECT_EQ(walkman["notes.txt"], "not a song");
    EXPECT_EQ(fs::status(d.walkman() / "notes.txt").permissions() & fs::perms::all,
              fs::perms::owner_read);
    // With the one foreign file taken out, what remains has to be songs and nothing else.
    walkman.erase("notes.txt");
    EXPECT_EQ(walkman.size(), 5u); // everything fits
    ExpectOnlySongs(d, walkman);
    const auto card = CliDrives::filesIn(d.card());
    EXPECT_EQ(card.size(), 5u);
    ExpectOnlySongs(d, card);

    // The songs are 1007, 1014, 1021, 1028 and 1035 bytes, 5105 together. Divided by 1024 that is
    // 4.99, shown as 5.0 KB.
    EXPECT_NE(r.out.find("Walkman (E:\\Music): deleted 1 file, copied 5 files (5.0 KB)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Card (F:\\Card): deleted 0 files, copied 5 files"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("2 devices refilled, 0 skipped, 0 failures."), std::string::npos) << r.out;
    EXPECT_EQ(ReadNative(d.ini()), ini);
    EXPECT_EQ(CliDrives::filesIn(d.library()), library);
}

// One row of the table below. prepare may be null; otherwise it changes the drives after the
// fixture is built and before the program starts.
struct ExitCase {
    const char* what;
    std::function<void(CliDrives&)> prepare;
    std::vector<std::string> args;
    int exitCode;
    std::string said; // on the output or the error output
};

// The devices stay exactly as they were whenever the exit code says nothing was done.
TEST(CliRun, ExitCodesSayWhatHappened) {
    // In these rows 2 stands for arguments or settings the program cannot work with, 3 for a
    // request that was understood but could not be carried out, and 0 for a preview that worked.
    // The code 1, for a run with failures, has a test of its own below.
    const std::vector<ExitCase> cases = {
        {"no device present",
         [](CliDrives& d) {
             // The two devices are no longer present, but their folders stay on disk, so the
             // checks after the run can still show that nothing in them changed.
             d.drives.rewrite({{'C', 2}, {'E', 1, false}, {'F', 1, false}});
         },
         {"--run"},
         3,
         "No device is present."},
        {"library missing",
         [](CliDrives& d) { fs::remove_all(d.library()); },
         {"--run"},
         3,
         "could not be read"},
        {"a profile no one has",
         nullptr,
         {"--run", "--profile", "Nope"},
         2,
         "no profile is named \"Nope\""},
        {"an unknown argument", nullptr, {"--run", "--frobnicate"}, 2, "--frobnicate"},
        {"nothing to do asked", nullptr, {}, 2, "say what to do"},
        {"damaged settings",
         [](CliDrives& d) { d.drives.temp().writeFile("drive-C/tumbleload.ini", "\x05"); },
         {"--run"},
         2,
         "is damaged"},
        {"the program is running", nullptr, {"--run"}, 3, "Tumbleload is running"},
        {"watching without settings",
         [](CliDrives& d) { fs::remove(d.ini()); },
         {"--watch"},
         2,
         "there is no settings file"},
        {"run and watch at once", nullptr, {"--run", "--watch"}, 2, "excludes"},
        {"a preview",
         nullptr,
         {"--preview"},
         0,
         "Walkman (E:\\Music) | 1 file (11 B) | 5 files (5.0 KB) | 0 files |"},
        {"a preview with no device",
         [](CliDrives& d) {
             d.drives.rewrite({{'C', 2}, {'E', 1, false}, {'F', 1, false}});
         },
         {"--preview"},
         3,
         "No device is present."},
        {"a preview of a missing library",
         [](CliDrives& d) { fs::remove_all(d.library()); },
         {"--preview", "--profile", "Walkman"},
         3,
         "no device would be touched"},
        {"preview and run at once", nullptr, {"--preview", "--run"}, 2, "excludes"},
    };
    // Each case gets new drives, so what one prepare removes or damages does not reach the next
    // case.
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.what);
        CliDrives d;
        d.drives.temp().writeFile("drive-E/Music/old.mp3", "an old song");
        if (c.prepare)
            c.prepare(d);
        // Read after prepare, so that damage done on purpose is part of the expected state and
        // only a change made by the program shows up.
        const std::string ini = ReadNative(d.ini());
        std::unique_ptr<InstanceLock> held;
        // The test process holds the lock itself, as a running program would, and held keeps it
        // until the end of this pass, after the child has exited. Both the call and the lock it
        // returns are checked, since without a lock the case would prove nothing.
        if (std::string(c.what) == "the program is running") {
            auto lock = d.drives.services().LockInstance(LockFilePath(u"C:\\tumbleload.ini"));
            ASSERT_TRUE(lock && lock.value());
            held = std::move(lock.value());
        }
        const ChildResult r = d.cli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        // Only the standard output goes through Columned, for the sake of the preview's table. The
        // text looked for may be in either stream.
        EXPECT_NE((Columned(r.out) + r.err).find(c.said), std::string::npos) << r.out << r.err;
        // The old song is the evidence here: a refill would have deleted it, as the first test
        // shows, so its presence means that no deletion began.
        EXPECT_EQ(CliDrives::filesIn(d.walkman()),
                  (std::map<std::string, std::string>{{"old.mp3", "an old song"}}));
        EXPECT_TRUE(CliDrives::filesIn(d.card()).empty());
        EXPECT_EQ(ReadNative(d.ini()), ini);
    }
}

// What the preview says a run would do is what the run then does.
TEST(CliRun, APreviewSaysWhatTheRunThenDoes) {
    CliDrives d;
    d.drives.temp().writeFile("drive-F/Card/old1.mp3", "one");
    d.drives.temp().writeFile("drive-F/Card/old2.mp3", "two");
    const ChildResult preview = d.cli({"--preview", "--profile", "Card"});
    EXPECT_EQ(preview.exitCode, 0) << preview.out << preview.err;
    // The two old files hold three bytes each, which gives the 6 B in the table.
    EXPECT_NE(Columned(preview.out).find("Card (F:\\Card) | 2 files (6 B) | 5 files"),
              std::string::npos)
        << preview.out;
    EXPECT_EQ(preview.out.find("Walkman"), std::string::npos) << "only the profile asked for";
    // The preview has counted the files to delete but left both of them in place, so the run below
    // starts from the same state and has to report the same numbers.
    EXPECT_EQ(CliDrives::filesIn(d.card()).size(), 2u);

    const ChildResult run = d.cli({"--run", "--profile", "Card"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Card (F:\\Card): deleted 2 files, copied 5 files"), std::string::npos)
        << run.out;
}

TEST(CliRun, MissingSettingsFileIsABadSetting) {
    CliDrives d;
    // The fixture has already saved settings, so the file has to be removed to get a start without
    // any.
    fs::remove(d.ini());
    const ChildResult r = d.cli({"--run"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("there is no settings file at C:\\tumbleload.ini"), std::string::npos)
        << r.err;
    // No first-run defaults are written behind the user's back.
    EXPECT_FALSE(fs::exists(d.ini()));
}

TEST(CliRun, AFileThatCannotBeCopiedIsReportedWithPathAndReason) {
    CliDrives d;
    // A folder on the device under a song's name: the song's copy must not replace it.
    fs::create_directories(d.walkman() / "song3.mp3");
    // A file inside makes the folder more than an empty placeholder, and its content shows later
    // whether the folder was replaced or emptied.
    d.drives.temp().writeFile("drive-E/Music/song3.mp3/inside.txt", "mine");
    const ChildResult r = d.cli({"--run", "--profile", "Walkman"});
    // One failed copy is enough for exit code 1, even though the device counts as refilled and the
    // other songs have landed.
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    // The failure names the song in the library as its path, not the folder on the device that
    // stood in the way.
    EXPECT_NE(r.out.find("failed: C:\\lib\\song3.mp3: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 device refilled, 0 skipped, 1 failure."), std::string::npos) << r.out;
    EXPECT_EQ(ReadNative(d.walkman() / "song3.mp3" / "inside.txt"), "mine");
    auto walkman = CliDrives::filesIn(d.walkman());
    walkman.erase("song3.mp3/inside.txt");
    // Five songs less song3 leaves four, so the failure did not stop the copies that came after
    // it.
    EXPECT_EQ(walkman.size(), 4u);
    ExpectOnlySongs(d, walkman);
}

TEST(CliRun, ProfilesLimitTheRun) {
    struct Case {
        std::vector<std::string> args;
        bool walkmanRefilled;
        bool cardRefilled;
    };
    // The last row names --profile twice, which shows that the names add up and a later one does
    // not replace the first.
    const std::vector<Case> cases = {
        {{"--run", "--profile", "Card"}, false, true},
        {{"--run", "--profile", "Walkman"}, true, false},
        {{"--run", "--profile", "Walkman", "--profile", "Card"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size());
        CliDrives d;
        d.drives.temp().writeFile("drive-E/Music/old.mp3", "old");
        d.drives.temp().writeFile("drive-F/Card/old.mp3", "old");
        const ChildResult r = d.cli(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        // The first entry spells out std::pair to fix the element type, which lets the second be
        // written with braces alone.
        for (const auto& [folder, refilled] :
             {std::pair{d.walkman(), c.walkmanRefilled}, {d.card(), c.cardRefilled}}) {
            const auto files = CliDrives::filesIn(folder);
            if (refilled) {
                EXPECT_EQ(files.size(), 5u);
                ExpectOnlySongs(d, files);
            } else {
                // A profile that was not asked for keeps its old song and gets no new one.
                EXPECT_EQ(files, (std::map<std::string, std::string>{{"old.mp3", "old"}}));
            }
        }
    }
}

TEST(CliRun, ADeviceWithNothingToRefillItWithIsSkippedAndKeepsItsFiles) {
    CliDrives d;
    // Only the songs go. The cover picture stays, so the library can still be read but holds
    // nothing that fits the .mp3 profile, unlike the case of a missing library above.
    for (const auto& [name, content] : d.songs)
        fs::remove(d.library() / name);
    d.drives.temp().writeFile("drive-E/Music/old.mp3", "old");
    const ChildResult r = d.cli({"--run", "--profile", "Walkman"});
    // The only device asked for was skipped, so nothing was refilled and the exit code is 3 rather
    // than 0.
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("skipped Walkman (E:\\Music): no library file matches"), std::string::npos)
        << r.out;
    // The old song survives only if the program finds out that there is nothing to copy before it
    // deletes anything.
    EXPECT_EQ(CliDrives::filesIn(d.walkman()),
              (std::map<std::string, std::string>{{"old.mp3", "old"}}));
}

// Another person's card with a folder of the card's name is never refilled in its place; the
// card itself is found under whatever letter it comes back with.
TEST(CliRun, ACardIsRefilledOnlyOnItsOwnVolume) {
    // The steps build on one another: a first run remembers the volumes, a second meets a
    // stranger's card, a third finds the own card under a new letter, and a fourth starts from
    // options with no volume for it. They all use the same drives, so their order matters.
    CliDrives d;
    const ChildResult first = d.cli({"--run"});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const fs::path optionsFile = d.drives.root('C') / "tumbleload-options.txt";
    const std::string remembered = ReadNative(optionsFile);
    // The first run has to write down both the destination and the volume it found there. On these
    // test drives a volume is identified by the folder that stands for the drive.
    EXPECT_NE(remembered.find("destination=F:\\Card\n"), std::string::npos) << remembered;
    EXPECT_NE(remembered.find("volume=root " + d.drives.root('F').string() + "\n"),
              std::string::npos)
        << remembered;
    EXPECT_NE(remembered.find("volume=root " + d.walkman().parent_path().string() + "\n"),
              std::string::npos)
        << remembered;

    // The card is away; another person's card at J: has a Card folder of its own.
    d.drives.rewrite({{'C', 2}, {'E', 1}, {'F', 1, false}, {'J', 1}});
    d.drives.temp().writeFile("drive-J/Card/theirs.mp3", "another person's song");
    d.drives.temp().writeFile("drive-J/Card/notes.mp3", "and their notes");
    // The whole of J: is recorded, not just its Card folder, so a stray file anywhere on that card
    // would be noticed.
    const auto theirs = CliDrives::filesIn(d.drives.root('J'));
    // The preview comes before the run and has to announce the skip that the run then makes.
    const ChildResult preview = d.cli({"--preview"});
    EXPECT_NE(
        preview.out.find("would skip Card (J:\\Card): a folder of that name on another volume"),
        std::string::npos)
        << preview.out;
    const ChildResult second = d.cli({"--run"});
    // The exit code is still 0, because Walkman is present and is refilled in the same run.
    // Skipping Card alone does not make the run a failure.
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_NE(second.out.find("skipped Card (J:\\Card): a folder of that name on another volume"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(CliDrives::filesIn(d.drives.root('J')), theirs);
    // The skipped card's volume must not be replaced by that of J:, or the next run would take the
    // stranger's card for the own one.
    EXPECT_EQ(ReadNative(optionsFile), remembered);

    // The card comes back as K:, refilled alone: the other profile keeps what it remembers.
    d.drives.temp().writeFile("drive-F/Card/song1.mp3", "changed since");
    // K: is backed by the folder that was F:, so it is the same volume under another letter. J:
    // stays connected and also has a Card folder, which means that the folder's name alone could
    // lead to the wrong card.
    d.drives.rewrite({{'C', 2}, {'E', 1}, {'J', 1}, {'K', 1, true, "-", "drive-F"}});
    const ChildResult third = d.cli({"--run", "--profile", "Card"});
    EXPECT_EQ(third.exitCode, 0) << third.out << third.err;
    EXPECT_NE(third.out.find("Card (K:\\Card): deleted"), std::string::npos) << third.out;
    const auto card = CliDrives::filesIn(d.drives.root('K') / "Card");
    EXPECT_EQ(card.size(), 5u);
    // song1 was overwritten with other content just before this run, so it matches the library
    // again only if the refill really replaced it.
    ExpectOnlySongs(d, card);
    EXPECT_EQ(CliDrives::filesIn(d.drives.root('J')), theirs);
    // The file still names F:\Card as the destination. Finding the card at K: must not rewrite the
    // profile, nor drop Walkman's volume from a run that left Walkman out.
    EXPECT_EQ(ReadNative(optionsFile), remembered);

    // Options written before volumes were remembered: the first card found is taken, and
    // remembered for that profile alone, the other profile's line kept.
    const std::string cardLine = "volume=root " + d.drives.root('K').string() + "\n";
    std::string older = remembered;
    // K: and F: share one folder, so this is the very line the first run wrote for the card. If it
    // were missing, find would give npos and erase would throw, which ends the test here.
    older.erase(older.find(cardLine), cardLine.size());
    d.drives.temp().writeFile("drive-C/tumbleload-options.txt", older);
    // J: is left out this time. With no volume to compare, any Card folder would be accepted, so
    // the own card has to be the only one.
    d.drives.rewrite({{'C', 2}, {'E', 1}, {'K', 1, true, "-", "drive-F"}});
    const ChildResult fourth = d.cli({"--run", "--profile", "Card"});
    EXPECT_EQ(fourth.exitCode, 0) << fourth.out << fourth.err;
    // Equality with the first run's file proves two things at once: the card's line is back in its
    // place, and Walkman's line was not touched.
    EXPECT_EQ(ReadNative(optionsFile), remembered);
}

TEST(CliRun, ADeviceFolderInsideTheLibraryIsSkippedAndSaysWhy) {
    CliDrives d;
    // The destination is the library folder itself, which counts as being inside it. A refill here
    // would delete the songs it is about to copy from.
    d.saveProfiles({test::MakeProfile(u"Self", u"C:\\lib", u".mp3", 128)});
    const auto library = CliDrives::filesIn(d.library());
    const ChildResult r = d.cli({"--run"});
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("skipped Self (C:\\lib): the device folder is inside the library folder "
                         "C:\\lib\n"),
              std::string::npos)
        << r.out;
    // Compared by content as well as by name, so a song deleted and written anew with other bytes
    // would be noticed too.
    EXPECT_EQ(CliDrives::filesIn(d.library()), library);
}

TEST(CliRun, ProgressIsPlainLinesOnAPipeAndABarOnATerminal) {
    // The same refill is run twice, on new drives each time, and only the kind of output differs.
    // What is checked before the branch has to hold for both.
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        CliDrives d;
        d.drives.temp().writeFile("drive-E/Music/old.mp3", "old");
        // On a terminal, RunCli asks for 200 columns, wide enough for the long bar line that is
        // expected below.
        const ChildResult r = d.cli({"--run", "--profile", "Walkman"}, terminal);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(CliDrives::filesIn(d.walkman()).size(), 5u);
        // The texts checked in both modes stop short of the line break, because a terminal by
        // default turns it into a carriage return and a line feed.
        EXPECT_NE(r.out.find("Walkman (E:\\Music): deleted 1 file, copied 5 files"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("Walkman: done, E:\\Music is safe to remove"), std::string::npos)
            << r.out;
        if (terminal) {
            // The bar is drawn over itself and ends full, with the counts and the bytes.
            EXPECT_NE(r.out.find("\r\x1b[KWalkman  DEL ["), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("Walkman  COPY [########################] 100%  5/5 files  "
                                 "5.0 KB/5.0 KB"),
                      std::string::npos)
                << r.out;
            EXPECT_NE(r.out.find(" left"), std::string::npos) << r.out;
            // The bar takes the place of the lines for single files, which would otherwise break
            // it up.
            EXPECT_EQ(r.out.find("  copied E:"), std::string::npos) << r.out;
        } else {
            // Carriage returns and escape sequences would end up as litter in a log file, so none
            // may appear when the output is not a terminal.
            EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("Walkman: deleting 1 file in E:\\Music\n"), std::string::npos)
                << r.out;
            EXPECT_NE(r.out.find("  deleted E:\\Music\\old.mp3\n"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("Walkman: copying 5 files (5.0 KB) in E:\\Music\n"),
                      std::string::npos)
                << r.out;
            // The expected text ends at the opening bracket, which leaves the size that follows
            // open.
            for (int i = 1; i <= 5; ++i)
                EXPECT_NE(r.out.find("  copied E:\\Music\\song" + std::to_string(i) + ".mp3 ("),
                          std::string::npos)
                    << r.out;
        }
    }
}

TEST(CliRun, HelpAndVersionEndAtOnce) {
    // Both are called with the fixture's valid settings in front, so a program that went on to
    // refill would find two devices ready for it. The empty folder checked at the end shows that
    // it did not.
    for (const char* arg : {"--help", "--version"}) {
        CliDrives d;
        const ChildResult r = d.cli({arg});
        EXPECT_EQ(r.exitCode, 0) << arg;
        // Only the start of the version is compared, so a new number after the "0." does not break
        // the test.
        EXPECT_NE(r.out.find(std::string(arg) == "--help" ? "--profile NAME" : "tumbleload-cli 0."),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(CliDrives::filesIn(d.walkman()).empty());
    }
}

// The names of the profiles whose record in the options file has the refill-on-connect option.
std::string AutoRefillNamesIn(const fs::path& optionsFile) {
    // The options file is not there until something has been saved, and no file means that no
    // profile has the option.
    if (!fs::exists(optionsFile))
        return "";
    std::string names, name, line;
    std::istringstream text(ReadNative(optionsFile));
    // A record gives its name before its options, so the last name read belongs to the auto-refill
    // line that follows. With Walkman at 0 and Card at 1, the result is "Card" and a line break.
    while (std::getline(text, line)) {
        if (line.starts_with("name="))
            name = line.substr(5);
        else if (line == "auto-refill=1")
            names += name + "\n";
    }
    return names;
}

// The settings file is compared after each step, since switching the option may change only the
// options file next to it.
TEST(CliRun, TheRefillOnConnectOptionLivesBesideTheSettings) {
    CliDrives d;
    const std::string ini = ReadNative(d.ini());
    const fs::path options = d.drives.root('C') / "tumbleload-options.txt";
    struct Step {
        std::vector<std::string> args;
        int exitCode;
        std::string on; // the profiles with the option afterwards
        std::string said;
    };
    // The steps share one set of drives, and each starts from what the one before left. Card is
    // switched on first but listed second afterwards, so the order is that of the profiles, not of
    // the calls. The two refused steps have to leave the list as it was.
    const std::vector<Step> steps = {
        {{"--list-auto"}, 0, "", "Refilled when connected: no profile"},
        {{"--auto-on", "Card"}, 0, "Card\n", "  Card (F:\\Card)"},
        {{"--auto-on", "Walkman"}, 0, "Walkman\nCard\n", "  Walkman (E:\\Music)"},
        {{"--auto-on", "Nope"}, 2, "Walkman\nCard\n", "no profile is named \"Nope\""},
        {{"--auto-off", "Card"}, 0, "Walkman\n", "  Walkman (E:\\Music)"},
        {{"--auto-on", "Card", "--run"}, 2, "Walkman\n", "in another call"},
    };
    for (const Step& s : steps) {
        // The first step has a single argument, so the second is read only when there is one.
        SCOPED_TRACE(s.args[0] + " " + (s.args.size() > 1 ? s.args[1] : ""));
        const ChildResult r = d.cli(s.args);
        EXPECT_EQ(r.exitCode, s.exitCode) << r.out << r.err;
        EXPECT_EQ(AutoRefillNamesIn(options), s.on);
        EXPECT_NE((r.out + r.err).find(s.said), std::string::npos) << r.out << r.err;
        EXPECT_EQ(ReadNative(d.ini()), ini);
    }
    // The other options of a profile stay as they were.
    d.drives.temp().writeFile("drive-C/tumbleload-options.txt",
                              "ask-before-run=1\n[profile]\nname=Walkman\ndestination=E:\\Music\n"
                              "fresh-refills=9\nplaylist=1\nplaylist-name=mix.m3u8\n");
    // The file written above has no auto-refill line for Walkman, so the program has to add one to
    // an existing record while keeping values that differ from the defaults.
    const ChildResult r = d.cli({"--auto-on", "Walkman"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string after = ReadNative(options);
    for (const char* kept : {"ask-before-run=1", "fresh-refills=9", "playlist-name=mix.m3u8"})
        EXPECT_NE(after.find(kept), std::string::npos) << after;
    EXPECT_EQ(AutoRefillNamesIn(options), "Walkman\n");
}

} // namespace
} // namespace tl

namespace tl {
namespace {

TEST(CliWatch, StartsWatchingAndEndsCleanlyOnSigterm) {
    // Both ways of asking the program to stop are tried, each on new drives and with a new child.
    for (const int signal : {SIGTERM, SIGINT}) {
        CliDrives d;
        d.drives.temp().writeFile("drive-E/Music/old.mp3", "old");
        // Without the option, Walkman would be left alone in any case, and the check of its files
        // at the end would say nothing about devices that were already connected.
        ASSERT_EQ(d.cli({"--auto-on", "Walkman"}).exitCode, 0);
        test::RunningCli watch({"--settings", d.ini().string(), "--watch", "--poll", "0.1"});
        // The signal is sent only after the program has announced that it is watching. Sent
        // earlier, it could hit the child while it is still starting.
        ASSERT_TRUE(watch.waitFor("Watching for devices")) << watch.output();
        // stop gives -1 for a child that the signal killed, so 0 means that the program caught the
        // signal and ended by itself.
        EXPECT_EQ(watch.stop(signal), 0) << watch.output();
        EXPECT_NE(watch.output().find("Stopped watching."), std::string::npos) << watch.output();
        // Connected before watching began: not a plug-in, so left as it was.
        EXPECT_EQ(CliDrives::filesIn(d.walkman()),
                  (std::map<std::string, std::string>{{"old.mp3", "old"}}));
    }
}

} // namespace
} // namespace tl

namespace tl {
namespace {

TEST(CliRun, ProfileNamesOutsideAsciiAreMatchedAndShown) {
    CliDrives d;
    d.saveProfiles({test::MakeProfile(u"カード", u"F:\\Card", u".mp3", 128)});
    // The name passes through three forms here: UTF-16 in the profile, the encoding of the
    // settings file, and UTF-8 on the command line. It is found only if all of them lead back to
    // the same name.
    const ChildResult r = d.cli({"--run", "--profile", "カード"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("カード (F:\\Card): deleted 0 files, copied 5 files"), std::string::npos)
        << r.out;
    EXPECT_EQ(CliDrives::filesIn(d.card()).size(), 5u);
}

} // namespace
} // namespace tl

namespace tl {
namespace {

// Every entry below `folder` but the settings file's lock: a file's content and permissions.
std::map<std::string, std::string> EntriesWithModes(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).generic_string();
        // The lock file may appear as soon as the program opens the settings, so it says nothing
        // about whether the folder was touched.
        if (name == "tumbleload.ini.lock")
            continue;
        // The permissions are part of each entry, so a read-only file that was made writable would
        // show up even with its content unchanged.
        const auto mode = std::to_string(static_cast<int>(e.symlink_status().permissions()));
        // A hash of the content: one of the files is large.
        entries[name] =
            e.is_regular_file()
                ? mode + " " + std::to_string(std::hash<std::string>{}(ReadNative(e.path())))
                : mode + " folder";
    }
    return entries;
}

TEST(CliRun, TheUntouchedDefaultsOfAFirstStartRefillNothing) {
    CliDrives d;
    // The program's folder is the default profile's library and destination. Its files would be
    // rearranged by a refill, and the big one, larger than the capacity, deleted.
    const fs::path program = d.drives.root('C') / "Tumbleload";
    SetParState defaults;
    // The defaults come from the function the program itself uses and are encoded directly, which
    // gives the test the file of a first start without running one.
    SetFirstRunDefaults(defaults, u"C:\\Tumbleload");
    d.drives.temp().writeFile("drive-C/Tumbleload/tumbleload.ini",
                              EncodeSettings(defaults.Header, defaults.Devices).value());
    d.drives.temp().writeFile("drive-C/Tumbleload/a.mp3", "a song");
    d.drives.temp().writeFile("drive-C/Tumbleload/b.mp3", "a read-only song");
    fs::permissions(program / "b.mp3", fs::perms::owner_read);
    d.drives.temp().writeFile("drive-C/Tumbleload/Album/c.mp3", "a song in a folder");
    d.drives.temp().writeFile("drive-C/Tumbleload/big.mp3", "");
    // 129 shifted left by 20 is 135,266,304 bytes, that is 129 MiB. Only the length is set, so
    // nothing has to be written for it.
    fs::resize_file(program / "big.mp3", 129u << 20); // sparse: it takes no room
    d.drives.temp().writeFile("drive-C/Tumbleload/readme.txt", "the program's notes");
    // Taken once, before the first command, and compared after each of them, so a change made by
    // one command cannot become the expected state of the next.
    const auto before = EntriesWithModes(program);
    const std::string ini = (program / "tumbleload.ini").string();

    const std::vector<std::vector<std::string>> commands = {
        {"--run"}, {"--run", "--profile", ""}, {"--preview"}, {"--auto-on", ""}};
    for (const auto& args : commands) {
        SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args[1] : args[0]);
        // The arguments are put together by hand, because the fixture's cli function would name
        // its own settings file instead of this one.
        std::vector<std::string> all = {"--settings", ini};
        all.insert(all.end(), args.begin(), args.end());
        const ChildResult r = test::RunCli(all);
        // The refusal has to be the same for running, previewing and switching the option on, with
        // the code for settings that cannot be used.
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("holds only the defaults of a first start that was not finished"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("nothing was done"), std::string::npos) << r.err;
        EXPECT_EQ(EntriesWithModes(program), before);
    }
}

TEST(CliRun, EachSettingsFileKeepsItsOwnOptions) {
    CliDrives d;
    // Gives the first settings file an options file with something in it, which the second must
    // neither overwrite nor inherit.
    ASSERT_EQ(d.cli({"--auto-on", "Walkman"}).exitCode, 0);
    const fs::path mine = d.drives.root('C') / "tumbleload-options.txt";
    const std::string before = ReadNative(mine);
    SetParState other;
    // The second settings file lies in the same folder as the first, so the two options files can
    // be told apart by their names alone.
    other.IniPath = u"C:\\other.ini";
    other.Header.LibraryPath = u"C:\\lib";
    other.Devices.push_back(test::MakeProfile(u"Other", u"F:\\Card", u".mp3", 128));
    other.Header.DeviceCount = 1;
    ASSERT_TRUE(SaveSettings(other, d.drives.services()));
    const std::string otherIni = ReadNative(d.drives.root('C') / "other.ini");

    const ChildResult r = test::RunCli(
        {"--settings", (d.drives.root('C') / "other.ini").string(), "--auto-on", "Other"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Byte for byte the same, so the profile Other was not added to the first file either.
    EXPECT_EQ(ReadNative(mine), before);
    EXPECT_EQ(AutoRefillNamesIn(mine), "Walkman\n");
    // The name of the options file follows from that of the settings file: other.ini leads to
    // other-options.txt, as tumbleload.ini leads to tumbleload-options.txt.
    EXPECT_EQ(AutoRefillNamesIn(d.drives.root('C') / "other-options.txt"), "Other\n");
    EXPECT_EQ(ReadNative(d.drives.root('C') / "other.ini"), otherIni);
    EXPECT_NE(d.cli({"--list-auto"}).out.find("  Walkman (E:\\Music)"), std::string::npos);
}

TEST(CliRun, AChosenProfileGetsItsOwnRecordOnly) {
    // Only Card's record is there: chosen alone, Walkman must not take it by its place.
    CliDrives d;
    // Card is second in the profile list but first in this file, so matching records by position
    // would hand its playlist to Walkman.
    const std::string options = "[profile]\nname=Card\ndestination=F:\\Card\nplaylist=1\n"
                                "playlist-name=card.m3u8\n";
    d.drives.temp().writeFile("drive-C/tumbleload-options.txt", options);
    for (const char* verb : {"--preview", "--run"}) {
        SCOPED_TRACE(verb);
        const ChildResult r = d.cli({verb, "--profile", "Walkman"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    auto walkman = CliDrives::filesIn(d.walkman());
    // Five files and no sixth: a playlist on Walkman would mean that it had been given Card's
    // record.
    EXPECT_EQ(walkman.size(), 5u);
    ExpectOnlySongs(d, walkman);
    EXPECT_TRUE(CliDrives::filesIn(d.card()).empty());

    const ChildResult r = d.cli({"--run", "--profile", "Card"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto card = CliDrives::filesIn(d.card());
    // An ASSERT, because at() on the next line would throw if the playlist were missing.
    ASSERT_EQ(card.count("card.m3u8"), 1u);
    EXPECT_TRUE(card.at("card.m3u8").starts_with("#EXTM3U\n#PLAYLIST:Tumbleload Card\n"));
    // Five songs and the playlist.
    EXPECT_EQ(card.size(), 6u);
    // The refills remembered each device's volume; apart from that, each profile kept its own
    // record: Walkman has the defaults, Card its playlist.
    std::istringstream written(ReadNative(d.drives.root('C') / "tumbleload-options.txt"));
    // The volume lines hold the path of this run's temporary folder and cannot be written down in
    // advance, so they are left out before the comparison.
    std::string withoutVolumes;
    for (std::string line; std::getline(written, line);)
        if (!line.starts_with("volume="))
            withoutVolumes += line + "\n";
    // The whole text is compared, which also fixes the order: Walkman's new record comes before
    // Card's, as in the profile list, although Card's was in the file first.
    EXPECT_EQ(withoutVolumes,
              "# Tumbleload options (UTF-8). Each [profile] follows the profile list.\n"
              "ask-before-run=0\n"
              "[profile]\nname=Walkman\ndestination=E:\\Music\nfresh-refills=0\nplaylist=0\n"
              "playlist-name=tumbleload.m3u8\nauto-refill=0\n"
              "[profile]\nname=Card\ndestination=F:\\Card\nfresh-refills=0\nplaylist=1\n"
              "playlist-name=card.m3u8\nauto-refill=0\n");
}

} // namespace
} // namespace tl

namespace tl {
namespace {

// Folders that code page 932 cannot name: the settings file holds "?" in their place, the
// options file their exact names, and the command line refills from and into them.
TEST(CliRun, RefillsFromAndIntoFoldersNamedOutsideCodePage932) {
    CliDrives d;
    // The library is renamed rather than built anew, so it still holds the fixture's songs and
    // ExpectOnlySongs can be used as it is.
    fs::rename(d.library(), d.drives.root('C') / fs::u8path("Zoé"));
    fs::create_directories(d.drives.root('E') / fs::u8path("Müsik"));
    d.drives.temp().writeFile("drive-E/Müsik/old.mp3", "an old song");
    SetParState state;
    state.IniPath = u"C:\\tumbleload.ini";
    state.Header.LibraryPath = u"C:\\Zoé";
    state.Devices.push_back(test::MakeProfile(u"Walkman", u"E:\\Müsik", u".mp3", 128));
    state.Header.DeviceCount = 1;
    // Both files are needed, because the settings alone have already lost the exact names.
    // SaveOptions gets the same state and writes them out in full.
    ASSERT_TRUE(SaveSettings(state, d.drives.services()));
    ASSERT_TRUE(SaveOptions(ProgramOptions{}, state, d.drives.services()));
    const std::string ini = ReadNative(d.ini());
    // Makes sure that the premise holds: the last letter of the library's name has become a
    // question mark. If the settings could store it, the run below would prove nothing about the
    // exact names.
    ASSERT_NE(ini.find("C:\\Zo?"), std::string::npos);

    const ChildResult r = d.cli({"--run"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto walkman = CliDrives::filesIn(d.drives.root('E') / fs::u8path("Müsik"));
    EXPECT_EQ(walkman.size(), 5u);
    // The old song is gone from the folder with the exact name, so deleting found the right place
    // as well as copying.
    EXPECT_EQ(walkman.count("old.mp3"), 0u);
    ExpectOnlySongs(d, walkman);
    // The five songs and the cover picture are all still there, so the library was only read.
    EXPECT_EQ(CliDrives::filesIn(d.drives.root('C') / fs::u8path("Zoé")).size(), 6u);
    // The remembered volume is written beside the exact names, and the settings file is as it was.
    EXPECT_EQ(ReadNative(d.ini()), ini);
    // The run has rewritten this file to add the volume, so it is read again to see that the exact
    // names came through the rewrite.
    const std::string options = ReadNative(d.drives.root('C') / "tumbleload-options.txt");
    EXPECT_NE(options.find("library=C:\\Zoé\n"), std::string::npos) << options;
    EXPECT_NE(options.find("destination=E:\\Müsik\n"), std::string::npos) << options;
    EXPECT_NE(options.find("volume="), std::string::npos) << options;
}

} // namespace
} // namespace tl
