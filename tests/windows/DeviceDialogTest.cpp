// The device settings dialog: its load, the checks of OK in their order, and what OK stores.
#include "WindowTest.h"
#include "base/Text.h"
#include "engine/CapacityBytes.h"
#include "settings/SettingsCodec.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStorageInfo>

namespace tl::test {
namespace {

// Works the device settings dialog through its named controls and checks what OK leaves behind in
// three places: the profile in memory, the settings file and the options file. The fixture opens
// the dialog on a known profile; a test then types, queues answers for the prompts it expects and
// clicks. The prompts shown are collected in prompt.asked, so that a test can compare their text
// and order. A table of cases covers the checks of OK, and single tests cover capacities, options,
// the volume, cancelling and a failed save. Tests that need the dialog again reopen it from the
// settings window.
const char* const kEnterName = "設定の名前を入力してください。";
const char* const kConnect = "デバイスを接続してください。";
const char* const kInsert = "ディスク、もしくはメモリーカードを挿入してください。";
const char* const kCapacity = "転送する容量には 0 から 2147483647 までの数値を入力してください。";

// The dialog opened from the settings window on the first of two profiles.
class DeviceDialog : public WindowTest {
protected:
    void SetUp() override {
        drives.temp().makeFolder("drive-E/Music");
        drives.temp().writeFile("drive-E/notes.txt", "x");
        DeviceProfile first = Profile("Player", "E:\\Music");
        // These values differ from what a new profile shows (.mp3, 128 and a checked box), so a
        // dialog that failed to load the profile would be noticed.
        first.Extensions = u".mp3;.wma";
        first.CapacityMB = 512;
        first.ReSearch = 0;
        StartWith({first, Profile("Card", "C:\\Tumbleload", 2)});
        Click("MainF", "Label5");
        // Rows count from 0 but profiles from 1: row 0 is state.Devices(1).
        SelectRow(0);
        Click("MainOptionF", "Command1");
    }
};

TEST_F(DeviceDialog, LoadsTheSelectedProfile) {
    QWidget* w = Window("OptionF");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "デバイスの設定");
    EXPECT_EQ(w->size(), QSize(418, 255));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_EQ(Text("OptionF", "NameT"), "Player");
    EXPECT_EQ(Text("OptionF", "ToT"), "E:\\Music");
    EXPECT_EQ(Text("OptionF", "EFilterT"), ".mp3;.wma");
    EXPECT_EQ(Text("OptionF", "MaxVT"), "512");
    EXPECT_FALSE(Control<QCheckBox>("OptionF", "ESeekC")->isChecked());
    EXPECT_TRUE(Control<QPushButton>("OptionF", "Command4")->isEnabled());
    EXPECT_EQ(Text("OptionF", "Label5"), "MB");
}

// Built on WindowTest itself, because DeviceDialog would already have the dialog open on an
// existing profile.
TEST_F(WindowTest, AppendedProfileShowsTheDefaults) {
    StartWith({Profile("Player", "E:\\Music")});
    Click("MainF", "Label5");
    Click("MainOptionF", "Command3");
    EXPECT_EQ(Text("OptionF", "NameT"), "");
    EXPECT_EQ(Text("OptionF", "ToT"), "C:\\Tumbleload");
    EXPECT_EQ(Text("OptionF", "EFilterT"), ".mp3");
    EXPECT_EQ(Text("OptionF", "MaxVT"), "128");
    EXPECT_TRUE(Control<QCheckBox>("OptionF", "ESeekC")->isChecked());
}

// One row of the table: the texts to type, the answers to queue, the messages expected in their
// order, and whether OK stores the profile. The last three fields are compared only when `stored`
// is true; their defaults suit a plain destination on drive E with 128 typed.
struct OkCase {
    const char* name;
    const char* nameText;
    const char* dest;
    const char* capacity;
    std::deque<PromptAnswer> answers;
    QStringList messages;
    bool stored;
    const char* subPath = "";
    int16_t kind = 1;
    int32_t storedCapacity = 128;
};

void PrintTo(const OkCase& c, std::ostream* out) {
    *out << c.name;
}

class DeviceOk : public DeviceDialog, public ::testing::WithParamInterface<OkCase> {};

TEST_P(DeviceOk, ChecksThenStores) {
    const OkCase& c = GetParam();
    // A copy, not a reference, as it is compared with the state after the click.
    const DeviceProfile before = state.Devices(1);
    SetText("OptionF", "NameT", QString::fromUtf8(c.nameText));
    SetText("OptionF", "ToT", QString::fromUtf8(c.dest));
    SetText("OptionF", "MaxVT", QString::fromUtf8(c.capacity));
    // SetUp stored ReSearch as 0, so the 1 expected below can only come from this box.
    Control<QCheckBox>("OptionF", "ESeekC")->setChecked(true);
    prompt.answers = c.answers;
    Click("OptionF", "Command3");

    // Whether 32 GB are more than the whole test drive depends on the machine's volume (a small
    // tmpfs is); that remark has its own test.
    prompt.asked.removeIf([](const QString& m) { return m.startsWith(u"転送する容量（"); });
    EXPECT_EQ(prompt.asked, c.messages);
    // An answer left over would mean that an expected question was not asked.
    EXPECT_TRUE(prompt.answers.empty());
    // A refusal leaves the dialog open with the typing in place, and neither the profile in memory
    // nor the one in the file has changed.
    if (!c.stored) {
        EXPECT_NE(Window("OptionF"), nullptr);
        EXPECT_EQ(Text("OptionF", "ToT"), QString::fromUtf8(c.dest)); // as typed
        EXPECT_EQ(state.Devices(1), before);
        EXPECT_EQ(SavedSettings().Devices(1), before);
        return;
    }
    EXPECT_EQ(Window("OptionF"), nullptr);
    const DeviceProfile& p = state.Devices(1);
    EXPECT_EQ(QString::fromStdU16String(p.Name), QString::fromUtf8(c.nameText));
    EXPECT_EQ(QString::fromStdU16String(p.DestPath), QString::fromUtf8(c.dest));
    EXPECT_EQ(QString::fromStdU16String(p.DestSubPath), QString::fromUtf8(c.subPath));
    EXPECT_EQ(p.DriveKind, c.kind);
    EXPECT_EQ(p.CapacityMB, c.storedCapacity);
    EXPECT_EQ(p.ReSearch, 1);
    // The extensions were not typed over, so they must come through OK as they were loaded.
    EXPECT_EQ(p.Extensions, u".mp3;.wma");
    EXPECT_EQ(SavedSettings().Devices(1), p);
}

const std::deque<PromptAnswer> kYes = {PromptAnswer::Yes};
const std::deque<PromptAnswer> kNo = {PromptAnswer::No};

INSTANTIATE_TEST_SUITE_P(
    Windows, DeviceOk,
    ::testing::Values(
        OkCase{"EmptyName", "", "Q:\\Music", "x", {}, {kEnterName}, false},
        OkCase{"BlankNameIsText", " ", "E:\\Music", "128", {}, {}, true, "Music"},
        OkCase{"EmptyDestination", "P", "", "128", {}, {kConnect}, false},
        OkCase{"NoDriveBehindTheLetter", "P", "Q:\\Music", "128", {}, {kConnect}, false},
        OkCase{"NetworkPathWithoutLetter", "P", "\\\\server\\share", "128", {}, {kConnect}, false},
        OkCase{"DriveWithoutMedia", "P", "J:\\Music", "128", {}, {kInsert}, false},
        OkCase{"MissingFolderNotCreated",
               "P",
               "E:\\New\\Songs",
               "128",
               kNo,
               {"E:\\New\\Songs\r\nフォルダがありません。作成してよろしいですか？"},
               false},
        OkCase{"MissingFolderCreated",
               "P",
               "E:\\A\\ab\\Songs",
               "128",
               kYes,
               {"E:\\A\\ab\\Songs\r\nフォルダがありません。作成してよろしいですか？"},
               true,
               "A\\ab\\Songs"},
        OkCase{
            "PlainFilePassesTheFolderTest", "P", "E:\\notes.txt", "128", {}, {}, true, "notes.txt"},
        OkCase{"DriveRootHasNoSubPath", "P", "E:\\", "128", {}, {}, true, ""},
        OkCase{
            "KindComesFromTheDrive", "P", "C:\\Tumbleload", "128", {}, {}, true, "Tumbleload", 2},
        OkCase{"LargestCapacity", "P", "E:\\Music", "32767", {}, {}, true, "Music", 1, 32767},
        OkCase{
            "CapacityRoundedHalfToEven", "P", "E:\\Music", " 12.5 ", {}, {}, true, "Music", 1, 12},
        OkCase{"CapacityAboveTheOld16BitRange",
               "P",
               "E:\\Music",
               "32768",
               {},
               {},
               true,
               "Music",
               1,
               32768},
        OkCase{"CapacityOutOfRange", "P", "E:\\Music", "2147483648", {}, {kCapacity}, false},
        OkCase{"CapacityNegative", "P", "E:\\Music", "-1", {}, {kCapacity}, false},
        OkCase{"CapacityFullWidth", "P", "E:\\Music", "２５６", {}, {}, true, "Music", 1, 256},
        OkCase{"CapacityEmpty", "P", "E:\\Music", "", {}, {kCapacity}, false},
        OkCase{"CapacityNotANumber", "P", "E:\\Music", "lots", {}, {kCapacity}, false},
        // Refused before the drive is asked: a missing folder is not even offered.
        OkCase{"CapacityBeforeDrive", "P", "E:\\Missing", "x", {}, {kCapacity}, false},
        OkCase{"NameNotStorable",
               "한국",
               "E:\\Music",
               "128",
               {},
               {"「設定の名前」の文字 한 (U+D55C) は、設定ファイルに保存できません。"},
               false},
        OkCase{"JapaneseIsStorable", "曲♪", "E:\\Music", "128", {}, {}, true, "Music"}),
    [](const auto& info) { return std::string(info.param.name); });

// Capacities of 2 TB cards and up to the field's end are stored in the same four bytes that the
// settings file has always had, and read back as typed; one larger than the whole device is
// said, and stored all the same.
TEST_F(DeviceDialog, TheStoredFieldsWholeRangeIsSavedAndReadBackByteForByte) {
    // The size is that of the real volume below the test's drive E, so it differs between
    // machines.
    const int64_t total = QStorageInfo(QString::fromStdString(Native('E').string())).bytesTotal();
    ASSERT_GT(total, 0) << "the size of the test drive's volume is not known";
    // 2000000 is 0x001E8480, stored lowest byte first as 80 84 1E 00; 2147483647 is 0x7FFFFFFF,
    // stored as FF FF FF 7F.
    const struct {
        const char* typed;
        int32_t stored;
        const char* littleEndian;
    } cases[] = {{"2000000", 2000000, "\x80\x84\x1e\x00"},
                 {"2147483647", 2147483647, "\xff\xff\xff\x7f"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Messages pile up over the rounds; without this the second round could count the remark
        // of the first.
        prompt.asked.clear();
        SetText("OptionF", "MaxVT", QString::fromLatin1(c.typed));
        Click("OptionF", "Command3");
        EXPECT_EQ(Window("OptionF"), nullptr);
        // Whether the remark appears depends on the machine's volume, so the test works out which
        // of the two outcomes to expect.
        if (CapacityBytes(c.stored) > total) {
            ASSERT_EQ(prompt.asked.size(), 1);
            EXPECT_TRUE(prompt.asked[0].startsWith(
                QStringLiteral("転送する容量（%1 MB）が、デバイス全体の容量（").arg(c.typed)))
                << prompt.asked[0].toStdString();
        } else {
            EXPECT_EQ(prompt.asked, QStringList());
        }

        const std::string bytes = ReadNative(Native('C', "Tumbleload/tumbleload.ini"));
        // The length of 4 is given because the first pattern ends in a zero byte, at which a plain
        // C string would stop.
        EXPECT_NE(bytes.find(std::string(c.littleEndian, 4)), std::string::npos);
        const SetParState saved = SavedSettings();
        EXPECT_EQ(saved.Devices(1).CapacityMB, c.stored);
        EXPECT_EQ(saved.Devices(2).CapacityMB, 128);
        // Encoding what was just decoded must give the same file again, which shows that the
        // larger number has not shifted or damaged the fields around it.
        const Result<std::string> again = EncodeSettings(saved.Header, saved.Devices);
        ASSERT_TRUE(again);
        EXPECT_EQ(again.value(), bytes);

        // Reopening shows the stored number as typed, and also gives the next round the open
        // dialog it types into.
        SelectRow(0);
        Click("MainOptionF", "Command1");
        EXPECT_EQ(Text("OptionF", "MaxVT"), c.typed);
    }
    // No volume is 2,147,483,647 MB (2 PB) large.
    EXPECT_GT(CapacityBytes(2147483647), total);
}

TEST_F(DeviceDialog, ACapacityWithinTheDeviceIsNotRemarked) {
    SetText("OptionF", "MaxVT", "1");
    Click("OptionF", "Command3");
    EXPECT_EQ(prompt.asked, QStringList());
    EXPECT_EQ(SavedSettings().Devices(1).CapacityMB, 1);
}

// The option to match extensions in any case is off at first, goes into the options file beside
// the settings file, never into the settings file, and comes back with the dialog.
TEST_F(DeviceDialog, TheCaseOfExtensionsOptionIsKeptInTheOptionsFile) {
    auto* anyCase = Control<QCheckBox>("OptionF", "ExtCaseC");
    EXPECT_FALSE(anyCase->isChecked());
    // Taken before OK, to show below that storing the option leaves the settings file the same
    // byte for byte.
    const std::string ini = ReadNative(Native('C', "Tumbleload/tumbleload.ini"));
    anyCase->setChecked(true);
    Click("OptionF", "Command3");
    EXPECT_EQ(prompt.asked, QStringList());
    EXPECT_TRUE(state.Devices(1).Options.extensionsAnyCase);
    EXPECT_FALSE(state.Devices(2).Options.extensionsAnyCase);
    EXPECT_EQ(ReadNative(Native('C', "Tumbleload/tumbleload.ini")), ini);
    const std::string options = ReadNative(Native('C', "Tumbleload/tumbleload-options.txt"));
    EXPECT_NE(options.find("name=Player\ndestination=E:\\Music\n"), std::string::npos) << options;
    // Equal first and last positions mean that the line does not occur twice. They are also equal
    // when it is absent, but then both are npos, the largest value, and the next check fails. That
    // check also places the line before the second profile's name, so it belongs to Player.
    EXPECT_EQ(options.find("extensions-any-case=1\n"), options.rfind("extensions-any-case=1\n"));
    EXPECT_LT(options.find("extensions-any-case=1\n"), options.find("name=Card")) << options;

    SelectRow(0);
    Click("MainOptionF", "Command1");
    EXPECT_TRUE(Control<QCheckBox>("OptionF", "ExtCaseC")->isChecked());
    Control<QCheckBox>("OptionF", "ExtCaseC")->setChecked(false);
    Click("OptionF", "Command3");
    EXPECT_FALSE(state.Devices(1).Options.extensionsAnyCase);
    // Switched off, the option is left out of the file altogether, not written as 0.
    EXPECT_EQ(
        ReadNative(Native('C', "Tumbleload/tumbleload-options.txt")).find("extensions-any-case"),
        std::string::npos);
}

TEST_F(DeviceDialog, ExtensionsThatCannotBeStoredAreRefused) {
    SetText("OptionF", "EFilterT", ".mp3;.한");
    Click("OptionF", "Command3");
    EXPECT_EQ(prompt.asked,
              QStringList{
                  "「転送を許可する拡張子」の文字 한 (U+D55C) は、設定ファイルに保存できません。"});
    // The refusal comes before anything is stored, so the old extensions are still there.
    EXPECT_EQ(state.Devices(1).Extensions, u".mp3;.wma");
}

TEST_F(DeviceDialog, CreatedFolderExistsAfterYes) {
    SetText("OptionF", "ToT", "E:\\A\\ab\\Songs");
    prompt.answers = kYes;
    Click("OptionF", "Command3");
    // The table compares the question and the stored path; this looks for the folder on the disk,
    // with its missing parents.
    EXPECT_TRUE(std::filesystem::is_directory(Native('E', "A/ab/Songs")));
}

TEST_F(DeviceDialog, ANewDestinationIsTheVolumeThatHoldsItNow) {
    // A made-up identity, so that it shows whether OK replaced it. Changing just the capacity must
    // keep it; changing the destination must put the identity of the volume now in drive E in its
    // place.
    flow.OptionsOf(1).volume = u"an earlier card";
    SetText("OptionF", "MaxVT", "256");
    Click("OptionF", "Command3");
    EXPECT_EQ(flow.OptionsOf(1).volume, u"an earlier card");

    SelectRow(0);
    Click("MainOptionF", "Command1");
    // Made beforehand, or OK would ask whether to create the folder, and no answer is queued for
    // that.
    drives.temp().makeFolder("drive-E/Songs");
    SetText("OptionF", "ToT", "E:\\Songs");
    Click("OptionF", "Command3");
    EXPECT_EQ(state.Devices(1).DestPath, u"E:\\Songs");
    EXPECT_EQ(flow.OptionsOf(1).volume, services.VolumeIdentity(u'E').value());
    // The comparison above would also hold for two empty identities, so this rules them out.
    EXPECT_NE(flow.OptionsOf(1).volume, u"");
    EXPECT_NE(ReadNative(Native('C', "Tumbleload/tumbleload-options.txt"))
                  .find("volume=" + Utf16ToUtf8(flow.OptionsOf(1).volume) + "\n"),
              std::string::npos);
}

TEST_F(DeviceDialog, CancelDiscardsTheTyping) {
    SetText("OptionF", "NameT", "Changed");
    Click("OptionF", "Command4");
    EXPECT_EQ(state.Devices(1).Name, u"Player");
    EXPECT_EQ(Text("MainOptionF", "DeviceL0"), "Player");
}

TEST_F(DeviceDialog, SaveFailureIsReportedAndTheProfileKept) {
    // Set after SetUp, so that just the save made by OK fails.
    services.failWrites = true;
    SetText("OptionF", "NameT", "Renamed");
    Click("OptionF", "Command3");
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].startsWith("設定ファイルを保存できませんでした。"));
    // The new name stays in memory although it could not be written, and the dialog has closed.
    // That sets a failed save apart from refused input, which keeps the dialog open and the old
    // profile.
    EXPECT_EQ(state.Devices(1).Name, u"Renamed");
    EXPECT_EQ(OpenWindows(), QStringList({"MainF", "MainOptionF"}));
}

TEST_F(DeviceDialog, ShellButtonStartsTheExplorerAndStaysOpen) {
    Click("OptionF", "Command1");
    // The start is counted by the test's services, and the dialog must still be open afterwards.
    EXPECT_EQ(services.explorerStarts, 1);
    EXPECT_NE(Window("OptionF"), nullptr);
}

} // namespace
} // namespace tl::test
