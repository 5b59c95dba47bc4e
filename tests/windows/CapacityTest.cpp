// Reading the capacity box: numbers with blanks around, rounding half to even, the range of the
// settings' 32-bit field from 0.
#include "windows/Capacity.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

// Feeds ReadCapacity a table of texts, each with the number it must give, or std::nullopt where
// the text must be refused. Each row runs as a test of its own, so a failing text does not hide
// the others.
struct CapacityCase {
    const char* text;
    std::optional<int32_t> value;
};

// GoogleTest finds this by argument-dependent lookup and shows the text instead of the bytes of
// the struct.
void PrintTo(const CapacityCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class Capacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(Capacity, Reads) {
    EXPECT_EQ(ReadCapacity(QString::fromUtf8(GetParam().text)), GetParam().value)
        << "text: \"" << GetParam().text << '"';
}

// Halves go to the even neighbour: 12.5 gives 12 and 13.5 gives 14. The range applies to the
// rounded number, so -0.5 becomes 0 and is accepted, -0.51 becomes -1 and is refused, and
// 2147483647.5 becomes 2147483648, one past the field. 2.5000000000000000001 must give 3, though a
// double would hold it as exactly 2.5 and give 2. 4294967424 is 2^32 + 128, which would pass as
// 128 if it were cut to 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Windows, Capacity,
    ::testing::Values(
        CapacityCase{"128", 128}, CapacityCase{"0", 0}, CapacityCase{"  42 ", 42},
        CapacityCase{"\t7\t", 7}, CapacityCase{"\u30008\u3000", 8}, // ideographic blanks
        CapacityCase{"+5", 5}, CapacityCase{"-5", std::nullopt}, CapacityCase{"32767", 32767},
        CapacityCase{"-1", std::nullopt}, CapacityCase{"-0", 0}, CapacityCase{"-0.5", 0},
        CapacityCase{"-0.51", std::nullopt}, CapacityCase{"-32768", std::nullopt},
        CapacityCase{"0032767", 32767}, CapacityCase{"12.5", 12}, CapacityCase{"13.5", 14},
        CapacityCase{"-2.5", std::nullopt}, CapacityCase{"12.51", 13}, CapacityCase{"12.4999", 12},
        CapacityCase{"2.5000000000000000001", 3}, CapacityCase{".5", 0}, CapacityCase{"7.", 7},
        CapacityCase{"32767.4", 32767}, CapacityCase{"32767.5", 32768},
        CapacityCase{"32768", 32768}, CapacityCase{"-32769", std::nullopt},
        // A 2 TB card is 1,907,349 MB; the field ends at 2,147,483,647.
        CapacityCase{"1907349", 1907349}, CapacityCase{"2147483647", 2147483647},
        CapacityCase{"2147483647.5", std::nullopt}, CapacityCase{"2147483646.5", 2147483646},
        CapacityCase{"2147483648", std::nullopt}, CapacityCase{"4294967424", std::nullopt},
        CapacityCase{"-2147483648", std::nullopt},
        CapacityCase{"99999999999999999999", std::nullopt}, CapacityCase{"", std::nullopt},
        CapacityCase{"   ", std::nullopt}, CapacityCase{"abc", std::nullopt},
        CapacityCase{"12MB", std::nullopt}, CapacityCase{"1 2", std::nullopt},
        CapacityCase{"-", std::nullopt}, CapacityCase{".", std::nullopt},
        CapacityCase{"1e3", std::nullopt},
        // Full-width forms, as a Japanese input method types them.
        CapacityCase{"１２８", 128}, CapacityCase{"３２７６７", 32767},
        CapacityCase{"３２７６８", 32768}, CapacityCase{"２１４７４８３６４８", std::nullopt},
        CapacityCase{"　１２．５　", 12}, CapacityCase{"＋７", 7},
        CapacityCase{"－１", std::nullopt}, CapacityCase{"1２8", 128},
        CapacityCase{"１ｅ３", std::nullopt}));

} // namespace
} // namespace tl
