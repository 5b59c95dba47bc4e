// Remembered drive letters: the letters file's lines and the choice of a letter per volume.
#include "services/posix/DriveLetters.h"

#include "base/Text.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace tl::posix {
namespace {

using Known = std::vector<KnownVolume>;
using Ids = std::vector<std::string>;

// An identity is stored on one line with blanks between its parts, so a blank, tab or newline
// inside a part becomes a backslash and three octal digits. The backslash is escaped as well
// (\134), otherwise a path that really contains "\040" would read the same as one with a blank.
TEST(DriveLettersTest, IdentitiesEscapeWhatWouldSplitALine) {
    EXPECT_EQ(UuidIdentity("7F3A-FD53"), "uuid 7F3A-FD53");
    EXPECT_EQ(MountIdentity("//srv/my music", "/mnt/a\tb\\c"),
              "mount //srv/my\\040music /mnt/a\\011b\\134c");
    EXPECT_EQ(MountIdentity("tmpfs", "/mnt/ram\n"), "mount tmpfs /mnt/ram\\012");
    EXPECT_EQ(OpticalIdentity("sr0"), "optical sr0");
}

TEST(DriveLettersTest, FileTextReadsBackAndIgnoresCommentsBlanksAndCarriageReturns) {
    const Known known = {{'F', 1766400000, "mount //nas/music /mnt/nas"},
                         {'D', 5, "uuid 7F3A-FD53"},
                         {'Z', 0, "optical sr0"}};
    const std::string text = FormatLetters(known);
    EXPECT_TRUE(text.starts_with("# "));
    // The volumes were given as F, D, Z and must be written in the order of their letters.
    EXPECT_TRUE(text.ends_with("\nD 5 uuid 7F3A-FD53\nF 1766400000 mount //nas/music /mnt/nas\n"
                               "Z 0 optical sr0\n"))
        << text;
    auto parsed = ParseLetters(text, "letters");
    ASSERT_TRUE(parsed) << Utf16ToUtf8(parsed.error().message);
    // Vectors compare element by element, so the expected list needs the letter order of the text
    // that was parsed.
    Known sorted = known;
    std::sort(sorted.begin(), sorted.end(),
              [](const KnownVolume& a, const KnownVolume& b) { return a.letter < b.letter; });
    EXPECT_EQ(parsed.value(), sorted);

    // A line edited by hand may have a small letter, several blanks between fields and a carriage
    // return. The letter is raised to E and the blank at the end is dropped, but the two blanks
    // inside the identity stay, as they are part of it.
    auto byHand = ParseLetters("\n  # mine\r\ne 12   uuid  AB-CD \r\n\t\n", "letters");
    ASSERT_TRUE(byHand);
    EXPECT_EQ(byHand.value(), (Known{{'E', 12, "uuid  AB-CD"}}));
}

struct BadLine {
    const char* name;
    const char* text;
    const char* why;
};

class BadLettersTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadLettersTest, IsAnErrorNamingTheFileAndTheLine) {
    const std::string text = std::string("D 1 uuid AAAA\n# comment\n") + GetParam().text + "\n";
    auto parsed = ParseLetters(text, "/app/tumbleload-letters.txt");
    ASSERT_FALSE(parsed);
    const std::string message = Utf16ToUtf8(parsed.error().message);
    EXPECT_NE(message.find("/app/tumbleload-letters.txt, line 3: "), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().why), std::string::npos) << message;
}

