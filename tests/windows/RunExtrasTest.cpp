// The main window's right-click menu: the preview, the stop, and the summary asked before a run;
// and the options beside the settings file following the profile list's edits.
#include "TempDir.h"
#include "WindowTest.h"
#include "base/Text.h"
#include "windows/MainF.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// A library of three songs on C: and two players on E:.
class MainMenu : public WindowTest {
protected:
    // The sizes matter to the tests below: each song is 4 bytes and old.mp3 is 3, which gives the
    // 12 and 3 bytes the preview is expected to name. Everything is on the drives before
    // StartWith.
    MainMenu() {
        for (const char* song : {"a.mp3", "b.mp3", "c.mp3"})
            drives.temp().writeFile(std::string("drive-C/Music/") + song, "tune");
        drives.temp().makeFolder("drive-E/Player");
        drives.temp().makeFolder("drive-E/Card");
        drives.temp().writeFile("drive-E/Card/old.mp3", "old");
        // The order of the profiles is the order of the run, so a stop during the first three
        // copies falls within Player and leaves Card untouched.
        StartWith({Profile("Player", "E:\\Player"), Profile("Card", "E:\\Card")});
    }
    static std::vector<std::string> Files(const fs::path& folder) { return EntriesOf(folder); }
    // The main window's menu, a window of its own.
    static QMenu* Menu() {
        // topLevelWidgets also lists hidden windows, so a menu found here need not be on the
        // screen; a test that cares asks isVisible itself. The result is null when no such menu
        // has been made yet.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("MainMenu"))
                return qobject_cast<QMenu*>(w);
        return nullptr;
    }
    // Opens the menu as a right click does and picks one of its commands.
    static void Pick(const char* action) {
        // The ASSERT macros return from the function they stand in, which must therefore be void.
        // A failure here ends Pick but not the calling test, whose own expectations then run on.
        QWidget* main = Window("MainF");
        ASSERT_NE(main, nullptr);
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                main->mapToGlobal(QPoint(5, 5)));
        // sendEvent delivers the event before it returns, so the menu can be looked up at once.
        // The event carries the point twice, in the window's coordinates and in the screen's, as a
        // real right click would.
        QApplication::sendEvent(main, &click);
        QMenu* menu = Menu();
        ASSERT_NE(menu, nullptr);
        auto* item = menu->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(item, nullptr);
        // trigger() runs the command before it returns, and the preview command shows a prompt.
        // Hiding the menu first puts it away before the command starts, as a click on the item
        // would.
        menu->hide();
        item->trigger();
    }
    std::string IniBytes() const { return ReadNative(Native('C', "Tumbleload/tumbleload.ini")); }
};

// The stop is asked for from inside the hook that runs before each copy. With stopAt 2, the second
// call asks for the stop and returns success, so that copy still finishes: the counter stays at 2,
// Player holds two whole songs, and the message speaks of 2 copied and 0 deleted.
TEST_F(MainMenu, AStopDuringTheCopyLeavesWholeFilesAndSaysHowManyWereCopied) {
    struct Case {
        const char* name;
        bool byKey; // Esc, or the menu's stop
        int stopAt; // the copy during which the stop is asked for
    };
    const Case cases[] = {{"Esc at the first copy", true, 1},
                          {"Esc at the second copy", true, 2},
                          {"the menu's stop at the second copy", false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case leaves songs in Player. Each case starts again from an empty Player and
        // a Card holding just old.mp3, because the numbers of copied and deleted files expected
        // below are true only from there.
        for (const char* folder : {"Player", "Card"}) {
            fs::remove_all(Native('E', folder));
            fs::create_directories(Native('E', folder));
        }
        drives.temp().writeFile("drive-E/Card/old.mp3", "old");
        // The prompts pile up over the cases; clearing them makes asked[0] the message of this
        // case.
        prompt.asked.clear();
        int copies = 0;
        services.beforeCopy = [&](const std::u16string&) {
            // The test is for equality, so the stop is asked for once, while the counter goes on
            // with any later copy. That is how the check of copies after the run shows that no
            // further copy was begun.
            if (++copies == c.stopAt) {
                if (c.byKey) {
                    // The window is disabled during a run, and a plain QWidget ignores key events
                    // while disabled, so this case also requires the window to take Esc in that
                    // state.
                    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(Window("MainF"), &esc);
                } else {
                    Pick("StopAction");
                }
            }
            // A default Status means success and lets the copy go ahead. An error here would test
            // a failed copy instead of a stop.
            return Status{};
        };
        // This label starts the run, and the click comes back only when the run has ended, so the
        // results can be checked right after it.
        Click("MainF", "Label6");
        // The hook refers to the loop's local copies and c, so it has to go before they do; a
        // later run calling it would use variables that no longer exist.
        services.beforeCopy = nullptr;

        EXPECT_EQ(copies, c.stopAt);
        const auto landed = Files(Native('E', "Player"));
        EXPECT_EQ(landed.size(), static_cast<size_t>(c.stopAt));
        for (const std::string& name : landed)
            EXPECT_EQ(ReadNative(Native('E', "Player/" + name)), "tune") << name;
        // The next device is as it was.
        EXPECT_EQ(Files(Native('E', "Card")), std::vector<std::string>{"old.mp3"});
        // One message in all: the stop replaces any other closing prompt. Its count of deletions
        // is 0 because Player was empty and the run did not get as far as Card's old.mp3.
        ASSERT_EQ(prompt.asked.size(), 1);
        EXPECT_TRUE(prompt.asked[0].startsWith(QStringLiteral("中止しました。")));
        EXPECT_TRUE(prompt.asked[0].contains(
            QStringLiteral("%1 個のファイルを転送し、0 個のファイルを削除しました。")
                .arg(c.stopAt)))
            << prompt.asked[0].toStdString();
        EXPECT_EQ(Text("MainF", "MessL"), "Stopped.");
        EXPECT_TRUE(Window("MainF")->isEnabled());
    }
}

// A right click as the window system delivers it, on the window's own surface, while a run has
// disabled the window: the menu opens, and its stop, clicked, ends the run between whole files.
TEST_F(MainMenu, ARightClickDuringARunOpensTheMenuAndItsStopEndsTheRunBetweenWholeFiles) {
    int copies = 0;
    // Each flag starts at the value that fails its expectation. If the hook never gets as far as
    // setting them, the test fails instead of passing unnoticed.
    bool menuShown = false, stopEnabled = false, previewEnabled = true;
    services.beforeCopy = [&](const std::u16string&) {
        if (++copies != 2)
            return Status{};
        QWidget* main = Window("MainF");
        EXPECT_FALSE(main->isEnabled()) << "a run disables the window";
        // The click goes to the QWindow, so it takes Qt's way from the window system to the
        // widgets, with the checks for disabled widgets on it. Pick sends its event straight to
        // the widget and would not show whether a real click gets through.
        QTest::mouseClick(main->windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(60, 60));
        QApplication::processEvents();
        QMenu* menu = Menu();
        menuShown = menu && menu->isVisible();
        // Without a menu there is nothing to click, so the run is left to go to its end. Its six
        // copies, three for each device, then also fail the expectation of 2, and nothing hangs.
        if (!menuShown)
            return Status{};
        auto* stop = menu->findChild<QAction*>(QStringLiteral("StopAction"));
        auto* preview = menu->findChild<QAction*>(QStringLiteral("PreviewAction"));
        stopEnabled = stop && stop->isEnabled() && menu->isEnabled();
        previewEnabled = preview && preview->isEnabled();
        // The menu is a window of its own, so actionGeometry, given in the menu's coordinates,
        // fits its window handle as it stands. The click is made even if the item is disabled; it
        // then has no effect and the counts below show it.
        if (stop)
            QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(stop).center());
        // Handles whatever the click has queued before the hook returns, so the stop is known to
        // the run when the second copy goes ahead.
        QApplication::processEvents();
        return Status{};
    };
    Click("MainF", "Label6");
    services.beforeCopy = nullptr;

    EXPECT_TRUE(menuShown);
    EXPECT_TRUE(stopEnabled);
    EXPECT_FALSE(previewEnabled) << "no preview in the middle of a run";
    EXPECT_EQ(copies, 2);
    const auto landed = Files(Native('E', "Player"));
    EXPECT_EQ(landed.size(), 2u);
    for (const std::string& name : landed)
        EXPECT_EQ(ReadNative(Native('E', "Player/" + name)), "tune") << name;
    EXPECT_EQ(Files(Native('E', "Card")), std::vector<std::string>{"old.mp3"});
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].startsWith(QStringLiteral("中止しました。")))
        << prompt.asked[0].toStdString();
    EXPECT_EQ(Text("MainF", "MessL"), "Stopped.");
    EXPECT_TRUE(Window("MainF")->isEnabled());
}

