// The settings file: its exact bytes, code page 932 texts, damaged files and safe saving.
#include "Drives.h"
#include "ForwardingServices.h"
#include "base/Cp932.h"
#include "base/Text.h"
#include "settings/Func.h"
#include "settings/SettingsCodec.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tl {
namespace {

using test::Drives;
using test::ReadNative;

// Gives two upper-case digits for each byte with one space between bytes, so "\x08\x00" becomes
// "08 00" and empty input stays empty. Tests compare this text instead of raw bytes, so that a
// failure prints readably.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned char because a plain char may be signed: 89 would then be
    // negative, and its upper half would index outside the digits.
    for (unsigned char b : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Reverses Hex. It steps three characters at a time, two digits and a separator, so the separator
// itself is never looked at; input spaced in any other way is read wrongly. std::stoi throws on a
// pair that does not start with a hex digit.
std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 3)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The settings of the documented example and its 62 bytes.
SetParState ExampleSettings() {
    SetParState s;
    s.Header.LibraryPath = u"D:\\Music";
    s.Header.WinLeft = 1500;
    s.Header.WinTop = 900;
    DeviceProfile p;
    p.Name = u"音楽";
    p.DriveKind = 1;
    p.DestPath = u"E:\\Music";
    p.DestSubPath = u"Music";
    p.Extensions = u".mp3;.wma";
    p.CapacityMB = 256;
    p.ReSearch = 1;
    s.Devices.push_back(p);
    // The header's count is a field apart from the list, so a test that adds a profile by
    // push_back sets the count as well to keep the two in step.
    s.Header.DeviceCount = 1;
    return s;
}

// Numbers are little-endian, and a text is a two-byte count of its encoded bytes followed by those
// bytes. The header takes 20 bytes: the library path (2 + 8), two floats (00 80 BB 44 is 1500) and
// the device count at offset 18. The record takes the other 42: name, drive kind, destination
// path, sub path, extensions, a four-byte capacity (00 01 00 00 is 256) and a two-byte ReSearch.
// The offsets patched in the damage test rest on this layout.
const std::string ExampleHex = "08 00 44 3A 5C 4D 75 73 69 63 00 80 BB 44 00 00 61 44 01 00 "
                               "04 00 89 B9 8A 79 01 00 08 00 45 3A 5C 4D 75 73 69 63 05 00 "
                               "4D 75 73 69 63 09 00 2E 6D 70 33 3B 2E 77 6D 61 00 01 00 00 "
                               "01 00";

// Encoding and decoding are each held against the fixed bytes, not against each other, so a
// mistake made alike in both directions still fails.
TEST(SettingsCodec, WorkedExampleBothWays) {
    const SetParState s = ExampleSettings();
    auto bytes = EncodeSettings(s.Header, s.Devices);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes.value().size(), 62u);
    EXPECT_EQ(Hex(bytes.value()), ExampleHex);

    const DecodedSettings d = DecodeSettings(Unhex(ExampleHex));
    EXPECT_FALSE(d.damaged);
    ASSERT_TRUE(d.headerComplete);
    EXPECT_EQ(d.header.LibraryPath, u"D:\\Music");
    EXPECT_EQ(d.header.WinLeft, 1500.0f);
    EXPECT_EQ(d.header.WinTop, 900.0f);
    EXPECT_EQ(d.header.DeviceCount, 1);
    ASSERT_EQ(d.devices.size(), 1);
    // Devices are reached by a one-based index in parentheses: the first profile is 1, and the
    // last is size().
    EXPECT_EQ(d.devices(1), s.Devices(1));
}

TEST(SettingsCodec, EmptyTextsTakeOnlyTheirCounts) {
    SetParState s;
    s.SetDeviceCount(2);
    auto bytes = EncodeSettings(s.Header, s.Devices);
    ASSERT_TRUE(bytes.ok());
    // An empty header is 2 + 4 + 4 + 2 = 12 bytes. An empty record is four text counts (8), the
    // drive kind (2), the capacity (4) and ReSearch (2), 16 in all; two of them make the file 44
    // bytes.
    EXPECT_EQ(bytes.value().size(), 12u + 2 * 16u);
}

