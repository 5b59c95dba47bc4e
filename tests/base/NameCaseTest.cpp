// Names compared as FAT, exFAT and NTFS compare them.
#include "base/NameCase.h"

#include "base/Text.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(NameCase, UpperCaseOfEachScriptsLetters) {
    struct Pair {
        char16_t small, capital;
    };
    const Pair letters[] = {
        {u'a', u'A'},     {u'z', u'Z'},     {0x00E9, 0x00C9}, // é
        {0x00FE, 0x00DE},                                     // þ
        {0x00FF, 0x0178}, // ÿ, whose capital is Latin Extended-A
        {0x00B5, 0x039C}, // the micro sign
        {0x0101, 0x0100}, {0x012F, 0x012E}, {0x0133, 0x0132},                   // ā į ĳ
        {0x013A, 0x0139}, {0x0148, 0x0147},                                     // ĺ ň
        {0x014B, 0x014A}, {0x0177, 0x0176},                                     // ŋ ŷ
        {0x017A, 0x0179}, {0x017E, 0x017D},                                     // ź ž
        {0x03B1, 0x0391}, {0x03C9, 0x03A9},                                     // α ω
        {0x03C2, 0x03A3}, {0x03C3, 0x03A3},                                     // ς σ
        {0x03AC, 0x0386}, {0x03AF, 0x038A}, {0x03CC, 0x038C}, {0x03CE, 0x038F}, // ά ί ό ώ
        {0x0430, 0x0410}, {0x044F, 0x042F},                                     // а я
        {0x0451, 0x0401}, {0x045F, 0x040F},                                     // ё џ
        {0x0461, 0x0460}, {0x0481, 0x0480},                                     // ѡ ҁ
        {0x048B, 0x048A}, {0x04BF, 0x04BE},                                     // ҋ ҿ
        {0x04C2, 0x04C1}, {0x04CE, 0x04CD}, {0x04CF, 0x04C0},                   // ӂ ӎ ӏ
        {0x04D1, 0x04D0}, {0x04FF, 0x04FE}, {0x052F, 0x052E},                   // ӑ ӿ ԯ
        {0xFF41, 0xFF21}, {0xFF5A, 0xFF3A},                                     // ａ ｚ
    };
    for (const Pair& p : letters) {
        EXPECT_EQ(static_cast<int>(UpperCaseOf(p.small)), static_cast<int>(p.capital))
            << std::hex << static_cast<int>(p.small);
        EXPECT_EQ(static_cast<int>(UpperCaseOf(p.capital)), static_cast<int>(p.capital))
            << std::hex << static_cast<int>(p.capital);
    }
    // Neither letters nor letters with a capital of their own in these tables.
    for (char16_t c : {u'0', u'.', u' ', char16_t{0x00F7}, char16_t{0x00DF}, char16_t{0x00D7},
                       char16_t{0x0130}, char16_t{0x0138}, char16_t{0x0149}, char16_t{0x3042},
                       char16_t{0x4E00}, char16_t{0xFF10}, char16_t{0xD800}})
        EXPECT_EQ(static_cast<int>(UpperCaseOf(c)), static_cast<int>(c)) << std::hex << int{c};
}

TEST(NameCase, NamesCompareAndHashAlikeWhenTheyAreOneNameOnTheDevice) {
    struct Case {
        const char* a;
        const char* b;
        bool exactly;
        bool ignoringCase;
    };
    const Case cases[] = {
        {"01 Intro.mp3", "01 Intro.mp3", true, true},
        {"01 Intro.mp3", "01 INTRO.MP3", false, true},
        {"Ärger.mp3", "ärger.mp3", false, true},
        {"Σοφία.mp3", "ΣΟΦΊΑ.mp3", false, true},
        {"Чайка.mp3", "ЧАЙКА.mp3", false, true},
        {"ＡＢＣ.mp3", "ａｂｃ.mp3", false, true},
        {"01 Intro.mp3", "01 Intro.mp4", false, false},
        {"a.mp3", "a.mp3 ", false, false},
        {"straße.mp3", "STRASSE.mp3", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const std::u16string a = U16(c.a), b = U16(c.b);
        EXPECT_EQ(NameEqual{false}(a, b), c.exactly);
        EXPECT_EQ(NameEqual{true}(a, b), c.ignoringCase);
        if (c.exactly) {
            EXPECT_EQ(NameHash{false}(a), NameHash{false}(b));
        }
        if (c.ignoringCase) {
            EXPECT_EQ(NameHash{true}(a), NameHash{true}(b));
        }
    }
}

} // namespace
} // namespace tl
