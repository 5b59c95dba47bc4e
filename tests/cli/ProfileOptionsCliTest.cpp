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
    if (!fs::exists(optionsFile))
        return "";
    const std::string text = ReadNative(optionsFile);
    const size_t at = text.find("[profile]\nname=" + name + "\n");
    if (at == std::string::npos)
        return "";
    const size_t from = text.find("fresh-refills=", at);
    const size_t end = text.find("[profile]", at + 1);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

constexpr const char* kPlainRecord =
    "fresh-refills=0\nplaylist=0\nplaylist-name=tumbleload.m3u8\nauto-refill=0\n";

TEST(CliProfileOptions, AreChangedForTheNamedProfilesOnlyAndShown) {
    CliDrives d;
    const std::string ini = ReadNative(d.ini());
    const fs::path options = d.drives.root('C') / "tumbleload-options.txt";
    struct Step {
        std::vector<std::string> args;
        std::string walkman, card; // their records afterwards, beyond the plain ones
        std::string said;
    };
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
        std::string args;
        for (const std::string& a : s.args)
            args += a + " ";
        SCOPED_TRACE(args);
        const ChildResult r = d.cli(s.args);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(s.said), std::string::npos) << r.out;
        if (s.args[0] != "--list-options") {
            EXPECT_EQ(RecordOf(options, "Walkman"), kPlainRecord + s.walkman);
            EXPECT_EQ(RecordOf(options, "Card"), kPlainRecord + s.card);
        }
        EXPECT_EQ(ReadNative(d.ini()), ini);
    }
    // Only what a step named shows.
    const ChildResult one = d.cli({"--profile", "Card", "--min-rating", "5"});
    EXPECT_EQ(one.out.find("Walkman"), std::string::npos) << one.out;
}

TEST(CliProfileOptions, KeepEveryOtherOption) {
    CliDrives d;
    d.drives.temp().writeFile("drive-C/tumbleload-options.txt",
                              "ask-before-run=1\n[profile]\nname=Walkman\ndestination=E:\\Music\n"
                              "fresh-refills=9\nplaylist=1\nplaylist-name=mix.m3u8\n"
                              "auto-refill=1\nextensions-any-case=1\nvolume=uuid 7F3A\n");
    const ChildResult r = d.cli({"--profile", "Walkman", "--fill", "albums"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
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
        if (c.options)
            EXPECT_EQ(ReadNative(options), c.options);
        else
            EXPECT_FALSE(fs::exists(options));
        EXPECT_EQ(CliDrives::filesIn(d.walkman()),
                  (std::map<std::string, std::string>{{"old.mp3", "an old song"}}));
        EXPECT_TRUE(CliDrives::filesIn(d.card()).empty());
    }
}

} // namespace
} // namespace tl::test