// A text counts as representable only if it comes back from code page 932 unchanged. A best-fit
// conversion would accept the yen sign and return a backslash, which in a path is a separator, so
// such near matches have to be refused like an emoji.
TEST(Cp932, KeepsBackslashAndRefusesWhatItCannotHoldExactly) {
    struct Case {
        const char* name;
        std::u16string text;
        bool representable;
    };
    const Case cases[] = {
        {"ascii path", u"E:\\Music", true},
        {"japanese", u"音楽ファイル", true},
        {"half-width katakana", u"ｶﾅ", true},
        {"full-width minus", u"－", true},
        {"accented letter", u"café", false},
        {"emoji", u"\U0001F3B5", false},
        {"yen sign would become a backslash", u"¥", false},
        {"minus sign would become a full-width minus", u"\u2212", false},
        {"lone surrogate", std::u16string(1, char16_t(0xDC80)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = ToCp932(c.text);
        EXPECT_EQ(bytes.ok(), c.representable);
        // Only an accepted text has bytes to decode, so the refused cases end with the check
        // above.
        if (bytes.ok()) {
            auto back = FromCp932(bytes.value());
            ASSERT_TRUE(back.ok());
            EXPECT_EQ(back.value(), c.text);
        }
    }
    // The round trip alone would also pass if the backslash had some other reversible code; this
    // pins it to the single byte 5C.
    EXPECT_EQ(ToCp932(u"\\").value(), "\x5C");
}

// Cp932Form yields one question mark for each character, not for each UTF-16 unit: the emoji is
// two units but gives a single "?". FirstUnrepresentable returns the first refused character
// whole, both units of a surrogate pair included, and an empty text when nothing is refused.
TEST(Cp932, ItsFormReplacesEachCharacterItCannotHoldWithAQuestionMark) {
    struct Case {
        std::u16string text, form, first;
    };
    const Case cases[] = {
        {u"E:\\音楽", u"E:\\音楽", u""},
        {u"C:\\Users\\Zoé\\Music", u"C:\\Users\\Zo?\\Music", u"é"},
        {u"¥\U0001F3B5a", u"??a", u"¥"},
        {u"\U0001F3B5曲", u"?曲", u"\U0001F3B5"},
        {std::u16string(u"a") + char16_t(0xDC80), u"a?", std::u16string(1, char16_t(0xDC80))},
    };
    for (const Case& c : cases) {
        // The trace shows the form because the last case's text holds a lone surrogate, which has
        // no valid UTF-8.
        SCOPED_TRACE(Utf16ToUtf8(c.form));
        EXPECT_EQ(Cp932Form(c.text), c.form);
        // The form must itself be encodable, otherwise replacing the characters would not make a
        // text that can be saved.
        EXPECT_TRUE(Cp932Representable(Cp932Form(c.text)));
        EXPECT_EQ(FirstUnrepresentable(c.text), c.first);
    }
}

// The error has to carry the label of the field at fault, here the one for the allowed extensions,
// so that the user can tell which of the texts to change. The other texts of the example are left
// encodable, so no other field can be the cause.
TEST(SettingsCodec, UnrepresentableTextNamesItsField) {
    SetParState s = ExampleSettings();
    s.Devices(1).Extensions = u".mp3;.café";
    auto bytes = EncodeSettings(s.Header, s.Devices);
    ASSERT_FALSE(bytes.ok());
    EXPECT_NE(bytes.error().message.find(U16("転送を許可する拡張子")), std::u16string::npos);
}

// Each case damages the 62 good bytes in one way and states what survives. Two kinds of loss are
// told apart: data that ends early stops the reading, while a text that does not decode costs only
// its own field or record, since its count still tells where the next one starts.
TEST(SettingsCodec, DamagedDataKeepsCompleteRecordsOnly) {
    const std::string example = Unhex(ExampleHex);
    std::string twoAnnounced = example;
    twoAnnounced[18] = 2; // DeviceCount 2, but only one record follows
    std::string hugeCount = example;
    // FF 7F is 32767, the largest signed 16-bit count. Reading must end where the data ends and
    // still return the one record that is there.
    hugeCount[18] = '\xFF';
    hugeCount[19] = '\x7F';
    std::string negative = example;
    // FF FF is -1 as a signed 16-bit number, so no record is read although a good one follows.
    negative[18] = '\xFF';
    negative[19] = '\xFF';
    std::string badText = example;
    // Offset 22 is the first byte of the record's name: 20 header bytes, then the name's two-byte
    // count.
    badText[22] = '\x80'; // not a valid code page 932 lead byte
    badText[23] = '\xFF';

    std::string badLibrary = example;
    // A lead byte without a valid trail byte, refused by every code page 932 converter.
    badLibrary[2] = '\x81';
    // Offset 2 is where the path's text starts. Its count stays 8, so the floats and the record
    // after it are still found.
    badLibrary[3] = ' ';
    // The example's record three times over, the middle one with a text that does not decode.
    const std::string record = example.substr(20);
    std::string middleBad =
        example.substr(0, 18) + std::string("\x03\x00", 2) + record + record + record;
    // Skips the header (20), the first record (42), then in the second record the name's count
    // (2), the name (4), the drive kind (2) and the path's count (2), which gives offset 72.
    const size_t secondDestPath = 20 + record.size() + 2 + 4 + 2 + 2;
    middleBad[secondDestPath] = '\x81';
    middleBad[secondDestPath + 1] = ' ';
    // Dropping three bytes takes ReSearch and the last byte of the capacity from the third record.
    // A record cut short like this is not counted as unreadable; only the middle one is.
    std::string lastCut = middleBad.substr(0, middleBad.size() - 3);

    struct Case {
        const char* name;
        std::string bytes;
        bool header;
        int records;
        bool libraryLost = false;
        int unreadable = 0;
    };
    // A cut header loses the library path even where its bytes are complete: 15 bytes hold the
    // whole path and end inside the second float, yet the path comes back empty and is reported
    // lost.
    const Case cases[] = {
        {"empty file", "", false, 0, true},
        {"cut inside the header", example.substr(0, 15), false, 0, true},
        {"cut inside the record", example.substr(0, 61), true, 0},
        {"fewer records than announced", twoAnnounced, true, 1},
        {"huge count", hugeCount, true, 1},
        {"count below one", negative, true, 0},
        {"invalid text bytes", badText, true, 0, false, 1},
        {"invalid library path keeps the records", badLibrary, true, 1, true},
        {"invalid record keeps the ones after it", middleBad, true, 2, false, 1},
        {"invalid record, then a cut one", lastCut, true, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedSettings d = DecodeSettings(c.bytes);
        EXPECT_TRUE(d.damaged);
        EXPECT_EQ(d.headerComplete, c.header);
        EXPECT_EQ(d.devices.size(), c.records);
        EXPECT_EQ(d.libraryPathLost, c.libraryLost);
        EXPECT_EQ(d.recordsUnreadable, c.unreadable);
        if (c.header && !c.libraryLost) {
            EXPECT_EQ(d.header.LibraryPath, u"D:\\Music");
        }
        if (c.libraryLost) {
            EXPECT_EQ(d.header.LibraryPath, u"");
        }
        // Comparing every kept record with the example shows that none was filled in partly or
        // read from a shifted offset.
        for (int i = 1; i <= d.devices.size(); ++i)
            EXPECT_EQ(d.devices(i), ExampleSettings().Devices(1));
    }
    // Bytes after the last record are not read and are no damage.
    EXPECT_FALSE(DecodeSettings(example + "tail").damaged);
}

// Gives each test its own drive C in a temporary folder. The same file has three spellings here:
// C:\tumbleload.ini for the program, ini() for native reads and drive-C/tumbleload.ini for writes
// through temp().
class SettingsFile : public ::testing::Test {
protected:
    Drives drives{{{'C', 2}}};
    SetParState state;
    // A test that assigns ExampleSettings() to state overwrites this path and has to set it again
    // before saving or loading.
    void SetUp() override { state.IniPath = u"C:\\tumbleload.ini"; }
    std::filesystem::path ini() const { return drives.root('C') / "tumbleload.ini"; }
};

TEST_F(SettingsFile, LoadThenSaveGivesTheSameBytes) {
    const std::string example = Unhex(ExampleHex);
    drives.temp().writeFile("drive-C/tumbleload.ini", example);
    const LoadReport report = LoadSettings(state, drives.services());
    EXPECT_FALSE(report.damaged);
    ASSERT_TRUE(SaveSettings(state, drives.services()).ok());
    // The file is read natively, past the services under test, so the check does not depend on
    // their own reading.
    EXPECT_EQ(Hex(ReadNative(ini())), ExampleHex);
}

// Options set on a profile must change neither the bytes of the settings file nor the folder
// around it, so the format stays the same whether or not options are used.
TEST_F(SettingsFile, AProfilesOptionsNeverReachIt) {
    state = ExampleSettings();
    state.IniPath = u"C:\\tumbleload.ini";
    ProfileOptions& options = state.Devices(1).Options;
    options.freshRefills = 7;
    options.playlist = true;
    options.playlistName = u"曲.m3u8";
    options.autoRefill = true;
    options.extensionsAnyCase = true;
    options.volume = u"uuid 7F3A-FD53";
    ASSERT_TRUE(SaveSettings(state, drives.services()).ok());
    EXPECT_EQ(Hex(ReadNative(ini())), ExampleHex);
    // The full listing also shows that the save left no temporary or second file behind.
    EXPECT_EQ(test::EntriesOf(drives.root('C')), std::vector<std::string>{"tumbleload.ini"});

    // Loading replaces the profiles whole: what the options file gives them comes after.
    ASSERT_FALSE(LoadSettings(state, drives.services()).damaged);
    EXPECT_EQ(state.Devices(1), ExampleSettings().Devices(1));
    // The state still held the options set above when it was loaded, so finding defaults proves
    // that the old profile was not merged into the new one.
    EXPECT_EQ(state.Devices(1).Options, ProfileOptions{});

    // First-run defaults stay recognisable by their bytes, whatever options the profile holds.
    SetParState first;
    SetFirstRunDefaults(first, u"C:\\Apps");
    first.Devices(1).Options.autoRefill = true;
    const auto bytes = EncodeSettings(first.Header, first.Devices);
    ASSERT_TRUE(bytes.ok());
    EXPECT_TRUE(IsFirstRunDefaults(bytes.value()));
}

TEST_F(SettingsFile, SavingAfterADeletionLeavesNoRemains) {
    state = ExampleSettings();
    state.IniPath = u"C:\\tumbleload.ini";
    state.Devices.push_back(state.Devices(1));
    state.Header.DeviceCount = 2;
    ASSERT_TRUE(SaveSettings(state, drives.services()).ok());
    // The first save wrote 20 + 2 * 42 = 104 bytes, and this one must leave 62. Since the decoder
    // ignores bytes after the last record, loading would not reveal 42 leftover bytes; only the
    // comparison of the file does.
    state.SetDeviceCount(1);
    ASSERT_TRUE(SaveSettings(state, drives.services()).ok());
    EXPECT_EQ(Hex(ReadNative(ini())), ExampleHex);
}

// Covers a failure before anything is written, by a text that cannot be encoded, and one from the
// target folder. In the first case the old file must keep every byte.
TEST_F(SettingsFile, FailedSaveLeavesTheOldFileWhole) {
    const std::string example = Unhex(ExampleHex);
    drives.temp().writeFile("drive-C/tumbleload.ini", example);
    state = ExampleSettings();
    state.IniPath = u"C:\\tumbleload.ini";
    state.Devices(1).Name = u"Café";
    const Status s = SaveSettings(state, drives.services());
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(ReadNative(ini()), example);

    state.IniPath = u"C:\\missing\\tumbleload.ini";
    // The name is made encodable again so that the absent folder is the only reason left for the
    // save to fail.
    state.Devices(1).Name = u"ok";
    EXPECT_FALSE(SaveSettings(state, drives.services()).ok());
}

TEST_F(SettingsFile, DamagedFileIsKeptBesideAndGetsADefaultProfile) {
    test::AppFolderServices services(drives.services(), u"C:\\Apps");
    // Thirty bytes hold the whole header and the record up to the count of its destination path.
    // One record is therefore announced and none kept, which is what calls for the default
    // profile.
    const std::string damaged = Unhex(ExampleHex).substr(0, 30);
    drives.temp().writeFile("drive-C/tumbleload.ini", damaged);
    const LoadReport report = LoadSettings(state, services);
    EXPECT_TRUE(report.damaged);
    EXPECT_EQ(report.recordsKept, 0);
    EXPECT_EQ(report.recordsAnnounced, 1);
    EXPECT_TRUE(report.defaultProfileAdded);
    EXPECT_EQ(report.damagedCopy, u"C:\\tumbleload.ini.damaged");
    EXPECT_EQ(ReadNative(drives.root('C') / "tumbleload.ini.damaged"), damaged);
    // Loading copies the damaged file aside but leaves the original as it was.
    EXPECT_EQ(ReadNative(ini()), damaged);
    EXPECT_EQ(state.Header.LibraryPath, u"D:\\Music");
    ASSERT_EQ(state.Header.DeviceCount, 1);
    EXPECT_EQ(state.Devices(1), DefaultProfile(u"C:\\Apps"));
}

// The steps share one drive, so their order matters: each starts with the copies left by those
// before it. A new copy is made only when the content differs from the newest one, under the next
// free number.
TEST_F(SettingsFile, ADamagedFileLoadedAgainAndAgainIsKeptOnceForEachContent) {
    const std::string example = Unhex(ExampleHex);
    const std::string first = example.substr(0, 30), second = example.substr(0, 40);
    const auto copies = [&] {
        std::vector<std::string> names;
        for (const std::string& name : test::EntriesOf(drives.root('C')))
            if (name != "tumbleload.ini")
                names.push_back(name + "=" + ReadNative(drives.root('C') / name));
        // Sorting makes the listing comparable. "-" comes before "=" in ASCII, so the expected
        // lists name damaged-2 ahead of the plain damaged.
        std::sort(names.begin(), names.end());
        return names;
    };
    struct Step {
        const std::string* content;
        const char16_t* copy;
        std::vector<std::string> copies;
    };
    const std::vector<Step> steps = {
        {&first, u"C:\\tumbleload.ini.damaged", {"tumbleload.ini.damaged=" + first}},
        {&first, u"C:\\tumbleload.ini.damaged", {"tumbleload.ini.damaged=" + first}},
        {&second,
         u"C:\\tumbleload.ini.damaged-2",
         {"tumbleload.ini.damaged-2=" + second, "tumbleload.ini.damaged=" + first}},
        {&second,
         u"C:\\tumbleload.ini.damaged-2",
         {"tumbleload.ini.damaged-2=" + second, "tumbleload.ini.damaged=" + first}},
        // Back to an older content: the newest copy holds other bytes, so it is kept anew.
        {&first,
         u"C:\\tumbleload.ini.damaged-3",
         {"tumbleload.ini.damaged-2=" + second, "tumbleload.ini.damaged-3=" + first,
          "tumbleload.ini.damaged=" + first}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        drives.temp().writeFile("drive-C/tumbleload.ini", *steps[i].content);
        // A fresh state for each step means that a repeated content can be recognised only from
        // the copies on the drive, as after a restart.
        SetParState loaded;
        loaded.IniPath = state.IniPath;
        const LoadReport report = LoadSettings(loaded, drives.services());
        EXPECT_TRUE(report.damaged);
        EXPECT_FALSE(report.copyError);
        EXPECT_EQ(report.damagedCopy, steps[i].copy);
        EXPECT_EQ(copies(), steps[i].copies);
        EXPECT_EQ(ReadNative(ini()), *steps[i].content);
    }
}

TEST_F(SettingsFile, FileExistsCountsOnlyVisiblePlainFiles) {
    drives.temp().makeFolder("drive-C/folder.ini");
    drives.temp().writeFile("drive-C/.hidden.ini", "x");
    // An empty file still counts as existing; its size plays no part.
    drives.temp().writeFile("drive-C/plain.ini", "");
    EXPECT_TRUE(FileExists(drives.services(), u"C:\\plain.ini"));
    EXPECT_FALSE(FileExists(drives.services(), u"C:\\folder.ini"));
    EXPECT_FALSE(FileExists(drives.services(), u"C:\\.hidden.ini"));
    EXPECT_FALSE(FileExists(drives.services(), u"C:\\absent.ini"));
}

} // namespace
} // namespace tl