// The preview's numbers are checked first against untouched folders, then the real run is held to
// them. The settings file has to keep the same bytes through both.
TEST_F(MainMenu, ThePreviewChangesNothingAndTheRunDoesWhatItSaid) {
    const std::string ini = IniBytes();
    Pick("PreviewAction");
    ASSERT_EQ(prompt.asked.size(), 1);
    const QString preview = prompt.asked[0];
    EXPECT_TRUE(preview.startsWith(QStringLiteral("実行内容の確認"))) << preview.toStdString();
    // Player is empty, so nothing is deleted, and three songs of 4 bytes make 12. Card below
    // differs by old.mp3, one file of 3 bytes to delete. The tab after each label is what parts it
    // from its value.
    EXPECT_TRUE(preview.contains(QStringLiteral("Player（E:\\Player）\n"
                                                "    削除:\t0 個（0 バイト）\n"
                                                "    転送:\t3 個（12 バイト）")))
        << preview.toStdString();
    EXPECT_TRUE(preview.contains(QStringLiteral("Card（E:\\Card）\n"
                                                "    削除:\t1 個（3 バイト）\n"
                                                "    転送:\t3 個（12 バイト）")))
        << preview.toStdString();
    EXPECT_TRUE(Files(Native('E', "Player")).empty());
    EXPECT_EQ(Files(Native('E', "Card")), std::vector<std::string>{"old.mp3"});
    EXPECT_EQ(Text("MainF", "MessL"), "Tumbleload");

    Click("MainF", "Label6");
    // The library has just three songs and there is room for them, so each device gets the same
    // three whatever the order of choice, and the names can be compared exactly. In Card the old
    // file has gone, as the preview said.
    EXPECT_EQ(Files(Native('E', "Player")), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
    EXPECT_EQ(Files(Native('E', "Card")), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
    EXPECT_EQ(IniBytes(), ini);
    // The run remembers the volume each device was refilled on, beside the settings file only.
    const std::string options = ReadNative(Native('C', "Tumbleload/tumbleload-options.txt"));
    // Both players are folders on E:, so the run is expected to remember the same identity in both
    // records, and the line is counted twice below.
    const auto identity = services.VolumeIdentity(u'E');
    ASSERT_TRUE(identity);
    // The line breaks on both sides make the search match a whole line, not an identity that
    // merely begins with this one.
    const std::string volume = "\nvolume=" + Utf16ToUtf8(identity.value()) + "\n";
    size_t remembered = 0;
    // The search goes on one character after the last match, not after its end, because the line
    // break that closes one match may open the next: two such lines in a row share the break
    // between them and still count as two.
    for (size_t at = options.find(volume); at != std::string::npos;
         at = options.find(volume, at + 1))
        ++remembered;
    EXPECT_EQ(remembered, 2u) << options;
}

// The option is set in memory, without the dialog. After Cancel the folders and the text of MessL
// must be as before the click; the second click, answered with OK, does the run.
TEST_F(MainMenu, AskingBeforeEveryRunShowsTheSummaryAndCancelTouchesNothing) {
    flow.Options().askBeforeRun = true;
    prompt.answers = {PromptAnswer::Cancel};
    Click("MainF", "Label6");
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].startsWith(QStringLiteral("実行内容の確認")));
    EXPECT_TRUE(Files(Native('E', "Player")).empty());
    EXPECT_EQ(Files(Native('E', "Card")), std::vector<std::string>{"old.mp3"});
    EXPECT_EQ(Text("MainF", "MessL"), "Tumbleload");

    prompt.answers = {PromptAnswer::Ok};
    Click("MainF", "Label6");
    // asked was not cleared after the first run, so 2 means one summary for each click and no
    // further prompt at the end of the run.
    EXPECT_EQ(prompt.asked.size(), 2);
    EXPECT_EQ(Files(Native('E', "Card")), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
    EXPECT_EQ(Text("MainF", "MessL"), "2 Finished.");
}

} // namespace
} // namespace tl::test

