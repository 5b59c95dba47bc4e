// Writes the seed corpus of the fuzz targets: fuzz_make_seeds <corpus folder>.
#include "ShortcutBuilder.h"
#include "base/Cp932.h"
#include "engine/DeviceRecords.h"
#include "settings/SettingsCodec.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace tl;
using test::PutU16;
using test::PutU32;
using test::ShortcutBuilder;
using test::ShortcutLayout;

namespace {

// Creates missing parent folders first, so a target's folder need not exist beforehand. Binary
// mode keeps "\n", "\r\n" and zero bytes as given, and an earlier seed of the same name is
// replaced whole.
void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::printf("%s: %zu bytes\n", file.string().c_str(), bytes.size());
}

// Ends the program with status 1 when the codec refuses the texts or numbers; seeds written before
// that stay on disk.
std::string encode(const SettingsHeader& header, const DeviceList& devices) {
    auto bytes = EncodeSettings(header, devices);
    if (!bytes) {
        std::fprintf(stderr, "seed settings do not encode\n");
        std::exit(1);
    }
    return bytes.value();
}

// The documented example: one profile, 62 bytes.
std::string exampleSettings() {
    // The header's last number announces how many profiles follow, so it has to equal the size of
    // the list passed to encode. The damaged seeds break that rule by patching bytes afterwards.
    SettingsHeader header{u"D:\\Music", 1500, 900, 1};
    DeviceList devices;
    devices.push_back({u"音楽", 1, u"E:\\Music", u"Music", u".mp3;.wma", 256, 1, {}});
    return encode(header, devices);
}

void settingsSeeds(const fs::path& dir) {
    const std::string example = exampleSettings();
    write(dir / "example", example);
    DeviceList one;
    one.push_back({});
    write(dir / "all-texts-empty", encode({u"", 0, 0, 1}, one));
    DeviceList three;
    three.push_back({u"プレーヤー", 1, u"F:\\", u"", u".mp3", 4096, 1, {}});
    // The extension text holds a leading empty entry, an empty one between two separators and a
    // blank before .ogg.
    three.push_back({u"カード", 5, u"G:\\音楽\\曲", u"音楽\\曲", u";.m4a;;.wma; .ogg", 0, 0, {}});
    three.push_back({u"ｶﾅ", 3, u"H:\\Net", u"Net", u"a1;a2;a3;a4;a5;a6;a7;a8;a9;b0;b1", -1, 7, {}});
    write(dir / "three-profiles", encode({u"C:\\ライブラリ", -1.5f, 1e30f, 3}, three));
    write(dir / "empty", "");
    // The example's header ends at byte 20: the library path fills bytes 2 to 9, two numbers
    // follow, and the profile count stands at 18 and 19. A cut at 15 therefore falls inside the
    // second number.
    write(dir / "cut-in-header", example.substr(0, 15));
    // One byte short of the 62, so only the end of the last record is missing.
    write(dir / "cut-in-record", example.substr(0, 61));
    std::string twoAnnounced = example;
    // The low byte of the count: it now says 2 while the bytes still hold one record. These fixed
    // positions depend on the eight-byte library path D:\Music and move if the example's path
    // changes length.
    twoAnnounced[18] = 2;
    write(dir / "fewer-records-than-announced", twoAnnounced);
    std::string negative = example;
    // Both count bytes become FF, which read as a signed 16-bit number is -1.
    negative[18] = '\xFF';
    negative[19] = '\xFF';
    write(dir / "negative-count", negative);
    write(dir / "trailing-bytes", example + "tail");
    std::string badLibrary = example;
    badLibrary[2] = '\x81'; // a lead byte without a valid trail byte
    badLibrary[3] = ' ';
    write(dir / "invalid-library-path", badLibrary);
    std::string badMiddle = encode({u"D:\\Music", 0, 0, 3}, three);
    // The search has to land in the second profile: neither the library path nor the first
    // profile's texts contain 83 4A. Overwriting one byte keeps each length and record boundary,
    // so only the text is invalid.
    badMiddle[badMiddle.find("\x83\x4A") + 1] = ' '; // カ of カード without its trail byte
    write(dir / "invalid-middle-record", badMiddle);
}

