// The Win32 backend's path rules and its code page 932 conversion.
#include "services/win32/Win32Paths.h"

#include "base/Cp932.h"
#include "base/Text.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(Win32Paths, FolderOfModule) {
    struct Case {
        const char* name;
        std::u16string module;
        std::u16string folder;
    };
    const Case cases[] = {
        {"folder", u"C:\\Apps\\Tumbleload\\tumbleload.exe", u"C:\\Apps\\Tumbleload"},
        {"drive root keeps its backslash", u"E:\\tumbleload.exe", u"E:\\"},
        {"long form", u"\\\\?\\D:\\Apps\\tumbleload.exe", u"D:\\Apps"},
        {"long form at the root", u"\\\\?\\D:\\tumbleload.exe", u"D:\\"},
        {"network share", u"\\\\server\\share\\tumbleload.exe", u"\\\\server\\share"},
        {"non-ASCII", u"C:\\ツール\\tumbleload.exe", u"C:\\ツール"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(win32::FolderOfModule(c.module), c.folder);
    }
}

TEST(Win32Paths, DroppedPathsInProgramForm) {
    struct Case {
        const char* name;
        std::string native;
        // Holds nullopt for input that names no absolute path on a drive letter. "E:" alone is
        // taken as the root "E:\", yet "E:Music" is refused, since it depends on the drive's
        // current folder.
        std::optional<std::u16string> program;
    };
    const Case cases[] = {
        {"forward slashes", "E:/Music/a.mp3", u"E:\\Music\\a.mp3"},
        {"backslashes", "E:\\Music", u"E:\\Music"},
        {"lower-case drive kept", "e:/Music", u"e:\\Music"},
        {"trailing slash kept", "E:/Music/", u"E:\\Music\\"},
        {"root", "E:/", u"E:\\"},
        {"bare drive", "E:", u"E:\\"},
        {"UTF-8 names", "E:/音楽/曲.mp3", u"E:\\音楽\\曲.mp3"},
        {"long form", "//?/E:/Music", u"E:\\Music"},
        {"network share", "//server/share/a.mp3", std::nullopt},
        {"relative", "Music/a.mp3", std::nullopt},
        {"drive-relative", "E:Music", std::nullopt},
        {"POSIX path", "/home/ann/a.mp3", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(win32::ProgramPathOfNative(c.native), c.program);
    }
}

// A drive path needs all three of letter, colon and backslash, in either case of the letter.
// LastName takes what follows the last backslash, so a path that ends in one has an empty last
// name.
TEST(Win32Paths, DriveFormAndLastName) {
    EXPECT_TRUE(win32::IsDrivePath(u"E:\\"));
    EXPECT_TRUE(win32::IsDrivePath(u"z:\\a"));
    EXPECT_FALSE(win32::IsDrivePath(u"E:"));
    EXPECT_FALSE(win32::IsDrivePath(u"E:a"));
    EXPECT_FALSE(win32::IsDrivePath(u"1:\\a"));
    EXPECT_FALSE(win32::IsDrivePath(u"\\\\server\\share"));
    EXPECT_EQ(win32::LastName(u"E:\\Music\\a.mp3"), u"a.mp3");
    EXPECT_EQ(win32::LastName(u"E:\\Music\\"), u"");
}

// The system's table for code page 932, checked where it differs from plain Shift_JIS and
// where a best-fit mapping would otherwise slip in.
TEST(Win32Cp932, BothWaysWithoutApproximation) {
    struct Case {
        const char* name;
        std::u16string text;
        const char* bytes; // nullptr when the text cannot be held exactly
    };
    // In "ソ表" the second byte of both characters is 0x5C, the code of the ASCII backslash, so code
    // that looked at single bytes would see separators there.
    const Case cases[] = {
        {"empty", u"", ""},
        {"ascii with backslash", u"E:\\Music", "E:\\Music"},
        {"japanese", u"音楽", "\x89\xB9\x8A\x79"},
        {"trail byte 0x5C", u"ソ表", "\x83\x5C\x95\x5C"},
        {"half-width katakana", u"ｶ", "\xB6"},
        {"circled digit of the NEC row", u"①", "\x87\x40"},
        {"full-width tilde", u"～", "\x81\x60"},
        {"parallel", u"∥", "\x81\x61"},
        {"full-width minus", u"－", "\x81\x7C"},
        {"wave dash would become the full-width tilde", u"〜", nullptr},
        {"double vertical line would become the parallel", u"‖", nullptr},
        {"cent sign would become the full-width one", u"¢", nullptr},
        {"yen sign would become a backslash", u"¥", nullptr},
        {"accented letter", u"é", nullptr},
        {"emoji", u"\U0001F3B5", nullptr},
        {"lone surrogate", std::u16string(1, char16_t(0xD800)), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = ToCp932(c.text);
        // A mismatch ends the whole test here, because the lines below read error() or value()
        // according to this outcome.
        ASSERT_EQ(bytes.ok(), c.bytes != nullptr);
        // Leaving the round here also keeps a null c.bytes out of the string comparison below.
        if (!bytes) {
            EXPECT_EQ(bytes.error().code, std::errc::illegal_byte_sequence);
            continue;
        }
        EXPECT_EQ(bytes.value(), c.bytes);
        const auto back = FromCp932(bytes.value());
        ASSERT_TRUE(back);
        EXPECT_EQ(back.value(), c.text);
    }
}

// The fallback "?" turns a failed conversion into a plain mismatch.
TEST(Win32Cp932, IbmExtensionsRoundTripAndInvalidBytesAreRefused) {
    // 髙 has two codes (NEC-selected and IBM); both read back as the same character.
    EXPECT_EQ(FromCp932("\xFB\xFC").valueOr(u"?"), u"髙");
    EXPECT_EQ(FromCp932("\xEE\xE0").valueOr(u"?"), u"髙");
    // Which of the two codes ToCp932 picks is left open; it only has to read back as the same
    // character.
    const auto encoded = ToCp932(u"髙");
    ASSERT_TRUE(encoded);
    EXPECT_EQ(FromCp932(encoded.value()).valueOr(u"?"), u"髙");

    // A lead byte with nothing after it, alone or behind valid text, then a lead byte followed by
    // 0x7F or 0x20, neither of which can be a trail byte.
    for (const char* bad : {"\x81", "a\x81", "\x81\x7F", "\x81\x20"}) {
        // PrintToString escapes the bytes, which are not valid text, so the trace stays readable.
        SCOPED_TRACE(testing::PrintToString(std::string(bad)));
        const auto decoded = FromCp932(bad);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().code, std::errc::illegal_byte_sequence);
    }
}

} // namespace
} // namespace tl
