// Tests of the shortcut (.lnk) reader: where the target comes from, and damaged files.
#include "base/Shortcut.h"

#include "base/Cp932.h"
#include "base/Text.h"
#include "support/ShortcutBuilder.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace tl {
namespace {

using test::GetU16;
using test::GetU32;
using test::PutU16;
using test::PutU32;
using test::ShortcutBuilder;
using test::ShortcutLayout;

// `utf8` must hold only characters that code page 932 has, since the conversion's value is taken
// unchecked.
std::string cp932(std::string_view utf8) {
    return ToCp932(U16(utf8)).value();
}

// A shortcut with every part, the way Windows writes one for a Japanese target.
std::string fullShortcut(ShortcutLayout* layout = nullptr) {
    // The ID list and both LinkInfo paths name the same file, while the environment target is
    // spelled with %MUSIC%. A result taken from the environment block therefore shows up as a
    // different path.
    return ShortcutBuilder()
        .idList(u"E:\\Music\\日本語\\曲.mp3")
        .localPath(cp932("E:\\Music\\日本語\\曲.mp3"), u"E:\\Music\\日本語\\曲.mp3")
        .name(u"お気に入り")
        .relativePath(u"..\\Music\\日本語\\曲.mp3")
        .workingDir(u"E:\\Music\\日本語")
        .arguments(u"/play")
        .iconLocation(u"%SystemRoot%\\icon.dll")
        .environmentTarget(u"%MUSIC%\\日本語\\曲.mp3")
        .build(layout);
}

// Changes the flags word alone and leaves the blocks as built, so flags and contents can be made
// to disagree. `clear` is applied last and wins over `set` for a bit given in both.
std::string withFlags(std::string bytes, uint32_t set, uint32_t clear = 0) {
    PutU32(bytes, 0x14, (GetU32(bytes, 0x14) | set) & ~clear);
    return bytes;
}

// Builds a local-path shortcut and damages one LinkInfo field.
std::string withLinkInfoField(size_t field, uint32_t value, std::u16string unicode = {}) {
    // build() fills `at` with the positions of the parts, and `field` counts from the start of
    // LinkInfo. A test that damages the Unicode path's offset has to pass `unicode`, so that the
    // header is built with that field.
    ShortcutLayout at;
    std::string bytes = ShortcutBuilder().localPath("C:\\A", std::move(unicode)).build(&at);
    PutU32(bytes, at.linkInfo + field, value);
    return bytes;
}

// Field 0 is the size of the whole list and field 2 the size of its first item; both are 16-bit
// values.
std::string withIdListField(size_t field, uint16_t value) {
    ShortcutLayout at;
    std::string bytes = ShortcutBuilder().idList(u"C:\\A").build(&at);
    PutU16(bytes, at.idList + field, value);
    return bytes;
}

std::string withNetworkLinkField(size_t field, uint32_t value) {
    ShortcutLayout at;
    std::string bytes = ShortcutBuilder().networkShare("\\\\server\\share").build(&at);
    // Two steps lead to the field: LinkInfo holds at 0x14 the network link's offset, counted from
    // LinkInfo's own start, and `field` counts from there.
    PutU32(bytes, at.linkInfo + GetU32(bytes, at.linkInfo + 0x14) + field, value);
    return bytes;
}

std::string withExtraBlockSize(uint32_t size) {
    ShortcutLayout at;
    std::string bytes = ShortcutBuilder().localPath("C:\\A").environmentTarget(u"%A%").build(&at);
    // A block begins with its size, so this overwrites the size of the environment block and
    // leaves its contents alone.
    PutU32(bytes, at.extraData, size);
    return bytes;
}

// One row of the table. `target` decides which half of the test runs: a text expects that path,
// nullptr expects `error`.
struct Case {
    const char* name;
    // A plain function pointer, which a lambda without captures converts to. The bytes are built
    // when the row's test runs, so a failure in the builder belongs to that test and not to
    // program start-up.
    std::string (*bytes)();
    const char* target; // UTF-8; nullptr when `error` is expected
    std::errc error = {};
};

// The names become parts of test names, so each must be unique and made of letters, digits or
// underscores. Rows that expect a path leave `error` out.
const Case cases[] = {
    // Where the target comes from, best source first.
    {"AsciiLocalPath",
     [] {
         return ShortcutBuilder()
             .idList(u"C:\\Tools\\app.exe")
             .localPath("C:\\Tools\\app.exe")
             .workingDir(u"C:\\Tools")
             .build();
     },
     "C:\\Tools\\app.exe"},
    {"JapaneseFromUnicodeLinkInfo",
     [] { return ShortcutBuilder().localPath("E:\\Music\\???", u"E:\\Music\\日本語").build(); },
     "E:\\Music\\日本語"},
    {"UnicodeLinkInfoBeatsIdList",
     [] {
         // All three sources name different paths, so the result shows which one was used.
         return ShortcutBuilder().idList(u"C:\\IdList").localPath("C:\\A", u"C:\\Unicode").build();
     },
     "C:\\Unicode"},
    {"AnsiLinkInfoInCp932", // ソ and 表 end in the byte 0x5C, the backslash
     [] { return ShortcutBuilder().localPath(cp932("E:\\ソフト\\表.txt")).build(); },
     "E:\\ソフト\\表.txt"},
    {"AnsiLinkInfoBeatsIdList",
     [] { return ShortcutBuilder().idList(u"C:\\IdList").localPath("C:\\Ansi").build(); },
     "C:\\Ansi"},
    {"LossyAnsiGivesWayToIdList",
     [] {
         // Windows allows no question mark in a file name, so one in the ANSI path marks a
         // character lost in conversion, and the ID list is preferred. The next row shows that the
         // lossy path is still returned when nothing better exists.
         return ShortcutBuilder().idList(u"E:\\Music\\日本語").localPath("E:\\Music\\???").build();
     },
     "E:\\Music\\日本語"},
    {"LossyAnsiWhenNothingElse",
     [] { return ShortcutBuilder().localPath("E:\\Music\\???").build(); }, "E:\\Music\\???"},
    {"UndecodableAnsiGivesWayToIdList", // code page 1252 bytes that are not code page 932
     [] { return ShortcutBuilder().idList(u"C:\\café").localPath("C:\\caf\xE9").build(); },
     "C:\\café"},
    {"PathSuffix",
     [] { return ShortcutBuilder().localPath("C:\\Data").pathSuffix("file.txt").build(); },
     "C:\\Data\\file.txt"},
    {"NetworkShare",
     [] {
         // Share and suffix are stored without a backslash between them; the reader has to add it.
         return ShortcutBuilder()
             .networkShare("\\\\server\\share")
             .pathSuffix("Music\\a.mp3")
             .build();
     },
     "\\\\server\\share\\Music\\a.mp3"},
    {"NetworkShareInUnicode",
     [] {
         // The ANSI share is lossy and the ANSI suffix names another file, so the expected path
         // needs the Unicode form of both.
         return ShortcutBuilder()
             .networkShare("\\\\server\\??", u"\\\\server\\音楽")
             .pathSuffix("a.mp3", u"曲.mp3")
             .build();
     },
     "\\\\server\\音楽\\曲.mp3"},
    {"IdListOnlyJapanese", [] { return ShortcutBuilder().idList(u"E:\\Music\\日本語").build(); },
     "E:\\Music\\日本語"},
    {"IdListExtensionVersion3",
     [] { return ShortcutBuilder().idList(u"C:\\音楽\\曲.mp3", 3).build(); }, "C:\\音楽\\曲.mp3"},
    {"IdListExtensionVersion7",
     [] { return ShortcutBuilder().idList(u"C:\\音楽\\曲.mp3", 7).build(); }, "C:\\音楽\\曲.mp3"},
    {"IdListExtensionVersion8",
     [] { return ShortcutBuilder().idList(u"C:\\音楽\\曲.mp3", 8).build(); }, "C:\\音楽\\曲.mp3"},
    {"IdListWithoutExtensionUsesShortName",
     [] { return ShortcutBuilder().idList(u"C:\\Data\\曲.mp3", 0).build(); }, "C:\\Data\\ITEM~1"},
    {"IdListOfDriveRoot", [] { return ShortcutBuilder().idList(u"D:\\").build(); }, "D:\\"},
    {"IdListWithoutMyComputer",
     [] {
         // The list starts at the drive, without the root item that usually comes before it.
         return ShortcutBuilder()
             .idListItems(test::VolumeItem("C:\\") + test::FileEntryItem(u"曲", false))
             .build();
     },
     "C:\\曲"},
    {"ForceNoLinkInfoIgnoresLinkInfo",
     [] {
         // The flag reverses the usual order: without it the intact ANSI path C:\Old would win, as
         // in AnsiLinkInfoBeatsIdList.
         return withFlags(ShortcutBuilder().idList(u"C:\\New").localPath("C:\\Old").build(), 0x100);
     },
     "C:\\New"},
    {"IdListBeatsEnvironment",
     [] { return ShortcutBuilder().idList(u"C:\\A").environmentTarget(u"%B%").build(); }, "C:\\A"},
    {"EnvironmentBlockOnly",
     [] {
         // The name and arguments lie before the environment block, so the reader has to step over
         // them exactly to find it.
         return ShortcutBuilder()
             .name(u"名前")
             .arguments(u"-x")
             .environmentTarget(u"%USERPROFILE%\\Music\\曲")
             .build();
     },
     "%USERPROFILE%\\Music\\曲"},
    {"EnvironmentBlockAfterAnsiStrings",
     [] {
         // All five strings are present in their ANSI form. Stepping over them as if they were
         // UTF-16 would miss the environment block behind them.
         return ShortcutBuilder()
             .ansiStrings()
             .name(u"名前")
             .relativePath(u"..\\曲")
             .workingDir(u"C:\\音楽")
             .arguments(u"引数")
             .iconLocation(u"アイコン")
             .environmentTarget(u"%MUSIC%\\曲")
             .build();
     },
     "%MUSIC%\\曲"},
    {"EnvironmentBlockAnsiTarget",
     [] { return ShortcutBuilder().environmentTarget(u"", cp932("%MUSIC%\\曲")).build(); },
     "%MUSIC%\\曲"},
    {"WithoutTerminalBlock",
     [] {
         std::string bytes = ShortcutBuilder().localPath("C:\\A").build();
         // Cuts off the four zero bytes that end the extra data. A file that stops exactly where
         // the next block would begin is still accepted.
         bytes.resize(bytes.size() - 4);
         return bytes;
     },
     "C:\\A"},

    // Intact files whose target is not a file or folder.
    {"HeaderOnly", [] { return ShortcutBuilder().build(); }, nullptr, std::errc::not_supported},
    {"EmptyLocalPath", [] { return ShortcutBuilder().localPath("").build(); }, nullptr,
     std::errc::not_supported},
    {"ControlPanelIdList",
     [] {
         // The length is given because the bytes include a zero, at which a plain C string would
         // end.
         const std::string controlPanel{
             "\x20\x20\xEC\x21\xEA\x3A\x69\x10\xA2\xDD\x08\x00\x2B\x30\x30\x9D", 16};
         // The list is well formed but holds no drive or file, so the answer is not_supported and
         // not bad_message.
         return ShortcutBuilder().idListItems(test::RootFolderItem(controlPanel)).build();
     },
     nullptr, std::errc::not_supported},
    {"EnvironmentBlockWithoutFlag",
     [] { return withFlags(ShortcutBuilder().environmentTarget(u"%A%").build(), 0, 0x200); },
     nullptr, std::errc::not_supported},

    // Not a shortcut at all.
    {"WrongHeaderSize",
     [] {
         std::string bytes = fullShortcut();
         // A shortcut's header is always 0x4C bytes long. Any other size means a different kind of
         // file, hence invalid_argument although the rest is intact.
         PutU32(bytes, 0, 0x4D);
         return bytes;
     },
     nullptr, std::errc::invalid_argument},
    {"WrongClsid",
     [] {
         std::string bytes = fullShortcut();
         // Byte 19 is the last one of the class identifier, directly before the flags at 0x14, so
         // this also shows that the comparison covers the identifier to its end.
         bytes[19] = 0x47;
         return bytes;
     },
     nullptr, std::errc::invalid_argument},

    // Damaged files.
    {"Empty", [] { return std::string(); }, nullptr, std::errc::bad_message},
    {"TruncatedHeader", [] { return fullShortcut().substr(0, 0x4B); }, nullptr,
     std::errc::bad_message},
    {"IdListPastEnd", [] { return withIdListField(0, 0xFFFF); }, nullptr, std::errc::bad_message},
    {"IdListWithoutTerminator",
     [] {
         ShortcutLayout at;
         std::string bytes = ShortcutBuilder().idList(u"C:\\A").build(&at);
         // Two bytes less leave the item whole but put the list's zero terminator outside the
         // list.
         PutU16(bytes, at.idList, static_cast<uint16_t>(GetU16(bytes, at.idList) - 2));
         return bytes;
     },
     nullptr, std::errc::bad_message},
    {"IdListItemSizeZero", [] { return withIdListField(2, 0); }, nullptr, std::errc::bad_message},
    {"IdListItemSizeOne", [] { return withIdListField(2, 1); }, nullptr, std::errc::bad_message},
    {"IdListItemPastList", [] { return withIdListField(2, 0x7FFF); }, nullptr,
     std::errc::bad_message},
    {"IdListWithTooManyItems",
     [] {
         std::string items;
         // Each item is valid by itself, a size of 3 and one byte of data, and the 3000 bytes fit
         // the list's 16-bit size. Only their number is left to object to.
         for (int i = 0; i < 1000; ++i)
             items += std::string("\x03\x00\x00", 3);
         return ShortcutBuilder().idListItems(items).build();
     },
     nullptr, std::errc::bad_message},
    {"LinkInfoPastEnd", [] { return withLinkInfoField(0x00, 0x10000); }, nullptr,
     std::errc::bad_message},
    {"LinkInfoSmallerThanItsHeader", [] { return withLinkInfoField(0x00, 0x10); }, nullptr,
     std::errc::bad_message},
    {"LinkInfoHeaderPastLinkInfo", [] { return withLinkInfoField(0x04, 0x1000); }, nullptr,
     std::errc::bad_message},
    {"LinkInfoHeaderOfUnknownSize", [] { return withLinkInfoField(0x04, 0x20); }, nullptr,
     std::errc::bad_message},
    {"VolumeIdPastEnd", [] { return withLinkInfoField(0x0C, 0x1000); }, nullptr,
     std::errc::bad_message},
    {"VolumeIdSizePastEnd",
     [] {
         ShortcutLayout at;
         std::string bytes = ShortcutBuilder().localPath("C:\\A").build(&at);
         // The offset at 0x0C stays valid and the size inside the volume block is damaged, whereas
         // VolumeIdPastEnd damages the offset.
         PutU32(bytes, at.linkInfo + GetU32(bytes, at.linkInfo + 0x0C), 0x1000);
         return bytes;
     },
     nullptr, std::errc::bad_message},
    {"LocalBasePathPastEnd", [] { return withLinkInfoField(0x10, 0x1000); }, nullptr,
     std::errc::bad_message},
    {"LocalBasePathInsideHeader", [] { return withLinkInfoField(0x10, 0x04); }, nullptr,
     std::errc::bad_message},
    {"PathSuffixPastEnd", [] { return withLinkInfoField(0x18, 0xFFFFFFFF); }, nullptr,
     std::errc::bad_message},
    {"UnicodeBasePathPastEnd", [] { return withLinkInfoField(0x1C, 0x1000, u"C:\\A"); }, nullptr,
     std::errc::bad_message},
    {"UnicodeBasePathUnterminated",
     [] {
         ShortcutLayout at;
         std::string bytes = ShortcutBuilder().localPath("C:\\A", u"C:\\A").build(&at);
         // The path now starts at the last byte of LinkInfo. That offset is inside the block, but
         // one byte cannot hold a UTF-16 terminator, so the check has to cover the text and not
         // just its start.
         PutU32(bytes, at.linkInfo + 0x1C, GetU32(bytes, at.linkInfo) - 1);
         return bytes;
     },
     nullptr, std::errc::bad_message},
    {"NetworkLinkOffsetPastEnd",
     [] {
         ShortcutLayout at;
         std::string bytes = ShortcutBuilder().networkShare("\\\\server\\share").build(&at);
         // Damages LinkInfo's offset to the network link; the rows after this one damage fields
         // within the link.
         PutU32(bytes, at.linkInfo + 0x14, 0x1000);
         return bytes;
     },
     nullptr, std::errc::bad_message},
    {"NetworkLinkPastEnd", [] { return withNetworkLinkField(0x00, 0x1000); }, nullptr,
     std::errc::bad_message},
    {"NetworkLinkSmallerThanItsHeader", [] { return withNetworkLinkField(0x00, 0x08); }, nullptr,
     std::errc::bad_message},
    {"NetNamePastEnd", [] { return withNetworkLinkField(0x08, 0x1000); }, nullptr,
     std::errc::bad_message},
    {"StringDataPastEnd",
     [] {
         ShortcutLayout at;
         std::string bytes = ShortcutBuilder().localPath("C:\\A").name(u"n").build(&at);
         // The count now claims 65535 characters for the name. LinkInfo already gives a usable
         // target, yet damage further on must still be reported.
         PutU16(bytes, at.stringData, 0xFFFF);
         return bytes;
     },
     nullptr, std::errc::bad_message},
    {"ExtraBlockPastEnd", [] { return withExtraBlockSize(0x10000); }, nullptr,
     std::errc::bad_message},
    {"ExtraBlockSmallerThanItsHeader", [] { return withExtraBlockSize(6); }, nullptr,
     std::errc::bad_message},
    {"EnvironmentBlockTooSmall", [] { return withExtraBlockSize(0x20); }, nullptr,
     std::errc::bad_message},
    {"TooManyExtraBlocks",
     [] {
         std::string bytes = ShortcutBuilder().localPath("C:\\A").build();
         // Removes the terminator so that blocks can be appended, and the return below puts it
         // back. Every block has the smallest valid size, 8 bytes, which leaves their number as
         // the only fault.
         bytes.resize(bytes.size() - 4);
         for (int i = 0; i < 1000; ++i)
             bytes += std::string("\x08\0\0\0\0\0\0\0", 8);
         return bytes + std::string(4, '\0');
     },
     nullptr, std::errc::bad_message},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would print the row as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class ShortcutTarget : public testing::TestWithParam<Case> {};

TEST_P(ShortcutTarget, Reads) {
    const Case& c = GetParam();
    const auto result = ReadShortcutTarget(c.bytes());
    if (c.target) {
        // The ASSERT forms leave the test at once, so value() and error() are read below only on a
        // result that has them. The streamed message is evaluated only on failure, when the other
        // side is the one present.
        ASSERT_TRUE(result.ok()) << Utf16ToUtf8(result.error().message);
        EXPECT_EQ(Utf16ToUtf8(result.value()), c.target);
    } else {
        ASSERT_FALSE(result.ok()) << Utf16ToUtf8(result.value());
        // Error codes compare by category as well as number, so the reader has to report in the
        // generic category that make_error_code gives.
        EXPECT_EQ(result.error().code, std::make_error_code(c.error));
        EXPECT_FALSE(result.error().message.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortcutTarget, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Some prefixes are valid, such as the one lacking just the terminator, so success is allowed.
// What must not happen is a success with another path, for example one cut short.
TEST(ShortcutTargetDamage, EveryPrefixGivesAnErrorOrTheTarget) {
    const std::string bytes = fullShortcut();
    const std::u16string target = u"E:\\Music\\日本語\\曲.mp3";
    // Checks the intact file first; otherwise a reader that refuses everything would pass the
    // loop.
    ASSERT_EQ(ReadShortcutTarget(bytes).valueOr(u""), target);
    for (size_t length = 0; length < bytes.size(); ++length) {
        const auto result = ReadShortcutTarget(std::string_view(bytes).substr(0, length));
        if (result.ok()) {
            EXPECT_EQ(result.value(), target) << "prefix of " << length << " bytes";
        }
    }
}

// Under the sanitizers this shows that no field, whatever its value, leads a read astray.
TEST(ShortcutTargetDamage, EveryOverwrittenByteGivesAnErrorOrAPath) {
    const std::string bytes = fullShortcut();
    for (size_t at = 0; at < bytes.size(); ++at) {
        // Zero, one and the largest signed and unsigned byte push sizes, offsets and counts to
        // their extremes. Each round starts from a fresh copy, so one byte at a time is wrong.
        for (const char value : {'\x00', '\x01', '\x7F', '\xFF'}) {
            std::string damagedBytes = bytes;
            damagedBytes[at] = value;
            const auto result = ReadShortcutTarget(damagedBytes);
            if (result.ok()) {
                // The path itself may differ, because the changed byte can be part of its text; a
                // success must only never be empty.
                EXPECT_FALSE(result.value().empty()) << "byte " << at;
            }
        }
    }
}

} // namespace
} // namespace tl