// Meant for literals that code page 932 can represent, because the result is unwrapped without a
// test.
std::string cp932(std::u16string_view text) {
    return ToCp932(text).value();
}

// Builds one shortcut with every part, then smaller ones that each isolate a source of the target
// path, and last damaged copies of the full one. The builder reports through "at" where each part
// begins, so the patches below stay right when the texts change.
void shortcutSeeds(const fs::path& dir) {
    ShortcutLayout at;
    const std::string full =
        ShortcutBuilder()
            .idList(u"E:\\Music\\日本語\\曲.mp3")
            .localPath(cp932(u"E:\\Music\\日本語\\曲.mp3"), u"E:\\Music\\日本語\\曲.mp3")
            .name(u"お気に入り")
            .relativePath(u"..\\Music\\日本語\\曲.mp3")
            .workingDir(u"E:\\Music\\日本語")
            .arguments(u"/play")
            .iconLocation(u"%SystemRoot%\\icon.dll")
            .environmentTarget(u"%MUSIC%\\日本語\\曲.mp3")
            .build(&at);
    write(dir / "every-part", full);
    // In code page 932, ソ is 83 5C and 表 is 95 5C. Both trail bytes equal the backslash, so
    // searching single bytes for separators would split these names in the wrong place.
    write(dir / "local-ansi",
          ShortcutBuilder().localPath(cp932(u"E:\\ソフト\\表.txt")).pathSuffix("a.txt").build());
    write(dir / "network-share", ShortcutBuilder()
                                     .networkShare("\\\\server\\??", u"\\\\server\\音楽")
                                     .pathSuffix("a.mp3", u"曲.mp3")
                                     .build());
    write(dir / "id-list-version-3", ShortcutBuilder().idList(u"C:\\音楽\\曲.mp3", 3).build());
    write(dir / "id-list-version-7", ShortcutBuilder().idList(u"C:\\音楽\\曲.mp3", 7).build());
    write(dir / "id-list-short-name", ShortcutBuilder().idList(u"C:\\Data\\曲.mp3", 0).build());
    write(dir / "drive-root", ShortcutBuilder().idList(u"D:\\").build());
    write(dir / "ansi-strings-environment", ShortcutBuilder()
                                                .ansiStrings()
                                                .name(u"名前")
                                                .workingDir(u"C:\\音楽")
                                                .environmentTarget(u"", cp932(u"%MUSIC%\\曲"))
                                                .build());
    write(dir / "header-only", ShortcutBuilder().build());

    // Damaged: cut short, and sizes or offsets that point past the end.
    write(dir / "cut-in-header", full.substr(0, 0x4B));
    // Twenty bytes into the link info, whose own header takes at least 28, so its offset fields
    // are cut off.
    write(dir / "cut-in-link-info", full.substr(0, at.linkInfo + 20));
    std::string idList = full;
    // The list begins with its 16-bit size; 65535 reaches far beyond the end of the file.
    PutU16(idList, at.idList, 0xFFFF);
    write(dir / "id-list-past-end", idList);
    std::string item = full;
    // The first item's size follows the list's two size bytes. An item's size counts its own two
    // bytes, so 1 is impossible, and a reader advancing by it would lose step.
    PutU16(item, at.idList + 2, 1);
    write(dir / "id-list-item-of-one-byte", item);
    std::string base = full;
    // The field at 0x10 is the offset of the local base path. A value this near the 32-bit limit
    // also tests the addition: 0xFFFFFFF0 + 0x10 wraps to 0 in 32 bits and would pass a careless
    // bounds test.
    PutU32(base, at.linkInfo + 0x10, 0xFFFFFFF0);
    write(dir / "local-base-past-end", base);
    std::string strings = full;
    PutU16(strings, at.stringData, 0xFFFF);
    write(dir / "string-past-end", strings);
    std::string extra = full;
    // A block size below 4 ends the extra data, while a real block needs eight bytes for its size
    // and signature. Six is neither.
    PutU32(extra, at.extraData, 6);
    write(dir / "extra-block-too-small", extra);
}