namespace tl::test {
namespace {

// The tests call StartWith themselves, not the constructor, because some must put an options file
// on the drive before the program starts.
class OptionsBeside : public WindowTest {
protected:
    std::filesystem::path File() const { return Native('C', "Tumbleload/tumbleload-options.txt"); }
    // Reads one number from each profile's options in list order. The tests give each profile a
    // different number, so the list shows at a glance whose options stand where. OptionsOf counts
    // from 1.
    std::vector<int> Refills() {
        std::vector<int> refills;
        for (int i = 1; i <= state.Header.DeviceCount; ++i)
            refills.push_back(flow.OptionsOf(i).freshRefills);
        return refills;
    }
};

// The numbers 1, 2 and 3 mark the options of A, B and C. Deleting B must give 1, 3; adding gives
// 1, 3, 0; cancelling goes back to 1, 3; and the profile kept at the end makes it 1, 3, 7.
TEST_F(OptionsBeside, FollowTheirProfilesThroughTheListsEdits) {
    StartWith({Profile("A", "E:\\A"), Profile("B", "E:\\B"), Profile("C", "E:\\C")});
    const std::string ini = ReadNative(Native('C', "Tumbleload/tumbleload.ini"));
    for (int i = 1; i <= 3; ++i) {
        flow.OptionsOf(i) = ProfileOptions{};
        flow.OptionsOf(i).freshRefills = static_cast<int16_t>(i);
    }
    Click("MainF", "Label5");

    // Rows count from 0 and profiles from 1, so row 1 is B, the second profile.
    SelectRow(1);
    prompt.answers = {PromptAnswer::Yes};
    Click("MainOptionF", "Command2"); // delete B
    EXPECT_EQ(Refills(), (std::vector<int>{1, 3}));

    Click("MainOptionF", "Command3"); // add, then cancel the new profile
    // The new profile is in the list while its dialog is still open, with default options: 0, and
    // not the 2 of the deleted B.
    EXPECT_EQ(Refills(), (std::vector<int>{1, 3, 0}));
    Click("OptionF", "Command4");
    EXPECT_EQ(Refills(), (std::vector<int>{1, 3}));

    Click("MainOptionF", "Command3"); // add and keep it
    // Set while the dialog is open, this has to survive the OK below and reach the file, which
    // shows that OK keeps the options already held for the new profile.
    flow.OptionsOf(3).freshRefills = 7;
    SetText("OptionF", "NameT", QStringLiteral("D"));
    SetText("OptionF", "ToT", QStringLiteral("E:\\D"));
    prompt.answers = {PromptAnswer::Yes}; // the missing destination folder may be made
    Click("OptionF", "Command3");
    EXPECT_EQ(state.Header.DeviceCount, 3);
    EXPECT_EQ(Refills(), (std::vector<int>{1, 3, 7}));

    // The save that wrote the settings wrote the options beside them, in profile order.
    SetParState saved = SavedSettings();
    EXPECT_FALSE(LoadOptions(saved, services).problem);
    std::vector<int> savedRefills;
    for (int i = 1; i <= saved.Devices.size(); ++i)
        savedRefills.push_back(saved.Devices(i).Options.freshRefills);
    EXPECT_EQ(savedRefills, (std::vector<int>{1, 3, 7}));
    EXPECT_NE(ReadNative(Native('C', "Tumbleload/tumbleload.ini")), ini); // a profile was added
}

// The file's one line cannot be read, so both profiles have the default options. Reading the
// options twice must not bring a second message.
TEST_F(OptionsBeside, ADamagedFileIsSaidOnceAndTheProfilesStay) {
    drives.temp().writeFile("drive-C/Tumbleload/tumbleload-options.txt", "fresh=lots\n");
    StartWith({Profile("A", "E:\\A"), Profile("B", "E:\\B")});
    const std::string ini = ReadNative(Native('C', "Tumbleload/tumbleload.ini"));
    EXPECT_EQ(Refills(), (std::vector<int>{0, 0}));
    EXPECT_EQ(Refills(), (std::vector<int>{0, 0}));
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(
        prompt.asked[0].startsWith(QStringLiteral("追加の設定ファイルを読み込めませんでした。")));
    EXPECT_EQ(state.Header.DeviceCount, 2);
    EXPECT_EQ(ReadNative(Native('C', "Tumbleload/tumbleload.ini")), ini);
}

// The value 99 is beyond the 20 that the dialog's FreshN allows. The run shows what was taken from
// the file: A gets its playlist a.m3u8 beside the song, B, whose record is refused, just the song.
TEST_F(OptionsBeside, ADamagedFileIsKeptAsItIsAndItsReadableRecordsHold) {
    // B's record has a value out of range; A's asks for a playlist.
    const std::string damaged = "ask-before-run=0\n"
                                "[profile]\nname=A\ndestination=E:\\A\nplaylist=1\n"
                                "playlist-name=a.m3u8\n"
                                "[profile]\nname=B\ndestination=E:\\B\nfresh-refills=99\n";
    drives.temp().writeFile("drive-C/Tumbleload/tumbleload-options.txt", damaged);
    drives.temp().writeFile("drive-C/Music/song.mp3", "tune");
    drives.temp().makeFolder("drive-E/A");
    drives.temp().makeFolder("drive-E/B");
    StartWith({Profile("A", "E:\\A"), Profile("B", "E:\\B")});
    Click("MainF", "Label6");
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(
        prompt.asked[0].contains(QStringLiteral("C:\\Tumbleload\\tumbleload-options.txt.damaged")))
        << prompt.asked[0].toStdString();
    // The run follows A's readable record although another record in the same file is damaged. No
    // history file appears here, since the record asks for a playlist alone.
    EXPECT_EQ(EntriesOf(Native('E', "A")), (std::vector<std::string>{"a.m3u8", "song.mp3"}));
    EXPECT_EQ(EntriesOf(Native('E', "B")), std::vector<std::string>{"song.mp3"});

    // Closing the main window saves the settings, not the options nobody changed.
    CloseBox("MainF");
    Settle();
    // A run on a readable file adds the volume of each device to it, as the preview test shows.
    // Here the bytes must be the same after a run and a close, so neither has written to the
    // damaged file.
    EXPECT_EQ(ReadNative(File()), damaged);
    EXPECT_EQ(ReadNative(Native('C', "Tumbleload/tumbleload-options.txt.damaged")), damaged);
    // The whole folder is listed, so a temporary file left behind by a save would fail this too.
    EXPECT_EQ(EntriesOf(Native('C', "Tumbleload")),
              (std::vector<std::string>{"tumbleload-options.txt", "tumbleload-options.txt.damaged",
                                        "tumbleload.ini", "tumbleload.ini.lock"}));
}

// A's record is readable and B's is not, so the options start as 3 and 0. Once B's is set to 5,
// the save replaces the whole file: it loads without a problem as 3 and 5, and the damaged bytes
// live on in the copy.
TEST_F(OptionsBeside, AChangedOptionRewritesADamagedFileWhoseCopyIsKept) {
    const std::string damaged = "[profile]\nname=A\ndestination=E:\\A\nfresh-refills=3\n"
                                "[profile]\nname=B\ndestination=E:\\B\nplaylist=maybe\n";
    drives.temp().writeFile("drive-C/Tumbleload/tumbleload-options.txt", damaged);
    StartWith({Profile("A", "E:\\A"), Profile("B", "E:\\B")});
    EXPECT_EQ(Refills(), (std::vector<int>{3, 0}));
    flow.OptionsOf(2).freshRefills = 5;
    ASSERT_TRUE(flow.SaveOptionsFile(nullptr));
    EXPECT_EQ(ReadNative(Native('C', "Tumbleload/tumbleload-options.txt.damaged")), damaged);
    SetParState saved = SavedSettings();
    EXPECT_FALSE(LoadOptions(saved, services).problem);
    std::vector<int> refills;
    for (int i = 1; i <= saved.Devices.size(); ++i)
        refills.push_back(saved.Devices(i).Options.freshRefills);
    EXPECT_EQ(refills, (std::vector<int>{3, 5}));
}

} // namespace
} // namespace tl::test

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