// The rows for letters, times and duplicates are sound in their other fields, so the message can
// only come from the rule they break. LetterTwice uses a small d to show that letters are compared
// after their case is raised.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadLettersTest,
    ::testing::Values(BadLine{"SystemLetter", "C 1 uuid BBBB", "one of D to Z"},
                      BadLine{"FloppyLetter", "A 1 uuid BBBB", "one of D to Z"},
                      BadLine{"TwoLetters", "DE 1 uuid BBBB", "one of D to Z"},
                      BadLine{"NotALetter", "4 1 uuid BBBB", "one of D to Z"},
                      BadLine{"LetterTwice", "d 2 uuid BBBB", "drive D: appears twice"},
                      BadLine{"VolumeTwice", "E 2 uuid AAAA", "already has drive D:"},
                      BadLine{"NegativeTime", "E -2 uuid BBBB", "seconds"},
                      BadLine{"TimeNotANumber", "E soon uuid BBBB", "seconds"},
                      BadLine{"UnknownIdentity", "E 2 label MUSIC", "uuid, mount or optical"},
                      BadLine{"NoIdentity", "E 2", "expected"},
                      BadLine{"Binary", "\x7f\x45LF\x02\x01", "expected"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriveLettersTest, NewVolumesTakeTheLowestLetterThatNoKnownVolumeHolds) {
    // E: belongs to a volume that is away; F: to one that is here.
    const Known known = {{'E', 10, "uuid away"}, {'F', 10, "uuid here"}};
    // The volume that is here keeps F, and the new ones take D, then G and H, because E stays
    // reserved for the volume that is away. The empty flag list lets every volume take a new
    // letter.
    const LetterChoice choice =
        AssignLetters(known, {"uuid new1", "uuid here", "uuid new2", "uuid new3"}, {}, 99);
    EXPECT_EQ(choice.letters, (std::vector<char>{'D', 'F', 'G', 'H'}));
    const std::map<char, std::pair<std::string, int64_t>> expected = {{'D', {"uuid new1", 99}},
                                                                      {'E', {"uuid away", 10}},
                                                                      {'F', {"uuid here", 99}},
                                                                      {'G', {"uuid new2", 99}},
                                                                      {'H', {"uuid new3", 99}}};
    // Keyed by letter, so the test does not depend on the order of choice.known. Mounted volumes
    // get the new time 99, while the one that is away keeps its 10.
    std::map<char, std::pair<std::string, int64_t>> actual;
    for (const KnownVolume& k : choice.known)
        actual[k.letter] = {k.identity, k.lastSeen};
    EXPECT_EQ(actual, expected);
}

TEST(DriveLettersTest, VolumeMountedTwiceHasOneLetterAndOthersOnlyTheirOwn) {
    const Known known = {{'K', 1, "mount /dev/sda3 /boot"}};
    // The flags go with the mounted volumes by position. A false flag only bars a new letter:
    // /boot keeps the K it already had, tmpfs gets none. The second mount of uuid A gets '\0', so
    // the volume is known once, under D.
    const LetterChoice choice =
        AssignLetters(known, {"uuid A", "uuid A", "mount /dev/sda3 /boot", "mount tmpfs /tmp"},
                      {true, true, false, false}, 5);
    EXPECT_EQ(choice.letters, (std::vector<char>{'D', '\0', 'K', '\0'}));
    EXPECT_EQ(choice.known.size(), 2u);
}

TEST(DriveLettersTest, WhenEveryLetterIsHeldTheVolumeAwayLongestGivesItsLetterUp) {
    Known known;
    // Fills all 23 letters. The character code is part of the time, so D was seen at 168 and Z at
    // 190, while H and Q share the oldest time, 50.
    for (char c = 'D'; c <= 'Z'; ++c)
        known.push_back({c,
                         100 + (c == 'Q'   ? -50
                                : c == 'H' ? -50
                                           : c),
                         "uuid " + std::string(1, c)});
    // H: and Q: were seen equally long ago; the lower letter goes first. Mounted volumes keep
    // theirs even when they are the oldest.
    const LetterChoice first = AssignLetters(known, {"uuid H", "uuid new1", "uuid new2"}, {}, 500);
    // H is mounted and keeps its letter despite its age, so the first new volume takes Q (50). The
    // next takes D, the oldest of the rest at 168.
    EXPECT_EQ(first.letters, (std::vector<char>{'H', 'Q', 'D'}));
    EXPECT_EQ(first.known.size(), 23u);

    // With every holder mounted there is no letter to give up: the extra volume, last in the list,
    // gets '\0' and the 23 known volumes stay.
    Known allHere;
    Ids mounted;
    for (char c = 'D'; c <= 'Z'; ++c) {
        allHere.push_back({c, 1, "uuid " + std::string(1, c)});
        mounted.push_back("uuid " + std::string(1, c));
    }
    mounted.push_back("uuid extra");
    const LetterChoice full = AssignLetters(allHere, mounted, {}, 2);
    EXPECT_EQ(full.letters.back(), '\0');
    EXPECT_EQ(full.known.size(), 23u);
}

// Plugs four volumes in and out in every order of up to eight steps: a volume keeps its first
// letter for good, and two volumes never share one.
TEST(DriveLettersTest, NoLetterEverMovesWhateverTheOrderOfPluggingInAndOut) {
    const Ids volumes = {"uuid stick", "uuid card", "mount //nas/music /mnt/nas",
                         "mount tmpfs /mnt/ram"};
    constexpr int steps = 8;
    // Each step uses two bits of the code to pick one of the four volumes, so 16 bits cover all
    // 65536 sequences. Code 6, for example, picks volume 2, then volume 1, then volume 0 six
    // times.
    for (int code = 0; code < (1 << (2 * steps)); ++code) {
        Known known;
        std::set<size_t> in;
        std::map<std::string, char> firstLetter;
        for (int step = 0; step < steps; ++step) {
            const size_t v = (code >> (2 * step)) & 3;
            // Picking a volume toggles it: erase returns 0 when it was not plugged in, and then it
            // is inserted.
            if (!in.erase(v))
                in.insert(v);
            Ids mounted;
            for (size_t i : in)
                mounted.push_back(volumes[i]);
            // The known volumes of one step are the input of the next, which is how a volume that
            // was unplugged finds its letter again. The step number serves as the time, so it
            // grows with each call.
            const LetterChoice choice = AssignLetters(known, mounted, {}, step);
            known = choice.known;
            std::set<char> given;
            for (size_t i = 0; i < mounted.size(); ++i) {
                const char letter = choice.letters[i];
                ASSERT_NE(letter, '\0');
                ASSERT_TRUE(given.insert(letter).second) << "shared letter " << letter;
                // emplace leaves an existing entry alone, so `it` points to the letter of the
                // volume's first appearance, whichever step that was.
                auto [it, isNew] = firstLetter.emplace(mounted[i], letter);
                ASSERT_EQ(it->second, letter) << mounted[i] << " moved at step " << step;
            }
            // The known list also holds volumes that are unplugged now, and their letters must not
            // be shared either.
            std::set<char> held;
            for (const KnownVolume& k : known)
                ASSERT_TRUE(held.insert(k.letter).second);
        }
    }
}

} // namespace
} // namespace tl::posix
