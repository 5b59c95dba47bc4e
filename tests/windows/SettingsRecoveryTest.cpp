// A damaged or unreadable settings file at start-up: what is asked again before the main window
// can run anything, and that the file is replaced only with the user's yes.
#include "WindowTest.h"
#include "settings/SettingsCodec.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tl::test {
namespace {

// Starts the program on settings bytes that were spoiled or whose read fails, then answers its
// dialogs and prompts and compares the file on disk with what was there before. The helpers build
// well-formed bytes, damage one text in them and hand them to the fixture, which writes the file
// before it runs Main. From there the tests share the fixture's state, services and prompt queue.
// A fault switched on in the services stays on until a test clears it, so its place relative to
// start-up or a close decides which read or write fails.
const char* const kIni = "drive-C/Tumbleload/tumbleload.ini";

// The header's device count is taken from the list, so the encoded file agrees with itself and the
// damage a test adds is the sole fault in it.
std::string Bytes(const std::vector<DeviceProfile>& profiles, const std::u16string& library) {
    SettingsHeader header{library, 0, 0, static_cast<int16_t>(profiles.size())};
    DeviceList devices;
    for (const DeviceProfile& p : profiles)
        devices.push_back(p);
    return EncodeSettings(header, devices).value();
}

// The first two bytes of `text` made a lead byte without a valid trail byte.
std::string Spoil(std::string bytes, const std::string& text) {
    // The first match is the one spoiled, so the text must occur in the bytes and be at least two
    // bytes long. Overwriting in place keeps the length: "C:\Songs" becomes 0x81, a space and
    // "\Songs", and what follows does not shift.
    const size_t at = bytes.find(text);
    bytes[at] = '\x81';
    bytes[at + 1] = ' ';
    return bytes;
}

class SettingsRecovery : public WindowTest {
protected:
    std::string FileBytes() const { return ReadNative(Native('C', "Tumbleload/tumbleload.ini")); }
    // The file has to be in place before Main runs, because the settings are read at start-up.
    void Start(const std::string& bytes) {
        drives.temp().writeFile(kIni, bytes);
        Main(state, services, flow);
        Settle();
    }
};

TEST_F(SettingsRecovery, ALostLibraryPathIsChosenAgainBeforeTheMainWindow) {
    drives.temp().makeFolder("drive-E/Player");
    drives.temp().makeFolder("drive-E/Card");
    const std::string damaged =
        Spoil(Bytes({Profile("Player", "E:\\Player"), Profile("Card", "E:\\Card")}, u"C:\\Songs"),
              "C:\\Songs");
    Start(damaged);

    EXPECT_EQ(OpenWindows(), QStringList{"LibSetF"});
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].contains("C:\\Tumbleload\\tumbleload.ini"))
        << prompt.asked[0].toStdString();
    // The spoiled library path costs no profile: both of the two are counted here, and the saved
    // file holds two again at the end.
    EXPECT_TRUE(prompt.asked[0].contains("デバイスの設定 2 件のうち 2 件"))
        << prompt.asked[0].toStdString();
    EXPECT_TRUE(prompt.asked[0].contains("ライブラリの場所を読み込めなかった"))
        << prompt.asked[0].toStdString();
    EXPECT_EQ(Text("LibSetF", "FromFT"), "");
    Click("LibSetF", "Command1"); // an empty box names no folder
    CloseBox("LibSetF");
    EXPECT_EQ(OpenWindows(), QStringList{"LibSetF"});
    // Skips the start-up message. One refusal comes from the button with an empty box, the other
    // from the close box, and neither lets the user past the dialog.
    EXPECT_EQ(prompt.asked.mid(1), QStringList({"無効なフォルダです。", "無効なフォルダです。"}));

    SetText("LibSetF", "FromFT", "C:\\Music");
    Click("LibSetF", "Command1");
    Settle();
    // The profiles survived, so the device dialog is passed over.
    EXPECT_EQ(OpenWindows(), QStringList{"MainOptionF"});
    EXPECT_EQ(FileBytes(), damaged); // nothing is written until a save
    CloseBox("MainOptionF");
    Settle();
    EXPECT_EQ(OpenWindows(), QStringList{"MainF"});
    CloseBox("MainF");
    Settle();
    EXPECT_TRUE(programEnded);
    const SetParState saved = SavedSettings();
    EXPECT_EQ(saved.Header.LibraryPath, u"C:\\Music");
    // The save at the main window's close combines the newly chosen path with the recovered
    // profiles, and the old bytes go to the .damaged copy.
    EXPECT_EQ(saved.Header.DeviceCount, 2);
    EXPECT_EQ(ReadNative(Native('C', "Tumbleload/tumbleload.ini.damaged")), damaged);
}

