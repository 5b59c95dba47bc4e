// The drive table parser: accepted forms and malformed lines.
#include "services/posix/DriveTable.h"

#include "base/Text.h"

#include <gtest/gtest.h>

namespace tl::posix {
namespace {

// Feeds literal table text to ParseDriveTable and checks either the drives it returns, in table
// order, or the error. The name given as the second argument matters only where the error tests
// look for it in the message. Accepted forms are checked field by field. Malformed lines run
// through one parameterised test that sets each of them between good lines.
TEST(DriveTableTest, ReadsEveryFieldAndSkipsCommentsAndBlankLines) {
    const auto parsed = ParseDriveTable("# drives for a test\n"
                                        "\n"
                                        "E 1 ready 1000000000 /tmp/stick\n"
                                        "   # indented comment\n"
                                        "f\t4\tabsent - -\n"
                                        "G 5 ready - /mnt/my  music/ \n"
                                        "C 2 ready 0 /\r\n"
                                        "  H 0 absent 7 /left/as/written",
                                        "drives.txt");
    ASSERT_TRUE(parsed) << Utf16ToUtf8(parsed.error().message);
    const std::vector<Drive>& d = parsed.value();
    // Eight lines, less two comments and one blank line, leave five drives. The assertion stops
    // the test here, since the checks below index up to d[4].
    ASSERT_EQ(d.size(), 5u);

    EXPECT_EQ(d[0].letter, 'E');
    EXPECT_EQ(d[0].kind, 1);
    EXPECT_TRUE(d[0].ready);
    EXPECT_EQ(d[0].freeBytes, 1000000000);
    EXPECT_EQ(d[0].root, "/tmp/stick");

    EXPECT_EQ(d[1].letter, 'F');
    EXPECT_EQ(d[1].kind, 4);
    EXPECT_FALSE(d[1].ready);
    // A "-" in the root column becomes an empty string, which is accepted here because the drive
    // is absent.
    EXPECT_EQ(d[1].root, "");

    // "-" means the free space is unknown and gives no value, whereas the 0 of drive C below is a
    // known amount.
    EXPECT_FALSE(d[2].freeBytes.has_value());
    EXPECT_EQ(d[2].root, "/mnt/my  music"); // blanks inside kept, trailing "/" and blank dropped
    // The lone "/" must survive the trimming of trailing slashes, and the carriage return before
    // the newline must not end up in the root.
    EXPECT_EQ(d[3].root, "/");
    EXPECT_EQ(d[3].freeBytes, 0);
    EXPECT_EQ(d[4].letter, 'H');
    EXPECT_EQ(d[4].root, "/left/as/written");
}

TEST(DriveTableTest, EmptyTableHasNoDrives) {
    const auto parsed = ParseDriveTable("\n# nothing\n  \n", "drives.txt");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed.value().empty());
}

struct MalformedCase {
    const char* name;
    const char* line;
};

class MalformedLineTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedLineTest, ErrorNamesFileLineAndText) {
    const std::string text = std::string("# two good lines first\nE 1 ready - /x\n") +
                             GetParam().line + "\nG 1 ready - /g\n";
    const auto parsed = ParseDriveTable(text, "drives.txt");
    ASSERT_FALSE(parsed);
    const std::string message = Utf16ToUtf8(parsed.error().message);
    EXPECT_NE(message.find("drives.txt, line 3"), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().line), std::string::npos) << message;
    EXPECT_EQ(parsed.error().code, std::errc::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Lines, MalformedLineTest,
                         ::testing::Values(MalformedCase{"MissingRoot", "F 1 ready 100"},
                                           MalformedCase{"OnlyLetter", "F"},
                                           MalformedCase{"TwoLetters", "EF 1 ready - /x"},
                                           MalformedCase{"DigitForLetter", "1 1 ready - /x"},
                                           MalformedCase{"KindTooLarge", "F 6 ready - /x"},
                                           MalformedCase{"KindNotANumber", "F x ready - /x"},
                                           MalformedCase{"UnknownState", "F 1 present - /x"},
                                           MalformedCase{"NegativeFree", "F 1 ready -5 /x"},
                                           MalformedCase{"FreeWithUnit", "F 1 ready 12k /x"},
                                           MalformedCase{"FreeTooLarge",
                                                         "F 1 ready 99999999999999999999 /x"},
                                           MalformedCase{"RelativeRoot", "F 1 ready - stick"},
                                           MalformedCase{"ReadyWithoutRoot", "F 1 ready - -"},
                                           MalformedCase{"LetterTwice", "e 2 absent - -"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tl::posix
