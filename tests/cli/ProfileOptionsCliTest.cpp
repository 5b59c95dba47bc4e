// The profiles' fill, folder and rating options changed and shown from the command line: kept in
// the options file beside the settings, whose own bytes never change.
#include "CliFixture.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// The lines of the options file's record of the profile `name`, without its name and
// destination.
std::string RecordOf(const fs::path& optionsFile, const std::string& name) {
    // A missing options file reads as an empty record, so a check against the plain record fails
    // with a plain mismatch instead of an error from reading.
    if (!fs::exists(optionsFile))
        return "";
    const std::string text = ReadNative(optionsFile);
    // The newline after the name makes the match exact: looking for "Card" does not stop at a
    // profile whose name merely begins with it. The header must stand directly above the name
    // line.
    const size_t at = text.find("[profile]\nname=" + name + "\n");
    if (at == std::string::npos)
        return "";
    // Starting at fresh-refills= is what skips the name and destination lines, so the record asked
    // for must hold that line.
    const size_t from = text.find("fresh-refills=", at);
    // Searching from one past the record's own header finds the next one. The last record has no
    // next header, and there the text runs to the end of the file.
    const size_t end = text.find("[profile]", at + 1);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// What a saved record holds when its options are all at their defaults. These four lines are
// written even then, while fill, folder, rating and conversion options get a line only when they
// differ from their default, so tests append just those lines to this text.
constexpr const char* kPlainRecord =
    "fresh-refills=0\nplaylist=0\nplaylist-name=tumbleload.m3u8\nauto-refill=0\n";

// The steps share one set of drives and run in order, so each expected record holds what the
// earlier steps left behind. Reordering or removing a step changes what the later ones must
// expect.
TEST(CliProfileOptions, AreChangedForTheNamedProfilesOnlyAndShown) {
    CliDrives d;
    const std::string ini = ReadNative(d.ini());
    const fs::path options = d.drives.root('C') / "tumbleload-options.txt";
    struct Step {
        std::vector<std::string> args;
        std::string walkman, card; // their records afterwards, beyond the plain ones
        std::string said;
    };
    // Traced for the Card: the second step saves fill=albums and min-rating=3, the third adds
    // keep-folders=1 and favour-rated=1 between them, as lines keep a fixed order and not the
    // order of the calls. The fourth gives all four defaults back, which leaves nothing beyond the
    // plain record, while the Walkman keeps its two lines.
    const std::vector<Step> steps = {
        {{"--list-options"},
         "",
         "",
         "Fill, folder and rating options:\n"
         "  Walkman (E:\\Music): --fill songs --keep-folders off --favour-rated off --min-rating "
         "0\n"
         "  Card (F:\\Card): --fill songs --keep-folders off --favour-rated off --min-rating 0\n"},
        {{"--profile", "Card", "--fill", "albums", "--min-rating", "3"},
         "",
         "fill=albums\nmin-rating=3\n",
         "Fill, folder and rating options:\n"
         "  Card (F:\\Card): --fill albums --keep-folders off --favour-rated off --min-rating 3\n"},
        {{"--profile", "Walkman", "--profile", "Card", "--keep-folders", "on", "--favour-rated",
          "on", "--list-options"},
         "keep-folders=1\nfavour-rated=1\n",
         "fill=albums\nkeep-folders=1\nfavour-rated=1\nmin-rating=3\n",
         "  Walkman (E:\\Music): --fill songs --keep-folders on --favour-rated on --min-rating 0\n"
         "  Card (F:\\Card): --fill albums --keep-folders on --favour-rated on --min-rating 3\n"},
        {{"--profile", "Card", "--fill", "songs", "--keep-folders", "off", "--favour-rated", "off",
          "--min-rating", "0"},
         "keep-folders=1\nfavour-rated=1\n",
         "",
         "  Card (F:\\Card): --fill songs --keep-folders off --favour-rated off --min-rating 0\n"},
        {{"--profile", "Walkman", "--list-options"},
         "keep-folders=1\nfavour-rated=1\n",
         "",
         "Fill, folder and rating options:\n"
         "  Walkman (E:\\Music): --fill songs --keep-folders on --favour-rated on --min-rating "
         "0\n"},
    };
    for (const Step& s : steps) {
        // The joined arguments name the step in a failure message, as the steps have no names of
        // their own.
        std::string args;
        for (const std::string& a : s.args)
            args += a + " ";
        SCOPED_TRACE(args);
        const ChildResult r = d.cli(s.args);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        // Only a part of the output is looked for, so a step can expect the lines of one profile
        // without spelling out the other sections printed.
        EXPECT_NE(r.out.find(s.said), std::string::npos) << r.out;
        // The first step only lists, before anything has been saved, so there are no records to
        // compare yet. Steps that have --list-options further along are still checked, which shows
        // that listing leaves saved records as they were.
        if (s.args[0] != "--list-options") {
            EXPECT_EQ(RecordOf(options, "Walkman"), kPlainRecord + s.walkman);
            EXPECT_EQ(RecordOf(options, "Card"), kPlainRecord + s.card);
        }
        EXPECT_EQ(ReadNative(d.ini()), ini);
    }
    // Only what a step named shows.
    const ChildResult one = d.cli({"--profile", "Card", "--min-rating", "5"});
    // The Walkman still has options that differ from the defaults at this point, yet a call naming
    // only the Card must not print it.
    EXPECT_EQ(one.out.find("Walkman"), std::string::npos) << one.out;
}

TEST(CliProfileOptions, KeepEveryOtherOption) {
    CliDrives d;
    // The file starts with values unlike the defaults, such as fresh-refills=9 and playlist=1, so
    // one that was reset on saving would show. It has no record for the Card.
    d.drives.temp().writeFile("drive-C/tumbleload-options.txt",
                              "ask-before-run=1\n[profile]\nname=Walkman\ndestination=E:\\Music\n"
                              "fresh-refills=9\nplaylist=1\nplaylist-name=mix.m3u8\n"
                              "auto-refill=1\nextensions-any-case=1\nvolume=uuid 7F3A\n");
    const ChildResult r = d.cli({"--profile", "Walkman", "--fill", "albums"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The whole file is compared, to catch lost or moved lines too. Saving puts the heading line
    // on top, places fill= between extensions-any-case= and volume=, and adds a plain record for
    // the Card, which is in the profile list though the call did not name it.
    EXPECT_EQ(ReadNative(d.drives.root('C') / "tumbleload-options.txt"),
              "# Tumbleload options (UTF-8). Each [profile] follows the profile list.\n"
              "ask-before-run=1\n[profile]\nname=Walkman\ndestination=E:\\Music\n"
              "fresh-refills=9\nplaylist=1\nplaylist-name=mix.m3u8\nauto-refill=1\n"
              "extensions-any-case=1\nfill=albums\nvolume=uuid 7F3A\n"
              "[profile]\nname=Card\ndestination=F:\\Card\n" +
                  std::string(kPlainRecord));
}

TEST(CliProfileOptions, AChangeThatCannotBeMadeChangesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* options; // the options file before, or none
        const char* said;
    };
    // A rating of 9 lies outside the range: 5 is accepted in the test above and 6 is refused
    // below.
    const char* damaged = "[profile]\nname=Walkman\ndestination=E:\\Music\nmin-rating=9\n";
    const Case cases[] = {
        {"no profile named", {"--fill", "albums"}, nullptr, "name the profiles"},
        {"a profile no one has",
         {"--profile", "Card", "--profile", "Nope", "--min-rating", "2"},
         nullptr,
         "no profile is named \"Nope\""},
        {"a mode not known", {"--profile", "Card", "--fill", "album"}, nullptr, "--fill"},
        {"a flag not known", {"--profile", "Card", "--keep-folders", "yes"}, nullptr, "yes"},
        {"too many stars", {"--profile", "Card", "--min-rating", "6"}, nullptr, "--min-rating"},
        {"stars not whole", {"--profile", "Card", "--min-rating", "2.5"}, nullptr, "--min-rating"},
        {"with a run",
         {"--profile", "Card", "--favour-rated", "on", "--run"},
         nullptr,
         "in another call"},
        {"with a preview", {"--list-options", "--preview"}, nullptr, "in another call"},
        {"a damaged options file",
         {"--profile", "Card", "--keep-folders", "on"},
         damaged,
         "no option was changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets new drives, so a file left by one case cannot hide or cause a failure in
        // the next.
        CliDrives d;
        d.drives.temp().writeFile("drive-E/Music/old.mp3", "an old song");
        if (c.options)
            d.drives.temp().writeFile("drive-C/tumbleload-options.txt", c.options);
        const std::string ini = ReadNative(d.ini());
        const ChildResult r = d.cli(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(ReadNative(d.ini()), ini);
        const fs::path options = d.drives.root('C') / "tumbleload-options.txt";
        // With a file there beforehand its bytes must be unchanged; with none, the refused call
        // must not have created one.
        if (c.options)
            EXPECT_EQ(ReadNative(options), c.options);
        else
            EXPECT_FALSE(fs::exists(options));
        // The old song still on the Walkman and the empty Card show that the refused calls, among
        // them those with --run and --preview, touched no music either.
        EXPECT_EQ(CliDrives::filesIn(d.walkman()),
                  (std::map<std::string, std::string>{{"old.mp3", "an old song"}}));
        EXPECT_TRUE(CliDrives::filesIn(d.card()).empty());
    }
}

// The conversion options: each flag lands in the named profile's record under its own key,
// a default given back takes its line out again, and --list-options shows them all.
TEST(CliProfileOptions, TheConversionOptionsAreSavedForTheNamedProfileAndShown) {
    CliDrives d;
    const std::string ini = ReadNative(d.ini());
    const fs::path options = d.drives.root('C') / "tumbleload-options.txt";
    // The defaults of every conversion option in the order they are printed. The closing newline
    // makes a match cover the line to its end, so an option printed after these would fail the
    // test.
    const std::string plainShown =
        "--convert off --convert-to mp3 --convert-kbps 0 --convert-vbr off --convert-max-rate 0 "
        "--convert-stereo off --convert-cover on --convert-cover-pixels 0 --even-loudness off "
        "--source-extensions \"\"\n";
    struct Step {
        std::vector<std::string> args; // for the Card
        std::string card;              // its record afterwards, beyond the plain lines
        std::string said;
    };
    // The steps build on each other. A convert-vbr of 0 is a real setting and is written, while
    // off is the default and takes the line out; for convert-kbps and convert-max-rate it is 0
    // that does so. The cover is on by default, so here off is the value that gets a line.
    // Extensions keep their letter case, as .Ape shows.
    const std::vector<Step> steps = {
        {{"--convert", "lossless"}, "convert=lossless\n", "Card (F:\\Card): --convert lossless "},
        {{"--convert", "unplayable"}, "convert=unplayable\n", "--convert unplayable "},
        {{"--convert-to", "aac"}, "convert=unplayable\nconvert-to=aac\n", "--convert-to aac "},
        {{"--convert-to", "opus", "--convert-kbps", "8"},
         "convert=unplayable\nconvert-to=opus\nconvert-kbps=8\n",
         "--convert-to opus --convert-kbps 8 "},
        {{"--convert-to", "mp3", "--convert-kbps", "320", "--convert-vbr", "0"},
         "convert=unplayable\nconvert-kbps=320\nconvert-vbr=0\n",
         "--convert-to mp3 --convert-kbps 320 --convert-vbr 0 "},
        {{"--convert-vbr", "9", "--convert-max-rate", "44100"},
         "convert=unplayable\nconvert-kbps=320\nconvert-vbr=9\nconvert-max-rate=44100\n",
         "--convert-vbr 9 --convert-max-rate 44100 "},
        {{"--convert-vbr", "off", "--convert-kbps", "0", "--convert-max-rate", "48000"},
         "convert=unplayable\nconvert-max-rate=48000\n",
         "--convert-kbps 0 --convert-vbr off --convert-max-rate 48000 "},
        {{"--convert-stereo", "on", "--convert-cover", "off", "--convert-cover-pixels", "16"},
         "convert=unplayable\nconvert-max-rate=48000\nconvert-stereo=1\nconvert-cover=0\n"
         "convert-cover-pixels=16\n",
         "--convert-stereo on --convert-cover off --convert-cover-pixels 16 "},
        {{"--even-loudness", "on", "--source-extensions", ".flac;.wav;.Ape", "--convert-max-rate",
          "0", "--convert-cover", "on", "--convert-cover-pixels", "4096"},
         "convert=unplayable\nconvert-stereo=1\nconvert-cover-pixels=4096\neven-loudness=1\n"
         "source-extensions=.flac;.wav;.Ape\n",
         "--even-loudness on --source-extensions \".flac;.wav;.Ape\"\n"},
        {{"--convert", "off", "--convert-stereo", "off", "--convert-cover-pixels", "0",
          "--even-loudness", "off", "--source-extensions", ""},
         "",
         "  Card (F:\\Card): " + plainShown},
    };
    for (const Step& s : steps) {
        std::vector<std::string> args = {"--profile", "Card"};
        args.insert(args.end(), s.args.begin(), s.args.end());
        std::string trace;
        for (const std::string& a : args)
            trace += a + " ";
        SCOPED_TRACE(trace);
        const ChildResult r = d.cli(args);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        // The Card follows the section's heading directly, so the Walkman, which the call did not
        // name, is not listed before it.
        EXPECT_NE(r.out.find("Conversion options:\n  Card (F:\\Card): --convert "),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(s.said), std::string::npos) << r.out;
        // The Walkman's record is written along with the Card's but must stay plain through every
        // step.
        EXPECT_EQ(RecordOf(options, "Walkman"), kPlainRecord);
        EXPECT_EQ(RecordOf(options, "Card"), kPlainRecord + s.card);
        EXPECT_EQ(ReadNative(d.ini()), ini);
    }
    // With no profile named, both are listed in profile order. Both show defaults, because the
    // last step gave back all that the Card had changed.
    const ChildResult all = d.cli({"--list-options"});
    EXPECT_NE(all.out.find("Conversion options:\n  Walkman (E:\\Music): " + plainShown +
                           "  Card (F:\\Card): " + plainShown),
              std::string::npos)
        << all.out;
}

TEST(CliProfileOptions, ABadConversionValueChangesNothing) {
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    // Several values sit just outside a limit: 7 and 321 beside 8 to 320 kbps, 10 beside 0 to 9
    // for vbr, 15 and 4097 beside 16 to 4096 pixels. Words must match exactly, so "Lossless" is
    // refused where "lossless" is taken. A line break would split a value in the line-based
    // options file, and the byte FF never occurs in UTF-8.
    const Case cases[] = {
        {{"--convert", "on"}, "--convert"},
        {{"--convert", "Lossless"}, "--convert"},
        {{"--convert-to", "ogg"}, "--convert-to"},
        {{"--convert-to", "m4a"}, "--convert-to"},
        {{"--convert-kbps", "7"}, "--convert-kbps"},
        {{"--convert-kbps", "321"}, "--convert-kbps"},
        {{"--convert-kbps", "-1"}, "--convert-kbps"},
        {{"--convert-kbps", "128k"}, "--convert-kbps"},
        {{"--convert-vbr", "10"}, "--convert-vbr"},
        {{"--convert-vbr", "-1"}, "--convert-vbr"},
        {{"--convert-vbr", "on"}, "--convert-vbr"},
        {{"--convert-vbr", "2.5"}, "--convert-vbr"},
        {{"--convert-max-rate", "22050"}, "--convert-max-rate"},
        {{"--convert-max-rate", "44.1"}, "--convert-max-rate"},
        {{"--convert-stereo", "1"}, "--convert-stereo"},
        {{"--convert-cover", "yes"}, "--convert-cover"},
        {{"--convert-cover-pixels", "15"}, "--convert-cover-pixels"},
        {{"--convert-cover-pixels", "4097"}, "--convert-cover-pixels"},
        {{"--even-loudness", "true"}, "--even-loudness"},
        {{"--source-extensions", ".flac\n.wav"}, "--source-extensions"},
        {{"--source-extensions", ".fl\xFF"}, "--source-extensions"},
        // A good value beside a bad one is not saved either.
        {{"--convert", "lossless", "--convert-kbps", "1000"}, "--convert-kbps"},
    };
    // This text lacks the heading and the plain lines that saving adds, so even a save with
    // unchanged values would alter its bytes and be noticed.
    const std::string before =
        "ask-before-run=0\n[profile]\nname=Walkman\ndestination=E:\\Music\nconvert=lossless\n"
        "convert-to=opus\nconvert-kbps=96\n[profile]\nname=Card\ndestination=F:\\Card\n";
    for (const Case& c : cases) {
        // Both profiles are named, so a change saved for either one before the refusal would show
        // in the file.
        std::vector<std::string> args = {"--profile", "Walkman", "--profile", "Card"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string trace;
        for (const std::string& a : c.args)
            trace += a + " ";
        SCOPED_TRACE(trace);
        CliDrives d;
        d.drives.temp().writeFile("drive-C/tumbleload-options.txt", before);
        const std::string ini = ReadNative(d.ini());
        const ChildResult r = d.cli(args);
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // A refused call prints no list of options; its message goes to the error output alone.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadNative(d.drives.root('C') / "tumbleload-options.txt"), before);
        EXPECT_EQ(ReadNative(d.ini()), ini);
    }
}

} // namespace
} // namespace tl::test