TEST_F(SettingsRecovery, AnAddedProfileMustBeConfirmedInTheDeviceDialog) {
    const std::string damaged =
        Spoil(Bytes({Profile("Player", "E:\\Player")}, u"C:\\Music"), "Player");
    Start(damaged);
    // The library path was still readable, so its dialog is not shown.
    EXPECT_EQ(OpenWindows(), QStringList{"OptionF"});
    EXPECT_FALSE(Control("OptionF", "Command4")->isEnabled()); // no Cancel
    CloseBox("OptionF");
    EXPECT_EQ(OpenWindows(), QStringList{"OptionF"});
    EXPECT_EQ(prompt.asked.back(), "OKから閉じてください");
    EXPECT_EQ(FileBytes(), damaged);

    SetText("OptionF", "NameT", "Card");
    Click("OptionF", "Command3");
    Settle();
    EXPECT_EQ(OpenWindows(), QStringList{"MainOptionF"});
    EXPECT_EQ(state.EditMode, EditNormal);
    // Here the device dialog's OK already saves, unlike the library dialog, which leaves the file
    // alone.
    const SetParState saved = SavedSettings();
    ASSERT_EQ(saved.Header.DeviceCount, 1);
    // Devices are counted from 1, so this is the sole profile.
    EXPECT_EQ(saved.Devices(1).Name, u"Card");
    EXPECT_EQ(saved.Header.LibraryPath, u"C:\\Music");
    EXPECT_EQ(ReadNative(Native('C', "Tumbleload/tumbleload.ini.damaged")), damaged);
}

TEST_F(SettingsRecovery, AFileThatCouldNotBeReadIsReplacedOnlyAfterYes) {
    const std::string original = Bytes({Profile("Player", "E:\\Player")}, u"C:\\Music");
    // Reads fail just during start-up and the bytes themselves are sound. The question at the
    // later save therefore stems from that first failure, not from a new one.
    services.failReads = true;
    Start(original);
    services.failReads = false;
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].startsWith("設定ファイルを読み込めませんでした。"));
    EXPECT_TRUE(prompt.asked[0].contains("permission denied"));
    EXPECT_TRUE(prompt.asked[0].contains("確認するまで上書きしません"))
        << prompt.asked[0].toStdString();
    // Nothing could be read: led through both dialogs.
    EXPECT_EQ(OpenWindows(), QStringList{"LibSetF"});
    SetText("LibSetF", "FromFT", "C:\\Music");
    Click("LibSetF", "Command1");
    Settle();
    SetText("OptionF", "NameT", "New");

    // No keeps the file; the profile stays in memory.
    prompt.answers = {PromptAnswer::No};
    Click("OptionF", "Command3");
    Settle();
    EXPECT_TRUE(prompt.asked.back().contains("上書きしてよろしいですか？"))
        << prompt.asked.back().toStdString();
    EXPECT_TRUE(prompt.asked.back().contains("C:\\Tumbleload\\tumbleload.ini"));
    EXPECT_EQ(FileBytes(), original);
    EXPECT_EQ(state.Devices(1).Name, u"New");
    EXPECT_EQ(OpenWindows(), QStringList{"MainOptionF"});
    // A declined overwrite leaves no copy behind either.
    EXPECT_FALSE(std::filesystem::exists(Native('C', "Tumbleload/tumbleload.ini.damaged")));

    // Asked again at the next save; Yes writes the settings in memory.
    CloseBox("MainOptionF");
    Settle();
    prompt.answers = {PromptAnswer::Yes};
    // Counted before the close, so that exactly one further question is proved.
    const qsizetype before = prompt.asked.size();
    CloseBox("MainF");
    Settle();
    ASSERT_EQ(prompt.asked.size(), before + 1);
    EXPECT_TRUE(prompt.asked.back().contains("上書きしてよろしいですか？"));
    EXPECT_EQ(SavedSettings().Devices(1).Name, u"New");
    EXPECT_TRUE(programEnded);
}