// Each seed is three parts split by "\n": the extension text, the folder with its trailing
// backslash, and the name.
void extensionSeeds(const fs::path& dir) {
    write(dir / "two-entries", ".mp3;.wma\nE:\\Music\\\na.wma");
    write(dir / "case-differs", ".mp3\nE:\\Music\\\nA.MP3");
    // The entry "c\a.mp3" is a suffix of "E:\Music\a.mp3" but longer than the name alone, so a
    // match needs the folder and the name compared as one text.
    write(dir / "entry-reaches-into-folder", "c\\a.mp3;x\nE:\\Music\\\na.mp3");
    write(dir / "empty-entries", ";;.mp3;\nE:\\\n.mp3");
    // Only the twelfth entry, b2, is a suffix of the name xb2, so a list cut short at fewer
    // entries would miss it.
    write(dir / "twelve-entries", "a1;a2;a3;a4;a5;a6;a7;a8;a9;b0;b1;b2\nE:\\b\\\nxb2");
    write(dir / "one-character-after-separator", ".mp3;a\nE:\\\nba");
    write(dir / "japanese", "。曲；.mp3;曲\nE:\\音楽\\\n歌の曲");
    // FF cannot occur in UTF-8, and C3 is a lead byte followed here by the "\n" that separates the
    // parts; decoding before splitting could swallow that separator.
    write(dir / "invalid-utf8", ".mp\xFF;\xC3\nE:\\\xFE\\\nx.mp\xFF");
    write(dir / "empty", "");
}

