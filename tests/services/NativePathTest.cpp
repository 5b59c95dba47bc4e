// Program paths to native paths and back, as pure functions.
#include "services/posix/NativePath.h"

#include <gtest/gtest.h>

namespace tl::posix {
namespace {

// Checks the mapping between program paths and native paths in both directions, on strings alone.
// ParseProgramPath splits a program path into a letter and names, and JoinNative puts the names
// below a native root. ProgramPathOf goes the other way, choosing among pairs of letter and root.
// Both directions carry bytes that are not valid UTF-8 as single escape units.
struct ToNativeCase {
    const char* name;
    std::u16string path;
    const char* native; // below the root "/r"; null when the path cannot be mapped
    char letter = 'E';
};

class ToNativeTest : public ::testing::TestWithParam<ToNativeCase> {};

TEST_P(ToNativeTest, MapsBelowTheDriveRoot) {
    const ToNativeCase& c = GetParam();
    const auto parsed = ParseProgramPath(c.path);
    // A path that cannot be mapped is refused while parsing, so there are no names to join.
    if (!c.native) {
        EXPECT_FALSE(parsed.has_value());
        return;
    }
    ASSERT_TRUE(parsed.has_value());
    // The letter comes back in upper case: "e:" must yield the default 'E', while the names keep
    // their case.
    EXPECT_EQ(parsed->letter, c.letter);
    EXPECT_EQ(JoinNative("/r", parsed->names), c.native);
}

// For "E:\a\.\b\..\c" the dot vanishes and ".." removes b, leaving a and c; a ".." at the root has
// nothing to remove and is dropped. The unit DCFF stands for the byte FF. The explicit length 6
// keeps the NUL and the b after it in the string, which a plain literal would cut off.
INSTANTIATE_TEST_SUITE_P(
    Paths, ToNativeTest,
    ::testing::Values(
        ToNativeCase{"FileInFolder", u"E:\\Music\\a.mp3", "/r/Music/a.mp3"},
        ToNativeCase{"LowerCaseLetterKeepsNames", u"e:\\Music\\A.MP3", "/r/Music/A.MP3"},
        ToNativeCase{"DoubledBackslash", u"C:\\\\tumbleload.ini", "/r/tumbleload.ini", 'C'},
        ToNativeCase{"TrailingBackslash", u"E:\\Music\\", "/r/Music"},
        ToNativeCase{"DriveAlone", u"E:", "/r"}, ToNativeCase{"DriveRoot", u"E:\\", "/r"},
        ToNativeCase{"DotsResolved", u"E:\\a\\.\\b\\..\\c", "/r/a/c"},
        ToNativeCase{"DotDotStaysOnDrive", u"E:\\..\\..\\x", "/r/x"},
        ToNativeCase{"BlanksAndColonsKept", u"E:\\my music\\a:b", "/r/my music/a:b"},
        ToNativeCase{"NonAsciiName", u"E:\\曲\\é.mp3", "/r/曲/é.mp3"},
        ToNativeCase{"EscapedInvalidByte", u"E:\\\xDCFFsong", "/r/\xFFsong"},
        ToNativeCase{"DriveRelative", u"E:Music", nullptr},
        ToNativeCase{"NoDrive", u"Music\\a.mp3", nullptr}, ToNativeCase{"Empty", u"", nullptr},
        ToNativeCase{"DigitForLetter", u"1:\\x", nullptr},
        ToNativeCase{"UncPath", u"\\\\server\\share", nullptr},
        ToNativeCase{"SlashInName", u"E:\\a/b", nullptr},
        ToNativeCase{"NulInName", std::u16string(u"E:\\a\0b", 6), nullptr},
        ToNativeCase{"LoneHighSurrogate", u"E:\\\xD800", nullptr},
        // Two escapes that spell a valid UTF-8 character would name "é" a second way.
        ToNativeCase{"EscapesFormingUtf8", u"E:\\\xDCC3\xDCA9", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NativePathTest, JoinsBelowTheSystemRootWithOneSlash) {
    // The root already ends in a slash, so adding another would give "//tumbleload.ini".
    EXPECT_EQ(JoinNative("/", {"tumbleload.ini"}), "/tumbleload.ini");
    EXPECT_EQ(JoinNative("/", {}), "/");
}

struct FromNativeCase {
    const char* name;
    std::string native;
    std::optional<std::u16string> path;
};

class FromNativeTest : public ::testing::TestWithParam<FromNativeCase> {};

TEST_P(FromNativeTest, UsesTheLongestRootThatHoldsThePath) {
    // The roots overlap deliberately: "/" holds every absolute path, F lies inside E, and G and H
    // share one root, where the first listed wins.
    const std::vector<std::pair<char, std::string>> roots = {
        {'C', "/"}, {'E', "/tmp/e"}, {'F', "/tmp/e/sub"}, {'G', "/mnt/g"}, {'H', "/mnt/g"}};
    EXPECT_EQ(ProgramPathOf(GetParam().native, roots), GetParam().path);
}

// "/tmp/e/subway" starts with the text of F's root, but the match must end at a slash, so it
// belongs to E. A backslash inside a native name has no program form, because it would read back
// as a separator.
INSTANTIATE_TEST_SUITE_P(
    Paths, FromNativeTest,
    ::testing::Values(FromNativeCase{"FileOnDrive", "/tmp/e/Music/a.mp3", u"E:\\Music\\a.mp3"},
                      FromNativeCase{"NestedRootWins", "/tmp/e/sub/x", u"F:\\x"},
                      FromNativeCase{"NameBoundary", "/tmp/e/subway", u"E:\\subway"},
                      FromNativeCase{"RootItself", "/tmp/e", u"E:\\"},
                      FromNativeCase{"RootWithSlash", "/tmp/e/", u"E:\\"},
                      FromNativeCase{"DoubledSlash", "/tmp/e//Music", u"E:\\Music"},
                      FromNativeCase{"SameRootTwiceFirstLetter", "/mnt/g/a", u"G:\\a"},
                      FromNativeCase{"SystemRoot", "/etc/hosts", u"C:\\etc\\hosts"},
                      FromNativeCase{"InvalidByteEscaped", "/tmp/e/\xFF", u"E:\\\xDCFF"},
                      FromNativeCase{"BackslashInName", "/tmp/e/a\\b", std::nullopt},
                      FromNativeCase{"Relative", "tmp/e/x", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NativePathTest, PathOutsideEveryRootHasNoProgramForm) {
    // No pair here has "/" as its root, so nothing catches the path, unlike the "SystemRoot" case
    // above.
    EXPECT_EQ(ProgramPathOf("/etc/hosts", {{'E', "/tmp/e"}}), std::nullopt);
}

} // namespace
} // namespace tl::posix