namespace tl::test {
namespace {

// Open starts the program with the profiles A and B and opens the settings window; OpenFor then
// opens the dialog for one row. Open is not in the constructor because some tests first write an
// options file or bring other profiles.
class ExtraDialog : public WindowTest {
protected:
    void Open() {
        drives.temp().writeFile("drive-C/Music/a.mp3", "tune");
        drives.temp().makeFolder("drive-E/A");
        drives.temp().makeFolder("drive-E/B");
        StartWith({Profile("A", "E:\\A"), Profile("B", "E:\\B")});
        Click("MainF", "Label5");
    }
    // The row counts from 0 and state.Devices from 1: OpenFor(1) shows the options of Devices(2),
    // which is B after Open. The dialog does not block, so it can be looked up right after the
    // trigger.
    void OpenFor(int row) {
        SelectRow(row);
        auto* action = Window("MainOptionF")->findChild<QAction*>(QStringLiteral("ExtraAction"));
        ASSERT_NE(action, nullptr);
        action->trigger();
        ASSERT_NE(Window("ExtraOptionF"), nullptr);
    }
    std::string Ini() const { return ReadNative(Native('C', "Tumbleload/tumbleload.ini")); }
    std::filesystem::path OptionsFile() const {
        return Native('C', "Tumbleload/tumbleload-options.txt");
    }
};

TEST_F(ExtraDialog, LooksLikeTheDeviceDialogAndIsReachedFromTheSettingsWindowsMenu) {
    Open();
    // With this policy Qt builds the right-click menu from the window's own actions, ExtraAction
    // among them.
    EXPECT_EQ(Window("MainOptionF")->contextMenuPolicy(), Qt::ActionsContextMenu);
    OpenFor(1);
    QWidget* w = Window("ExtraOptionF");
    EXPECT_EQ(w->windowTitle(), "追加の設定");
    EXPECT_EQ(Text("ExtraOptionF", "NameL"), "B");
    EXPECT_EQ(Control<QLineEdit>("ExtraOptionF", "ListT")->text(), "tumbleload.m3u8");
    EXPECT_FALSE(Control<QCheckBox>("ExtraOptionF", "FreshC")->isChecked());
    EXPECT_FALSE(Control<QSpinBox>("ExtraOptionF", "FreshN")->isEnabled());
    EXPECT_EQ(Control<QSpinBox>("ExtraOptionF", "FreshN")->maximum(), 20);
    EXPECT_EQ(Control<QSpinBox>("ExtraOptionF", "FreshN")->minimum(), 1);
    // The device dialog's frame, width and font; taller, for the options of the songs' tags.
    const QSize size = w->size();
    const QFont font = w->font();
    const Qt::WindowFlags flags = w->windowFlags();
    Click("ExtraOptionF", "Command2");
    Settle();
    Click("MainOptionF", "Command1");
    QWidget* device = Window("OptionF");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(size.width(), device->width());
    EXPECT_GT(size.height(), device->height());
    EXPECT_EQ(flags, device->windowFlags());
    EXPECT_EQ(font, device->font());
}

TEST_F(ExtraDialog, OkWritesOnlyTheOptionsFileAndTheRunFollowsThem) {
    Open();
    const std::string ini = Ini();
    struct Case {
        const char* name;
        const char* button;
        QString listName;
        bool saved;
        QStringList asked;
    };
    // The two cases that must not save come first, as they expect no options file at all; the one
    // that saves comes last, since its file stays and is read after the loop.
    const Case cases[] = {
        {"Cancel keeps everything", "Command2", "mine.m3u8", false, {}},
        {"a name with a folder in it is refused",
         "Command1",
         "..\\up.m3u8",
         false,
         {"プレイリストの名前に使えない文字が含まれています。"}},
        {"OK saves", "Command1", "mine.m3u8", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.asked.clear();
        OpenFor(0);
        Control<QCheckBox>("ExtraOptionF", "FreshC")->setChecked(true);
        Control<QSpinBox>("ExtraOptionF", "FreshN")->setValue(9);
        Control<QCheckBox>("ExtraOptionF", "ListC")->setChecked(true);
        SetText("ExtraOptionF", "ListT", c.listName);
        Control<QCheckBox>("ExtraOptionF", "AutoC")->setChecked(true);
        Control<QCheckBox>("ExtraOptionF", "AskC")->setChecked(true);
        Click("ExtraOptionF", c.button);
        EXPECT_EQ(prompt.asked, c.asked);
        // A refused name leaves the dialog open with what was typed. Cancel closes it, so that the
        // next case opens a fresh one.
        if (Window("ExtraOptionF"))
            Click("ExtraOptionF", "Command2");
        Settle();
        EXPECT_EQ(std::filesystem::exists(OptionsFile()), c.saved);
        EXPECT_EQ(Ini(), ini);
    }
    SetParState savedState = SavedSettings();
    // The load has two results: the options of the whole program are returned, and those of each
    // profile are written into savedState.
    const OptionsLoad saved = LoadOptions(savedState, services);
    ASSERT_FALSE(saved.problem);
    EXPECT_TRUE(saved.options.askBeforeRun);
    ASSERT_EQ(savedState.Devices.size(), 2);
    EXPECT_EQ(savedState.Devices(1).Options.freshRefills, 9);
    EXPECT_TRUE(savedState.Devices(1).Options.playlist);
    EXPECT_EQ(savedState.Devices(1).Options.playlistName, u"mine.m3u8");
    EXPECT_TRUE(savedState.Devices(1).Options.autoRefill);
    EXPECT_EQ(savedState.Devices(2).Options, ProfileOptions{});

    // The next run asks first, then writes A's playlist and history and nothing extra on B.
    Click("MainOptionF", "Command4");
    Settle();
    // The saved options ask for a summary before each run, so the run needs this OK to go ahead.
    prompt.answers = {PromptAnswer::Ok};
    Click("MainF", "Label6");
    EXPECT_EQ(EntriesOf(Native('E', "A")),
              (std::vector<std::string>{".tumbleload-history", "a.mp3", "mine.m3u8"}));
    // The list names the profile in its title line and the song by its name alone, relative to the
    // folder the list is in.
    EXPECT_EQ(ReadNative(Native('E', "A/mine.m3u8")), "#EXTM3U\n#PLAYLIST:Tumbleload A\na.mp3\n");
    EXPECT_EQ(EntriesOf(Native('E', "B")), std::vector<std::string>{"a.mp3"});
    EXPECT_EQ(Ini(), ini);
}

// The options that read the songs' tags, and the kept folders: shown as the profile's record
// holds them, saved by OK into that record alone, and left as they were by Cancel.
TEST_F(ExtraDialog, TheAlbumFolderAndRatingOptionsShowAndSaveTheProfilesOwn) {
    const std::string head =
        "# Tumbleload options (UTF-8). Each [profile] follows the profile list.\n"
        "ask-before-run=0\n";
    // The lines a record has even when everything is at its default. The options this test changes
    // add their lines after these, and just when they differ from the default.
    const std::string plain =
        "fresh-refills=0\nplaylist=0\nplaylist-name=tumbleload.m3u8\nauto-refill=0\n";
    const std::string recordA = "[profile]\nname=A\ndestination=E:\\A\n" + plain;
    const std::string before = head + recordA + "[profile]\nname=B\ndestination=E:\\B\n" + plain +
                               "fill=albums\nfavour-rated=1\nmin-rating=4\n";
    // The file has to be on the drive before Open starts the program, or the dialog would show the
    // defaults instead of B's record.
    drives.temp().writeFile("drive-C/Tumbleload/tumbleload-options.txt", before);
    Open();
    const std::string ini = Ini();
    const auto checked = [this](const char* name) {
        return Control<QCheckBox>("ExtraOptionF", name)->isChecked();
    };

    OpenFor(1);
    EXPECT_TRUE(checked("AlbumC"));
    EXPECT_FALSE(checked("KeepC"));
    EXPECT_TRUE(checked("RatedC"));
    EXPECT_TRUE(checked("MinC"));
    // The pointer is good for this dialog only; the next OpenFor brings another, so MinN is looked
    // up again there.
    auto* stars = Control<QSpinBox>("ExtraOptionF", "MinN");
    EXPECT_EQ(stars->value(), 4);
    EXPECT_TRUE(stars->isEnabled());
    EXPECT_EQ(stars->minimum(), 1);
    EXPECT_EQ(stars->maximum(), 5);
    // Cancel, whatever was changed, keeps both files as they were.
    Control<QCheckBox>("ExtraOptionF", "AlbumC")->setChecked(false);
    Control<QCheckBox>("ExtraOptionF", "KeepC")->setChecked(true);
    Control<QCheckBox>("ExtraOptionF", "MinC")->setChecked(false);
    EXPECT_FALSE(stars->isEnabled());
    Click("ExtraOptionF", "Command2");
    Settle();
    EXPECT_EQ(ReadNative(OptionsFile()), before);
    EXPECT_EQ(Ini(), ini);
    // The file could be unchanged while the memory is not, and a later save would then write what
    // was cancelled. So the options in memory are checked too.
    EXPECT_EQ(state.Devices(2).Options.fill, FillMode::Albums);
    EXPECT_FALSE(state.Devices(2).Options.keepFolders);

    // A profile without them shows them off, with three stars ready for the rating.
    OpenFor(0);
    for (const char* name : {"AlbumC", "KeepC", "RatedC", "MinC"})
        EXPECT_FALSE(checked(name)) << name;
    EXPECT_EQ(Control<QSpinBox>("ExtraOptionF", "MinN")->value(), 3);
    EXPECT_FALSE(Control<QSpinBox>("ExtraOptionF", "MinN")->isEnabled());
    Click("ExtraOptionF", "Command2");
    Settle();

    struct Case {
        const char* name;
        bool album, keep, rated, min;
        int stars;
        std::string record; // B's lines after the plain ones
    };
    // The cases run one after another on the same profile, each setting all five controls, so none
    // depends on what the one before it saved. In the third, MinC is off with five stars set, and
    // no min-rating line is expected.
    const Case cases[] = {
        {"each changed", false, true, false, true, 2, "keep-folders=1\nmin-rating=2\n"},
        {"all on", true, true, true, true, 5,
         "fill=albums\nkeep-folders=1\nfavour-rated=1\nmin-rating=5\n"},
        {"a rating unticked is off whatever its stars", true, false, false, false, 5,
         "fill=albums\n"},
        {"all off: the record is as it always was", false, false, false, false, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFor(1);
        Control<QCheckBox>("ExtraOptionF", "AlbumC")->setChecked(c.album);
        Control<QCheckBox>("ExtraOptionF", "KeepC")->setChecked(c.keep);
        Control<QCheckBox>("ExtraOptionF", "RatedC")->setChecked(c.rated);
        Control<QCheckBox>("ExtraOptionF", "MinC")->setChecked(c.min);
        // A disabled spin box still takes a value set by code, so the stars are really there when
        // MinC is off, and OK has to leave them out.
        Control<QSpinBox>("ExtraOptionF", "MinN")->setValue(c.stars);
        Click("ExtraOptionF", "Command1");
        Settle();
        EXPECT_EQ(Window("ExtraOptionF"), nullptr);
        // Comparing the whole file also shows that A's record and the head were not touched and
        // that B's lines keep their fixed order.
        EXPECT_EQ(ReadNative(OptionsFile()),
                  head + recordA + "[profile]\nname=B\ndestination=E:\\B\n" + plain + c.record);
        EXPECT_EQ(Ini(), ini);
        SetParState saved = SavedSettings();
        ASSERT_FALSE(LoadOptions(saved, services).problem);
        EXPECT_EQ(saved.Devices(1).Options, ProfileOptions{});
        EXPECT_EQ(saved.Devices(2).Options, state.Devices(2).Options);
        EXPECT_EQ(saved.Devices(2).Options.fill, c.album ? FillMode::Albums : FillMode::Songs);
    }
}

// The conversion's options: shown as the profile's record holds them, usable only where they
// apply (none while conversion is off), saved by OK into that record alone, kept by Cancel.
TEST_F(ExtraDialog, TheConversionOptionsShowAndSaveTheProfilesOwnAndWaitWhileOff) {
    const std::string head =
        "# Tumbleload options (UTF-8). Each [profile] follows the profile list.\n"
        "ask-before-run=0\n";
    const std::string plain =
        "fresh-refills=0\nplaylist=0\nplaylist-name=tumbleload.m3u8\nauto-refill=0\n";
    const std::string recordA = "[profile]\nname=A\ndestination=E:\\A\n" + plain;
    const std::string recordB = "[profile]\nname=B\ndestination=E:\\B\n" + plain;
    const std::string before = head + recordA + recordB +
                               "convert=lossless\nconvert-vbr=3\nconvert-max-rate=48000\n"
                               "convert-stereo=1\nconvert-cover=0\nconvert-cover-pixels=300\n"
                               "even-loudness=1\nsource-extensions=.flac;.wav\n";
    drives.temp().writeFile("drive-C/Tumbleload/tumbleload-options.txt", before);
    Open();
    const std::string ini = Ini();
    const auto check = [this](const char* name) {
        return Control<QCheckBox>("ExtraOptionF", name);
    };
    const auto combo = [this](const char* name) {
        return Control<QComboBox>("ExtraOptionF", name);
    };
    const auto spin = [this](const char* name) { return Control<QSpinBox>("ExtraOptionF", name); };
    // Names the enabled controls in a fixed order, parted by spaces, so that one comparison covers
    // all eleven and a failure shows which one is wrong.
    const auto enabled = [this] {
        std::string names;
        for (const char* name : {"ConvertL", "TargetL", "KbpsN", "VbrC", "VbrN", "RateL", "StereoC",
                                 "CoverC", "CoverN", "LoudC", "SourceT"})
            if (Window("ExtraOptionF")->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled())
                names += std::string(names.empty() ? "" : " ") + name;
        return names;
    };

    OpenFor(1);
    // The positions in the lists, as the cases below show them: ConvertL has off, lossless and
    // unplayable; TargetL has MP3, AAC and Opus; RateL has no limit, 44100 and 48000.
    EXPECT_EQ(combo("ConvertL")->currentIndex(), 1);
    EXPECT_EQ(combo("TargetL")->currentText(), "MP3");
    EXPECT_TRUE(check("VbrC")->isChecked());
    EXPECT_EQ(spin("VbrN")->value(), 3);
    EXPECT_EQ(combo("RateL")->currentIndex(), 2);
    EXPECT_TRUE(check("StereoC")->isChecked());
    EXPECT_FALSE(check("CoverC")->isChecked());
    EXPECT_EQ(spin("CoverN")->value(), 300);
    EXPECT_TRUE(check("LoudC")->isChecked());
    EXPECT_EQ(Control<QLineEdit>("ExtraOptionF", "SourceT")->text(), ".flac;.wav");
    // VBR has no bit rate, and a cover not carried no size.
    EXPECT_EQ(enabled(), "ConvertL TargetL VbrC VbrN RateL StereoC CoverC LoudC SourceT");
    // The bit rate of a record without one is the target's default, said in words.
    EXPECT_EQ(spin("KbpsN")->text(), "標準");
    // With Opus chosen both VBR controls go off and the bit rate comes back, although VbrC is
    // still ticked: the tick counts only for a target that has VBR.
    combo("TargetL")->setCurrentIndex(2);
    EXPECT_EQ(enabled(), "ConvertL TargetL KbpsN RateL StereoC CoverC LoudC SourceT");
    check("CoverC")->setChecked(true);
    EXPECT_EQ(enabled(), "ConvertL TargetL KbpsN RateL StereoC CoverC CoverN LoudC SourceT");
    combo("ConvertL")->setCurrentIndex(0);
    EXPECT_EQ(enabled(), "ConvertL");
    Click("ExtraOptionF", "Command2");
    Settle();
    EXPECT_EQ(ReadNative(OptionsFile()), before);
    EXPECT_EQ(Ini(), ini);
    EXPECT_EQ(state.Devices(2).Options.convert, ConvertMode::Lossless);

    // A profile without them shows the defaults, all waiting for the conversion to be on.
    OpenFor(0);
    EXPECT_EQ(combo("ConvertL")->currentIndex(), 0);
    EXPECT_EQ(combo("TargetL")->currentIndex(), 0);
    EXPECT_EQ(spin("KbpsN")->text(), "標準");
    EXPECT_FALSE(check("VbrC")->isChecked());
    EXPECT_EQ(combo("RateL")->currentIndex(), 0);
    EXPECT_FALSE(check("StereoC")->isChecked());
    EXPECT_TRUE(check("CoverC")->isChecked());
    EXPECT_EQ(spin("CoverN")->text(), "元のサイズ");
    EXPECT_FALSE(check("LoudC")->isChecked());
    EXPECT_EQ(Control<QLineEdit>("ExtraOptionF", "SourceT")->text(), "");
    EXPECT_EQ(enabled(), "ConvertL");
    Click("ExtraOptionF", "Command2");
    Settle();

    struct Case {
        const char* name;
        int convert, target, kbps;
        bool vbr;
        int quality, rate;
        bool stereo, cover;
        int pixels;
        bool loud;
        const char* sources;
        std::string record; // B's lines after the plain ones
    };
    // A bit rate of 7 and a cover size of 15 are one below the least real values, 8 and 16; they
    // mean no value of its own and write no line. VBR works differently: quality 0 is real and is
    // written as convert-vbr=0, while an unticked VbrC writes nothing, whatever the quality. MP3
    // is the default target and has no line either.
    const Case cases[] = {
        {"off and all defaults: the record is as it always was", 0, 0, 7, false, 5, 0, false, true,
         15, false, "", ""},
        {"Opus at 96 kbps, at most 44.1 kHz, a small cover", 2, 2, 96, false, 2, 1, false, true,
         300, false, "",
         "convert=unplayable\nconvert-to=opus\nconvert-kbps=96\nconvert-max-rate=44100\n"
         "convert-cover-pixels=300\n"},
        {"MP3 at the best VBR quality, stereo, even, no cover, from two extensions", 1, 0, 320,
         true, 0, 2, true, false, 16, true, ".flac;.ape",
         "convert=lossless\nconvert-kbps=320\nconvert-vbr=0\nconvert-max-rate=48000\n"
         "convert-stereo=1\nconvert-cover=0\nconvert-cover-pixels=16\neven-loudness=1\n"
         "source-extensions=.flac;.ape\n"},
        {"AAC at the least bit rate", 1, 1, 8, false, 9, 0, false, true, 4096, false, "",
         "convert=lossless\nconvert-to=aac\nconvert-kbps=8\nconvert-cover-pixels=4096\n"},
        {"off keeps the other options as they show", 0, 1, 8, false, 9, 0, false, true, 15, false,
         ".wav", "convert-to=aac\nconvert-kbps=8\nsource-extensions=.wav\n"},
        {"all back to the defaults", 0, 0, 7, false, 9, 0, false, true, 15, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFor(1);
        combo("ConvertL")->setCurrentIndex(c.convert);
        combo("TargetL")->setCurrentIndex(c.target);
        spin("KbpsN")->setValue(c.kbps);
        check("VbrC")->setChecked(c.vbr);
        spin("VbrN")->setValue(c.quality);
        combo("RateL")->setCurrentIndex(c.rate);
        check("StereoC")->setChecked(c.stereo);
        check("CoverC")->setChecked(c.cover);
        spin("CoverN")->setValue(c.pixels);
        check("LoudC")->setChecked(c.loud);
        SetText("ExtraOptionF", "SourceT", c.sources);
        Click("ExtraOptionF", "Command1");
        Settle();
        EXPECT_EQ(Window("ExtraOptionF"), nullptr);
        // Case five shows that options are saved while the conversion is off: the file gets the
        // target, bit rate and extensions but no convert line.
        EXPECT_EQ(ReadNative(OptionsFile()), head + recordA + recordB + c.record);
        EXPECT_EQ(Ini(), ini);
        SetParState saved = SavedSettings();
        ASSERT_FALSE(LoadOptions(saved, services).problem);
        EXPECT_EQ(saved.Devices(1).Options, ProfileOptions{});
        // What was read back must equal what the program holds, so neither side has a value the
        // file does not carry.
        EXPECT_EQ(saved.Devices(2).Options, state.Devices(2).Options);
    }

    // Extensions that the options file cannot hold are refused, and nothing is saved.
    prompt.asked.clear();
    OpenFor(1);
    combo("ConvertL")->setCurrentIndex(1);
    // 0xD800 is half of a surrogate pair. Alone it has no UTF-8 form, and the options file is
    // UTF-8, so this text could not be read back as it was typed.
    Control<QLineEdit>("ExtraOptionF", "SourceT")->setText(QStringLiteral(".fl") + QChar(0xD800));
    Click("ExtraOptionF", "Command1");
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].contains(QStringLiteral("変換する拡張子")))
        << prompt.asked[0].toStdString();
    // The dialog stays open for a correction. Neither the file, still at the defaults of the last
    // case, nor the options in memory may have taken the conversion chosen above.
    EXPECT_NE(Window("ExtraOptionF"), nullptr);
    EXPECT_EQ(ReadNative(OptionsFile()), head + recordA + recordB);
    EXPECT_EQ(state.Devices(2).Options.convert, ConvertMode::Off);
    Click("ExtraOptionF", "Command2");
    Settle();
}

TEST_F(ExtraDialog, EachProfileTakesItsOwnOptionsThroughDeleteAddAndARestart) {
    // The two players share their name and destination, so only the profile's own record, and
    // no search by name, gives the one that stays its options.
    for (const char* folder : {"drive-E/P", "drive-E/C", "drive-E/D"})
        drives.temp().makeFolder(folder);
    const std::vector<DeviceProfile> profiles = {
        Profile("Player", "E:\\P"), Profile("Player", "E:\\P"), Profile("Card", "E:\\C")};
    {
        // The options file is made by the program's own save from a separate state with the same
        // three profiles in the same order, before the start that will read it. Each profile gets
        // a different option, so a mix-up shows.
        SetParState before;
        before.IniPath = u"C:\\Tumbleload\\tumbleload.ini";
        for (const DeviceProfile& p : profiles)
            before.Devices.push_back(p);
        // The header keeps its own count beside the list, so it is set to match the three profiles
        // added.
        before.Header.DeviceCount = 3;
        before.Devices(1).Options.freshRefills = 2;
        before.Devices(2).Options.playlist = true;
        before.Devices(2).Options.playlistName = u"second.m3u8";
        before.Devices(3).Options.autoRefill = true;
        // An invented identity, different from that of E:, so the expected file can show that
        // saving the list keeps the card's remembered volume instead of replacing it.
        before.Devices(3).Options.volume = u"vol C";
        ASSERT_TRUE(SaveOptions(ProgramOptions{}, before, services));
    }
    StartWith(profiles);
    const std::string startIni = Ini();
    Click("MainF", "Label5");

    // Row 0 is the player with fresh-refills 2. The one that stays has the same name and
    // destination, so only second.m3u8 and a 0 in its place show that it kept its own record.
    SelectRow(0);
    prompt.answers = {PromptAnswer::Yes};
    Click("MainOptionF", "Command2"); // delete the first player
    EXPECT_EQ(Ini(), startIni);       // a deletion waits for the next save
    Click("MainOptionF", "Command3"); // add D
    SetText("OptionF", "NameT", QStringLiteral("D"));
    SetText("OptionF", "ToT", QStringLiteral("E:\\D"));
    Click("OptionF", "Command3");
    ASSERT_EQ(state.Header.DeviceCount, 3);

    // Saving the new profile is expected to note the volume its destination is on. If E: gave no
    // identity, the text would be empty and the record below would leave the volume line out.
    const std::string volumeD = Utf16ToUtf8(services.VolumeIdentity(u'E').valueOr(u""));
    // Writes a record as the file has it, line by line in the same order. An empty playlist stands
    // for the option being off, with the default name still written; an empty volume writes no
    // line.
    const auto record = [](const std::string& name, const std::string& dest, int fresh,
                           const std::string& playlist, bool autoRefill,
                           const std::string& volume) {
        return "[profile]\nname=" + name + "\ndestination=" + dest +
               "\nfresh-refills=" + std::to_string(fresh) +
               "\nplaylist=" + (playlist.empty() ? "0" : "1") +
               "\nplaylist-name=" + (playlist.empty() ? "tumbleload.m3u8" : playlist) +
               "\nauto-refill=" + (autoRefill ? "1" : "0") + "\n" +
               (volume.empty() ? "" : "volume=" + volume + "\n");
    };
    const std::string head =
        "# Tumbleload options (UTF-8). Each [profile] follows the profile list.\n"
        "ask-before-run=0\n";
    // Player now comes first with the second player's options, the card follows with its own, and
    // D stands last with the defaults, so the records have moved with the list.
    EXPECT_EQ(ReadNative(OptionsFile()),
              head + record("Player", "E:\\P", 0, "second.m3u8", false, "") +
                  record("Card", "E:\\C", 0, "", true, "vol C") +
                  record("D", "E:\\D", 0, "", false, volumeD));

    // An option changed for the card rewrites the options file alone.
    const std::string savedIni = Ini();
    EXPECT_NE(savedIni, startIni);
    // After the deletion the rows are Player, Card and D, so row 1 is the card.
    OpenFor(1);
    Control<QCheckBox>("ExtraOptionF", "FreshC")->setChecked(true);
    Control<QSpinBox>("ExtraOptionF", "FreshN")->setValue(4);
    Click("ExtraOptionF", "Command1");
    EXPECT_EQ(Ini(), savedIni);
    EXPECT_EQ(ReadNative(OptionsFile()),
              head + record("Player", "E:\\P", 0, "second.m3u8", false, "") +
                  record("Card", "E:\\C", 4, "", true, "vol C") +
                  record("D", "E:\\D", 0, "", false, volumeD));

    // The next start gives each profile what it had.
    SetParState restarted = SavedSettings();
    ASSERT_FALSE(LoadOptions(restarted, services).problem);
    ASSERT_EQ(restarted.Devices.size(), 3);
    EXPECT_EQ(restarted.Devices(1).Options.playlistName, u"second.m3u8");
    EXPECT_EQ(restarted.Devices(1).Options.freshRefills, 0);
    EXPECT_EQ(restarted.Devices(2).Options.freshRefills, 4);
    EXPECT_EQ(restarted.Devices(2).Options.volume, u"vol C");
    EXPECT_FALSE(restarted.Devices(3).Options.autoRefill);
    // Compares every field of the three profiles, beyond the few named above, between the
    // restarted state and the running one.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(restarted.Devices(i).Options, state.Devices(i).Options) << i;
}

} // namespace
} // namespace tl::test
