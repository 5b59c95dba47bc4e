// On a terminal the progress bar is drawn over itself: each redraw must fit on one line of the
// terminal the program runs in, or every redraw leaves a wrapped line behind.
#include "CliFixture.h"
#include "EngineFixtures.h"
#include "cli/Columns.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tl::test {
namespace {

// The texts of the redraws: what follows each "go to the line's start and clear it".
std::vector<std::string> Redraws(const std::string& shown) {
    const std::string clear = "\r\x1b[K";
    std::vector<std::string> redraws;
    for (size_t at = shown.find(clear); at != std::string::npos;) {
        const size_t from = at + clear.size();
        const size_t next = shown.find(clear, from);
        std::string text =
            shown.substr(from, next == std::string::npos ? std::string::npos : next - from);
        // The line a redraw ends with (the bar's last state) is followed by the next output.
        text = text.substr(0, text.find_first_of("\r\n"));
        redraws.push_back(text);
        at = next;
    }
    return redraws;
}

TEST(CliProgressWidth, EveryRedrawFitsTheTerminalsWidth) {
    struct Case {
        const char* name;
        std::u16string profile;
        int columns;
        std::vector<std::string> shown; // in the last redraw with a bar
    };
    const Case cases[] = {
        {"80 columns", u"Walkman", 80, {"Walkman  COPY [", "] 100%", "5/5 files", "took"}},
        {"40 columns", u"Walkman", 40, {"Walkman  COPY [", "] 100%"}},
        // Kanji take two columns each.
        {"a long Japanese name in 40 columns",
         u"ウォークマン用の大きなメモリーカード二号機",
         40,
         {"ウォークマン", "] 100%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliDrives d;
        d.saveProfiles({MakeProfile(c.profile, u"E:\\Music", u".mp3", 128)});
        const ChildResult r =
            RunCliOnTerminal({"--settings", d.ini().string(), "--run"}, c.columns);
        ASSERT_EQ(r.exitCode, 0) << r.out;
        const std::vector<std::string> redraws = Redraws(r.out);
        ASSERT_FALSE(redraws.empty()) << r.out;
        std::string lastBar;
        for (const std::string& line : redraws) {
            EXPECT_LT(cli::TextColumns(line), c.columns) << line;
            if (line.find("%") != std::string::npos)
                lastBar = line;
        }
        for (const std::string& part : c.shown)
            EXPECT_NE(lastBar.find(part), std::string::npos) << part << " in " << lastBar;
        EXPECT_EQ(CliDrives::filesIn(d.walkman()).size(), 5u);
    }
}

TEST(CliProgressWidth, TextColumnsCountWideCharactersTwiceAndCutsBetweenCharacters) {
    EXPECT_EQ(cli::TextColumns("Walkman"), 7);
    EXPECT_EQ(cli::TextColumns("カード1"), 7);
    EXPECT_EQ(cli::TextColumns("e\xCC\x81"), 1); // e and a combining acute accent
    EXPECT_EQ(cli::CutToColumns("カード1", 3), "カ");
    EXPECT_EQ(cli::CutToColumns("カード1", 4), "カー");
    EXPECT_EQ(cli::CutToColumns("Zoé", 3), "Zoé");
    EXPECT_EQ(cli::CutToColumns("Zoé", 2), "Zo");
}

} // namespace
} // namespace tl::test