TEST_F(SettingsRecovery, ADeclinedOverwriteAtTheLastCloseKeepsTheFile) {
    const std::string original = Bytes({Profile("Player", "E:\\Player")}, u"C:\\Music");
    services.failReads = true;
    Start(original);
    services.failReads = false;
    SetText("LibSetF", "FromFT", "C:\\Music");
    Click("LibSetF", "Command1");
    Settle();
    SetText("OptionF", "NameT", "New");
    // One No for the save from the device dialog and one for the save at the main window's close.
    prompt.answers = {PromptAnswer::No, PromptAnswer::No};
    Click("OptionF", "Command3");
    Settle();
    CloseBox("MainOptionF");
    Settle();
    CloseBox("MainF");
    Settle();
    EXPECT_TRUE(programEnded);
    // An empty queue shows that both questions were really asked. The second No does not keep the
    // program open.
    EXPECT_TRUE(prompt.answers.empty());
    EXPECT_EQ(FileBytes(), original);
}

struct RetryCase {
    const char* name;
    PromptAnswer answer;
    // Whether the file should hold the moved window's position afterwards; if not, it must be
    // unchanged byte for byte.
    bool saved;
};

// GoogleTest finds this by argument type and prints the case name instead of the struct's raw
// bytes.
void PrintTo(const RetryCase& c, std::ostream* out) {
    *out << c.name;
}

// Adds GetParam to the recovery fixture, so FileBytes and the shared prompt and services stay
// usable.
class SaveRetry : public SettingsRecovery, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(SaveRetry, AFailedSaveAtTheMainWindowsCloseIsOfferedAgain) {
    StartWith({Profile("Player", "E:\\Player")});
    const std::string before = FileBytes();
    // Gives the close something new to save: a top of 40 is stored as 40 × 15 = 600.
    Window("MainF")->move(20, 40);
    services.failWrites = true;
    prompt.answers = {GetParam().answer};
    // The disk has room again by the time the user answers.
    prompt.onAsk = [&](const QString& text) {
        // The failure message comes through here first and leaves the fault on. It is cleared at
        // the retry question, so a Yes succeeds, while a No leaves the file alone although writing
        // would now work.
        if (text == "もう一度保存しますか？")
            services.failWrites = false;
    };
    CloseBox("MainF");
    Settle();
    ASSERT_EQ(prompt.asked.size(), 2);
    EXPECT_TRUE(prompt.asked[0].startsWith("設定ファイルを保存できませんでした。"));
    EXPECT_EQ(prompt.asked[1], "もう一度保存しますか？");
    EXPECT_TRUE(programEnded);
    if (GetParam().saved)
        EXPECT_EQ(SavedSettings().Header.WinTop, 600.f);
    else
        EXPECT_EQ(FileBytes(), before);
}

// The last argument turns each case's name into the test's suffix, such as YesSaves. GoogleTest
// needs these suffixes to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Windows, SaveRetry,
                         ::testing::Values(RetryCase{"YesSaves", PromptAnswer::Yes, true},
                                           RetryCase{"NoGivesUp", PromptAnswer::No, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tl::test