// Names as 16-bit characters, little-endian, split at U+0000 (an empty name starts a refill).
std::string characters(const std::vector<std::u16string>& names) {
    std::string bytes;
    for (const std::u16string& name : names) {
        for (char16_t c : name) {
            // Low byte first: "#" becomes 23 00 and U+D800 becomes 00 D8.
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        // Appended by count, since a "\0\0" literal would add nothing. An empty name leaves just
        // this terminator, so a refill boundary shows as four zero bytes after the previous name's
        // last character.
        bytes += std::string(2, '\0');
    }
    return bytes;
}

void historySeeds(const fs::path& dir) {
    // Half of a surrogate pair, which has no valid UTF-8 form, so a history can keep it only by
    // escaping it.
    const std::u16string lone(1, char16_t(0xD800));
    // Names that imitate the file's own syntax: a comment sign, a refill heading, line ends and a
    // percent sign. Written unescaped they would be read back as something else.
    write(dir / "escaped", EncodeHistory({{u"#1 hit.mp3", u"[refill]", u"cr\r", u"100% pure.mp3"},
                                          {u"Sub\\曲.mp3", u"line\nbreak", lone + u"x"}}));
    write(dir / "first-form", std::string(HistoryHeader) +
                                  ": library files relative to the library folder, the newest "
                                  "refill first.\n[refill]\na.mp3\r\nSub\\%41.mp3\n# note\n"
                                  "\n[refill]\nb.mp3\n");
    write(dir / "broken-escapes",
          std::string(HistoryHeader) +
              ", format 2: x\n[refill]\n%\n%4\n%uD8\n%zz%u12G4\n\xFF\xC3\n");
    write(dir / "names-before-any-refill", std::string(HistoryHeader) + ", format 2\na\n");
    write(dir / "foreign", "not a history\n[refill]\na.mp3\n");
    // "%u0041" has to come back as these six characters, not as the letter A.
    write(dir / "characters", characters({u"a.mp3", u"", u"#b", u"[refill]", lone, u"%u0041"}));
    write(dir / "empty", "");
}

void folderSeeds(const fs::path& dir) {
    FolderRecords records;
    records.folders = {u"Artist - Album", u"Rock", u"Rock\\#1 [live] 100%", u"\u30ED\u30C3\u30AF"};
    records.files = {{u"Artist - Album\\01 Intro.mp3", 4096, 1766650000123456789},
                     {u"Rock\\#1 [live] 100%\\a b.mp3", 0, -5},
                     {u"\u30ED\u30C3\u30AF\\line\nbreak.mp3", 7, 8}};
    const std::string own = EncodeFolderRecords(records);
    write(dir / "own", own);
    write(dir / "empty-own", EncodeFolderRecords({}));
    // The lines added below go in front of the end line, so the file stays complete and only the
    // added line can be the reason for refusing it.
    const size_t end = own.find("# end");
    write(dir / "cut", own.substr(0, end));
    write(dir / "leading-out",
          own.substr(0, end) + "folder ..\\x\nfile 1 2 ..\\x\\y.mp3\n" + own.substr(end));
    write(dir / "file-outside-folders",
          own.substr(0, end) + "file 1 2 top.mp3\n" + own.substr(end));
    // Twenty nines exceed the largest 64-bit integer, signed or unsigned, and "-0" puts a sign
    // before a zero.
    write(dir / "numbers",
          own.substr(0, end) + "file -0 99999999999999999999 Rock\\x\n" + own.substr(end));
    write(dir / "foreign", "folder Rock\n# end\n");
    write(dir / "empty", "");
}

void optionsSeeds(const fs::path& dir) {
    const std::string record = "[profile]\nname=A\ndestination=E:\\\nfresh-refills=9\nplaylist=1\n"
                               "playlist-name=新しい曲.m3u8\nauto-refill=1\n";
    write(dir / "three-records",
          "# note\nask-before-run=1\n" + record +
              "[profile]\nname=音楽\ndestination=F:\\Music\nfresh-refills=0\n[profile]\n");
    write(dir / "by-name", record + "[profile]\nname=B\ndestination=G:\\\nplaylist=1\n");
    // Each record carries its own kind of damage, from a number or name that is not accepted to an
    // unknown key and a line without "=".
    write(dir / "damaged-values",
          "ask-before-run=2\n[profile]\nfresh-refills=21\n"
          "[profile]\nplaylist-name=..\\up\n[profile]\nwhat=1\nno equals\n");
    // The literal is split because a hex escape takes every hex digit after it: "\xBFa" would be
    // read as one escape.
    write(dir / "bom-crlf", "\xEF\xBB\xBF"
                            "ask-before-run=1\r\n[profile]\r\nfresh-refills=3\r\n");
    // The length is given because the zero byte would otherwise end the text after two bytes: 3
    // bytes, "binary=" with 7, then 01 and "\n" make 12. The split keeps the "b" out of the hex
    // escape.
    write(dir / "binary", std::string("\xFF\xFE\x00"
                                      "binary=\x01\n",
                                      12));
    write(dir / "empty", "");
}

void lettersSeeds(const fs::path& dir) {
    // The file receives a backslash and the digits 040, the octal escape of a blank (32), which
    // keeps the mount path a single field. The F line adds surrounding blanks and a zero time.
    write(dir / "volumes", "# letters\nD 1700000000 uuid 7F3A-FD53\n"
                           "E 1700000100 mount //server/share /mnt/with\\040blank\n"
                           "  F 0 optical sr0  \n\n");
    write(dir / "letter-twice", "D 1 uuid a\nD 2 uuid b\n");
    write(dir / "identity-twice", "D 1 uuid a\nE 2 uuid a\n");
    write(dir / "out-of-range", "C 1 uuid a\nZ -5 uuid b\n");
    write(dir / "malformed", "D\nE x uuid a\r\n");
    write(dir / "empty", "");
}

} // namespace

// The subfolder names must equal the target names in ReplayTest.cpp, which looks for its seeds
// under corpus/<name>. Files already in the corpus under other names are left there, so a renamed
// seed leaves its old file behind.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
        return 2;
    }
    const fs::path corpus = argv[1];
    settingsSeeds(corpus / "settings");
    shortcutSeeds(corpus / "shortcut");
    extensionSeeds(corpus / "extensions");
    historySeeds(corpus / "history");
    folderSeeds(corpus / "folders");
    optionsSeeds(corpus / "options");
    lettersSeeds(corpus / "letters");
    return 0;
}
