// The hand-over between the four windows, the edit modes and the end of the program, as one
// table of transitions.
#include "WindowTest.h"
#include "settings/SettingsCodec.h"

#include <QPushButton>

namespace tl::test {
namespace {

using Step = std::function<void()>;

// The click happens when the step is called, not here, so steps can be built before a window
// exists. The lambda copies the pointers and not the characters, so pass string literals or other
// strings that outlive the step.
Step ClickOn(const char* window, const char* control) {
    return [=] { Click(window, control); };
}
Step CloseBoxOf(const char* window) {
    return [=] { CloseBox(window); };
}
Step Row(int row) {
    return [=] { SelectRow(row); };
}
Step Type(const char* window, const char* box, const char* text) {
    return [=] { SetText(window, box, QString::fromUtf8(text)); };
}

// KilledFirstRun differs from FirstRun in what it finds on disk: the defaults of an earlier first
// run that was never confirmed. The table expects the same windows and modes from both.
enum class Start { FirstRun, KilledFirstRun, OneProfile, TwoProfiles };

// The fields up to `deviceCount` are given in each row; the rest default to no messages, no
// answers and a program still running. Rows are filled by position, so a row that sets `ended`
// must also write out the two empty lists before it.
struct FlowCase {
    const char* name;
    Start start;
    std::vector<Step> steps;
    // Compared as an ordered list. The rows name the windows alphabetically and not in the order
    // they opened: LibSetF stands before MainF although it is opened later.
    QStringList open;
    // In the rows, 0 lasts until the device dialog's OK ends the first run, 2 holds while an added
    // profile is being edited, and 1 is expected otherwise.
    int editMode;
    // Counts from 1, with 0 for no selection, while Row counts from 0: Row(1) leads to 2.
    // Cancelling an added profile leaves it at 2 although only one profile remains.
    int selectedIndex;
    int deviceCount;
    QStringList messages = {};
    std::deque<PromptAnswer> answers = {};
    bool ended = false;
};

// Shorthands for the steps that lead into a window.
const Step kOpenSettings = ClickOn("MainF", "Label5");
const Step kLibraryOk = ClickOn("LibSetF", "Command1");
const Step kDeviceOk = ClickOn("OptionF", "Command3");

// The shared steps are copied into the rows during static initialization, so they must be defined
// above this table in the same file. For example, AddOpensDeviceDialogOnAppendedProfile starts
// with one profile and mode 1; Command3 appends a second, so mode, index and count all become 2.
// CancelAfterAddDropsTheProfile goes on from there and expects mode 1 and count 1 again.
const FlowCase kCases[] = {
    {"StartWithSettingsShowsMain", Start::OneProfile, {}, {"MainF"}, 1, 0, 1},
    {"FirstStartShowsOnlyLibraryDialog", Start::FirstRun, {}, {"LibSetF"}, 0, 1, 1},
    {"FirstRunLibraryOkShowsDeviceDialog", Start::FirstRun, {kLibraryOk}, {"OptionF"}, 0, 1, 1},
    {"FirstRunLibraryCloseBoxActsAsOk",
     Start::FirstRun,
     {CloseBoxOf("LibSetF")},
     {"OptionF"},
     0,
     1,
     1},
    {"FirstRunLibraryOkRefusesMissingFolder",
     Start::FirstRun,
     {Type("LibSetF", "FromFT", "C:\\Nowhere"), kLibraryOk},
     {"LibSetF"},
     0,
     1,
     1,
     {"無効なフォルダです。"}},
    {"FirstRunLibraryCloseBoxRefusesMissingFolder",
     Start::FirstRun,
     {Type("LibSetF", "FromFT", "C:\\Nowhere"), CloseBoxOf("LibSetF")},
     {"LibSetF"},
     0,
     1,
     1,
     {"無効なフォルダです。"}},
    {"FirstRunDeviceCloseBoxIsRefused",
     Start::FirstRun,
     {kLibraryOk, CloseBoxOf("OptionF")},
     {"OptionF"},
     0,
     1,
     1,
     {"OKから閉じてください"}},
    {"FirstRunDeviceOkShowsSettingsWithoutMain",
     Start::FirstRun,
     {kLibraryOk, Type("OptionF", "NameT", "Player"), kDeviceOk},
     {"MainOptionF"},
     1,
     1,
     1},
    {"FirstRunSettingsCloseShowsMainAtLast",
     Start::FirstRun,
     {kLibraryOk, Type("OptionF", "NameT", "Player"), kDeviceOk, CloseBoxOf("MainOptionF")},
     {"MainF"},
     1,
     1,
     1},
    {"KilledFirstRunStartsAgainAtTheLibraryDialog",
     Start::KilledFirstRun,
     {},
     {"LibSetF"},
     0,
     1,
     1},
    {"KilledFirstRunLibraryOkShowsDeviceDialog",
     Start::KilledFirstRun,
     {kLibraryOk},
     {"OptionF"},
     0,
     1,
     1},
    {"KilledFirstRunDeviceCloseBoxIsRefused",
     Start::KilledFirstRun,
     {kLibraryOk, CloseBoxOf("OptionF")},
     {"OptionF"},
     0,
     1,
     1,
     {"OKから閉じてください"}},
    {"KilledFirstRunDeviceOkShowsSettingsWithoutMain",
     Start::KilledFirstRun,
     {kLibraryOk, Type("OptionF", "NameT", "Player"), kDeviceOk},
     {"MainOptionF"},
     1,
     1,
     1},
    {"SettingsHotspotShowsSettings",
     Start::OneProfile,
     {kOpenSettings},
     {"MainF", "MainOptionF"},
     1,
     0,
     1},
    {"SecondHotspotClickBringsUpTheOpenSettings",
     Start::OneProfile,
     {kOpenSettings, kOpenSettings},
     {"MainF", "MainOptionF"},
     1,
     0,
     1},
    {"ChangeOpensDeviceDialogOnTheSelectedRow",
     Start::TwoProfiles,
     {kOpenSettings, Row(1), ClickOn("MainOptionF", "Command1")},
     {"MainF", "OptionF"},
     1,
     2,
     2},
    {"ChangeWithoutRowAsksForOne",
     Start::TwoProfiles,
     {kOpenSettings, ClickOn("MainOptionF", "Command1")},
     {"MainF", "MainOptionF"},
     1,
     0,
     2,
     {"項目を選択してください"}},
    {"AddOpensDeviceDialogOnAppendedProfile",
     Start::OneProfile,
     {kOpenSettings, ClickOn("MainOptionF", "Command3")},
     {"MainF", "OptionF"},
     2,
     2,
     2},
    {"BackClosesSettings",
     Start::OneProfile,
     {kOpenSettings, ClickOn("MainOptionF", "Command4")},
     {"MainF"},
     1,
     0,
     1},
    {"LibraryButtonClosesSettingsAndOpensLibrary",
     Start::OneProfile,
     {kOpenSettings, ClickOn("MainOptionF", "Command5")},
     {"LibSetF", "MainF"},
     1,
     0,
     1},
    {"LibraryOkOutsideFirstRunShowsSettings",
     Start::OneProfile,
     {kOpenSettings, ClickOn("MainOptionF", "Command5"), kLibraryOk},
     {"MainF", "MainOptionF"},
     1,
     0,
     1},
    {"DeviceOkShowsSettings",
     Start::TwoProfiles,
     {kOpenSettings, Row(0), ClickOn("MainOptionF", "Command1"), kDeviceOk},
     {"MainF", "MainOptionF"},
     1,
     1,
     2},
    {"DeviceOkWithFailingCheckStays",
     Start::TwoProfiles,
     {kOpenSettings, Row(0), ClickOn("MainOptionF", "Command1"), Type("OptionF", "NameT", ""),
      kDeviceOk},
     {"MainF", "OptionF"},
     1,
     1,
     2,
     {"設定の名前を入力してください。"}},
    {"CancelAfterAddDropsTheProfile",
     Start::OneProfile,
     {kOpenSettings, ClickOn("MainOptionF", "Command3"), ClickOn("OptionF", "Command4")},
     {"MainF", "MainOptionF"},
     1,
     2,
     1},
    {"CloseBoxAfterAddDropsTheProfile",
     Start::OneProfile,
     {kOpenSettings, ClickOn("MainOptionF", "Command3"), CloseBoxOf("OptionF")},
     {"MainF", "MainOptionF"},
     1,
     2,
     1},
    {"CancelAfterChangeKeepsEveryProfile",
     Start::TwoProfiles,
     {kOpenSettings, Row(1), ClickOn("MainOptionF", "Command1"), ClickOn("OptionF", "Command4")},
     {"MainF", "MainOptionF"},
     1,
     2,
     2},
    {"OkAfterAddKeepsTheProfile",
     Start::OneProfile,
     {kOpenSettings, ClickOn("MainOptionF", "Command3"), Type("OptionF", "NameT", "Card"),
      kDeviceOk},
     {"MainF", "MainOptionF"},
     1,
     2,
     2},
    {"ClosingMainAloneEndsTheProgram",
     Start::OneProfile,
     {CloseBoxOf("MainF")},
     {},
     1,
     0,
     1,
     {},
     {},
     true},
    {"ClosingMainWithSettingsOpenKeepsRunning",
     Start::OneProfile,
     {kOpenSettings, CloseBoxOf("MainF")},
     {"MainOptionF"},
     1,
     0,
     1},
    {"SettingsClosedAfterMainShowsMainAgain",
     Start::OneProfile,
     {kOpenSettings, CloseBoxOf("MainF"), CloseBoxOf("MainOptionF")},
     {"MainF"},
     1,
     0,
     1},
};

void PrintTo(const FlowCase& c, std::ostream* out) {
    *out << c.name;
}

// GoogleTest builds a new fixture for each row, so no row depends on what another one left behind.
class Flow : public WindowTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(Flow, Transition) {
    const FlowCase& c = GetParam();
    switch (c.start) {
    case Start::FirstRun:
        StartFirstRun();
        break;
    case Start::KilledFirstRun:
        StartAfterKilledFirstRun();
        break;
    case Start::OneProfile:
        StartWith({Profile("Player", "E:\\Music")});
        break;
    case Start::TwoProfiles:
        StartWith({Profile("Player", "E:\\Music"), Profile("Card", "C:\\Tumbleload", 2)});
        break;
    }
    // The folder of the Player profile, made after the start but before any step can use it.
    drives.temp().makeFolder("drive-E/Music");
    prompt.answers = c.answers;
    // Settling after each step, the last one included, lets the next step and the checks below see
    // the finished hand-over.
    for (const Step& step : c.steps) {
        step();
        Settle();
    }
    EXPECT_EQ(OpenWindows(), c.open);
    EXPECT_EQ(state.EditMode, c.editMode);
    EXPECT_EQ(state.SelectedIndex, c.selectedIndex);
    EXPECT_EQ(state.Header.DeviceCount, c.deviceCount);
    // The header's count and the list of profiles are separate data that must agree. Dropping an
    // added profile has to shrink both.
    EXPECT_EQ(state.Devices.size(), c.deviceCount);
    // The whole list is compared, so an unexpected message fails a row just as a missing one does.
    EXPECT_EQ(prompt.asked, c.messages);
    EXPECT_EQ(programEnded, c.ended);
}

INSTANTIATE_TEST_SUITE_P(Windows, Flow, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The name is looked up in the saved settings and not in `state`, so the test fails if OK changes
// only the memory.
TEST_F(WindowTest, FirstRunCancelIsDisabledAndOkSavesTheProfile) {
    StartFirstRun();
    Click("LibSetF", "Command1");
    EXPECT_FALSE(Control<QPushButton>("OptionF", "Command4")->isEnabled());
    SetText("OptionF", "NameT", "Player");
    Click("OptionF", "Command3");
    EXPECT_EQ(SavedSettings().Devices(1).Name, u"Player");
}

TEST_F(WindowTest, AKilledFirstRunKeepsTheDefaultsOnDiskUntilTheDeviceDialogsOk) {
    const std::filesystem::path ini = Native('C', "Tumbleload/tumbleload.ini");
    SetParState defaults;
    SetFirstRunDefaults(defaults, u"C:\\Tumbleload");
    // The expected file is encoded here from the same defaults, so the comparisons below are byte
    // for byte and notice any save, even one that changes a single field.
    const std::string bytes = EncodeSettings(defaults.Header, defaults.Devices).value();
    StartAfterKilledFirstRun();
    EXPECT_EQ(ReadNative(ini), bytes) << "the first run saved what it had not confirmed";
    ASSERT_EQ(OpenWindows(), QStringList{"LibSetF"});
    EXPECT_EQ(Text("LibSetF", "FromFT"), "C:\\Tumbleload");

    drives.temp().makeFolder("drive-E/Music");
    // This differs from the default folder on purpose: if the library dialog's OK already saved,
    // the file would no longer equal `bytes` after the next steps.
    SetText("LibSetF", "FromFT", "C:\\Music");
    Click("LibSetF", "Command1");
    Settle();
    ASSERT_EQ(OpenWindows(), QStringList{"OptionF"});
    EXPECT_FALSE(Control<QPushButton>("OptionF", "Command4")->isEnabled());
    EXPECT_EQ(Text("OptionF", "NameT"), "");
    // The close box is refused during a first run, so the dialog stays open and the fields below
    // are filled in that same dialog.
    CloseBox("OptionF");
    Settle();
    EXPECT_EQ(ReadNative(ini), bytes);

    SetText("OptionF", "NameT", "Player");
    SetText("OptionF", "ToT", "E:\\Music");
    Click("OptionF", "Command3");
    Settle();
    EXPECT_EQ(OpenWindows(), QStringList{"MainOptionF"});
    // The library folder was entered in the first dialog and the profile in the second, yet both
    // must arrive with this one OK.
    const SetParState saved = SavedSettings();
    EXPECT_EQ(saved.Header.LibraryPath, u"C:\\Music");
    // Stops the test here, since the checks below read profile 1.
    ASSERT_EQ(saved.Header.DeviceCount, 1);
    EXPECT_EQ(saved.Devices(1).Name, u"Player");
    EXPECT_EQ(saved.Devices(1).DestPath, u"E:\\Music");
    // Confirmed settings: the next start is a normal one.
    EXPECT_FALSE(IsFirstRunDefaults(ReadNative(ini)));
}

TEST_F(WindowTest, FirstRunDefaultsThatCannotBeWrittenAreReportedBeforeTheLibraryDialog) {
    // Must be set before the start, because the defaults are written while the program starts.
    services.failWrites = true;
    StartFirstRun();
    // An assertion and not an expectation, as the next line reads the first message. Only the
    // beginning of that message is compared, and the last check shows that the failed save does
    // not stop the first run.
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].startsWith("設定ファイルを保存できませんでした。"));
    EXPECT_EQ(OpenWindows(), QStringList{"LibSetF"});
}

TEST_F(WindowTest, MainWindowComesBackAtItsSavedPosition) {
    StartWith({Profile("Player", "E:\\Music")});
    // The settings window has to be open: closing the main window alone would end the program, and
    // nothing could bring it back.
    Click("MainF", "Label5");
    Window("MainF")->move(30, 40);
    CloseBox("MainF");
    Settle();
    // The position is not stored in pixels: x = 30 is saved as 450, fifteen units to a pixel.
    EXPECT_EQ(SavedSettings().Header.WinLeft, 450.f);
    // With the main window gone, closing the settings shows it again, and the saved value must
    // turn back into exactly the pixels it came from.
    CloseBox("MainOptionF");
    Settle();
    ASSERT_NE(Window("MainF"), nullptr);
    EXPECT_EQ(Window("MainF")->pos(), QPoint(30, 40));
}

} // namespace
} // namespace tl::test
