// The preview's figures stand in columns under their heading on a terminal, whatever the
// devices' names: a kanji or kana takes two columns there.
#include "CliFixture.h"
#include "EngineFixtures.h"
#include "cli/Columns.h"
#include "cli/Progress.h"

#include <gtest/gtest.h>
#include <sstream>

namespace tl::test {
namespace {

// The lines of `text`.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A table line's cells (split at two or more blanks) with the terminal column each starts at.
std::vector<std::pair<int, std::string>> Cells(const std::string& line) {
    std::vector<std::pair<int, std::string>> cells;
    size_t at = line.find_first_not_of(' ');
    while (at != std::string::npos) {
        size_t end = line.find("  ", at);
        const size_t stop = end == std::string::npos ? line.size() : end;
        cells.emplace_back(cli::TextColumns(line.substr(0, at)), line.substr(at, stop - at));
        at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
    }
    return cells;
}

// Each cell of the lines `first` to `first + count` starts at the column of the heading's cell
// above it (the heading is line `first`).
void ExpectColumns(const std::vector<std::string>& lines, size_t first, size_t count) {
    ASSERT_GE(lines.size(), first + count);
    const auto heading = Cells(lines[first]);
    ASSERT_EQ(heading.size(), 5u) << lines[first];
    for (size_t i = first + 1; i < first + count; ++i) {
        const auto cells = Cells(lines[i]);
        ASSERT_EQ(cells.size(), heading.size()) << lines[i];
        for (size_t c = 0; c < cells.size(); ++c)
            EXPECT_EQ(cells[c].first, heading[c].first)
                << "\"" << cells[c].second << "\" under \"" << heading[c].second << "\" in\n"
                << lines[i];
    }
}

DevicePlan Device(std::u16string name, std::u16string folder, int64_t deletes, int64_t copies,
                  std::optional<int64_t> free) {
    DevicePlan d;
    d.name = std::move(name);
    d.folder = std::move(folder);
    d.deleteCount = deletes;
    d.deleteBytes = deletes * 3000;
    d.copyCount = copies;
    d.copyBytes = copies * 1048576;
    d.stayCount = deletes / 2;
    d.freeSpace = free;
    return d;
}

TEST(PreviewColumns, EachFigureStartsInItsHeadingsColumnWhateverTheNamesCharacters) {
    RunPlan plan;
    plan.devices = {Device(u"Walkman", u"E:\\Music", 1, 12345, int64_t{55} << 30),
                    Device(u"カード", u"F:\\音楽", 12, 5, std::nullopt),
                    Device(u"車の SD カード", u"G:\\Music", 0, 1, 1023)};
    plan.absent = {u"ウォークマン"};
    const std::string text = cli::PlanText(plan);
    const auto lines = Lines(text);
    ExpectColumns(lines, 1, 4);
    ASSERT_GE(lines.size(), 6u) << text;
    const auto cells = [&](size_t line) {
        std::vector<std::string> texts;
        for (const auto& cell : Cells(lines[line]))
            texts.push_back(cell.second);
        return texts;
    };
    using Row = std::vector<std::string>;
    EXPECT_EQ(cells(1), (Row{"Device", "Delete", "Copy", "Keep", "Free space"}));
    EXPECT_EQ(cells(2), (Row{"Walkman (E:\\Music)", "1 file (2.9 KB)", "12345 files (12.1 GB)",
                             "0 files", "55.0 GB"}));
    EXPECT_EQ(cells(3), (Row{"カード (F:\\音楽)", "12 files (35.2 KB)", "5 files (5.0 MB)",
                             "6 files", "unknown"}));
    EXPECT_EQ(cells(4), (Row{"車の SD カード (G:\\Music)", "0 files (0 B)", "1 file (1.0 MB)",
                             "0 files", "1023 B"}));
    EXPECT_EQ(lines[5], "  ウォークマン: not connected");
    // No blanks at a line's end.
    for (const std::string& line : lines)
        EXPECT_NE(line.back(), ' ') << line;
}

// The same through the program: the lines it prints for a Japanese and a Latin profile.
TEST(PreviewColumns, ThePrintedPreviewOfAJapaneseProfileLinesUp) {
    CliDrives d;
    d.saveProfiles({MakeProfile(u"カード", u"F:\\Card", u".mp3", 128),
                    MakeProfile(u"Walkman", u"E:\\Music", u".mp3", 128)});
    d.drives.temp().writeFile("drive-E/Music/old.mp3", "an old song");
    const ChildResult r = d.cli({"--preview"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto lines = Lines(r.out);
    ExpectColumns(lines, 1, 3);
    EXPECT_NE(Columned(r.out).find("\n  カード (F:\\Card) | 0 files (0 B) | 5 files"),
              std::string::npos)
        << r.out;
    EXPECT_NE(Columned(r.out).find("\n  Walkman (E:\\Music) | 1 file (11 B) | 5 files"),
              std::string::npos)
        << r.out;
}

// A device filled with whole albums lists them under its line: name, tracks and size in columns.
TEST(PreviewColumns, AlbumsAreListedWithTheirTracksAndSizes) {
    RunPlan plan;
    plan.devices = {Device(u"Walkman", u"E:\\Music", 0, 4, std::nullopt)};
    plan.devices[0].albums = {{u"Band - First", true, 0, 3, 3 * 1048576},
                              {u"歌手 - 二枚目", true, 3, 1, 2048}};
    const auto lines = Lines(cli::PlanText(plan));
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[3], "  Walkman: 2 albums");
    const auto heading = Cells(lines[4]);
    ASSERT_EQ(heading.size(), 3u) << lines[4];
    for (size_t i = 5; i < 7; ++i) {
        const auto cells = Cells(lines[i]);
        ASSERT_EQ(cells.size(), 3u) << lines[i];
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(cells[c].first, heading[c].first) << lines[i];
    }
    EXPECT_EQ(Cells(lines[5])[0].second, "Band - First");
    EXPECT_EQ(Cells(lines[5])[2].second, "3.0 MB");
    EXPECT_EQ(Cells(lines[6])[1].second, "1");
}

// A device whose copies are partly converted says how many and their estimated size beneath the
// table; one that converts nothing says nothing of it.
TEST(PreviewColumns, ConvertedCopiesAreCountedBeneathTheTable) {
    RunPlan plan;
    plan.devices = {Device(u"Walkman", u"E:\\Music", 1, 12, 1 << 30),
                    Device(u"Card", u"F:\\Music", 0, 3, 1 << 30)};
    plan.devices[0].convertCount = 7;
    plan.devices[0].convertBytes = 7 * 1048576;
    const std::string text = cli::PlanText(plan);
    EXPECT_NE(text.find("  Walkman: of the copies, 7 files are converted (about " +
                        cli::ByteText(7 * 1048576) + ")\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Card: of the copies"), std::string::npos) << text;
}

} // namespace
} // namespace tl::test
