// Names and sizes that the file systems of devices refuse.
#include "services/posix/DeviceNames.h"

#include <gtest/gtest.h>

namespace tl::posix {
namespace {

// Runs DeviceRefusal over a table of file system names, file names and sizes, and checks both the
// sentence it gives and its flag for files that are too large. A case with a null refusal must get
// no answer at all. The other cases hold only the end of the sentence, and the test puts the
// common beginning with the file system's name in front, so the whole wording is compared.
struct NameCase {
    const char* name;
    const char* fileSystem;
    std::string fileName;
    int64_t size;
    const char* refusal; // nullptr: allowed
};

class DeviceNamesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(DeviceNamesTest, RefusesWhatTheFileSystemCannotHold) {
    const NameCase& c = GetParam();
    const std::optional<Refusal> why = DeviceRefusal(c.fileSystem, c.fileName, c.size);
    if (!c.refusal) {
        EXPECT_FALSE(why) << why->reason;
        return;
    }
    // An assertion that ends the test here, because the lines below read through the optional.
    ASSERT_TRUE(why);
    EXPECT_EQ(why->reason,
              std::string("the device's file system (") + c.fileSystem + ") " + c.refusal);
    // The expected flag comes from the case's own wording: the size refusals say "larger", while
    // the one for long names says "longer" and so expects false.
    EXPECT_EQ(why->tooLarge, std::string(c.refusal).find("larger") != std::string::npos);
}

// The cast comes before the shift because shifting a 32-bit int by 32 is undefined. The value is
// 4294967296, so fourGiB - 1 is the largest size vfat is expected to take.
constexpr int64_t fourGiB = int64_t{1} << 32;

// Limits are tested from both sides: 251 letters plus ".mp3" make 255 characters and pass, 252
// make 256 and are refused.
INSTANTIATE_TEST_SUITE_P(
    Names, DeviceNamesTest,
    ::testing::Values(
        NameCase{"PlainNameOnFat", "vfat", "Song 01.mp3", 10, nullptr},
        NameCase{"NonAsciiOnExfat", "exfat", "曲 – é.mp3", 10, nullptr},
        NameCase{"LargestFatFile", "vfat", "a.mp3", fourGiB - 1, nullptr},
        NameCase{"FatFileOf4GiB", "vfat", "a.mp3", fourGiB,
                 "does not allow files larger than 4 GiB - 1 byte (4294967295 bytes)"},
        NameCase{"FusefatFileOf4GiB", "fuse.fusefat", "a.mp3", fourGiB,
                 "does not allow files larger than 4 GiB - 1 byte (4294967295 bytes)"},
        NameCase{"ExfatFileOf5GiB", "exfat", "a.mp3", 5 * (int64_t{1} << 30), nullptr},
        NameCase{"Pipe", "exfat", "a|b.mp3", 1, "does not allow the character '|' in a name"},
        NameCase{"Backslash", "vfat", "a\\b.mp3", 1, "does not allow the character '\\' in a name"},
        NameCase{"Quote", "ntfs3", "\"a\".mp3", 1, "does not allow the character '\"' in a name"},
        NameCase{"ControlCharacter", "exfat", "a\tb.mp3", 1,
                 "does not allow the character code 9 in a name"},
        NameCase{"TrailingDot", "exfat", "a.", 1, "does not allow a name that ends in a dot"},
        NameCase{"TrailingBlank", "msdos", "a.mp3 ", 1,
                 "does not allow a name that ends in a blank"},
        NameCase{"LongestName", "exfat", std::string(251, 'x') + ".mp3", 1, nullptr},
        NameCase{"NameTooLong", "exfat", std::string(252, 'x') + ".mp3", 1,
                 "does not allow names longer than 255 characters"},
        NameCase{"Ext4TakesAnything", "ext4", "a?*:|. ", fourGiB * 2, nullptr},
        NameCase{"UnknownTakesAnything", "", "a?", fourGiB, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tl::posix
