// The main window: its frame, skin and labels, its position, and its state during a run.
#include "WindowTest.h"
#include "engine/StartRun.h"
#include "settings/Func.h"
#include "windows/MainF.h"
#include "windows/Resources.h"

#include <QLabel>
#include <QTest>

namespace tl::test {
namespace {

class MainWindow : public WindowTest {
protected:
    void SetUp() override { StartWith({Profile("Player", "E:\\Music")}); }
};

TEST_F(MainWindow, LoadsItsFrameAndTexts) {
    QWidget* main = Window("MainF");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->windowTitle(), "TLoad");
    EXPECT_EQ(main->size(), QSize(128, 192)); // the skin, unscaled, where no frame is drawn
    EXPECT_EQ(main->minimumSize(), main->maximumSize());
    EXPECT_EQ(main->windowType(), Qt::Tool);
    // The test is false only if neither bit is set, so either button alone would fail it.
    EXPECT_FALSE(main->windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(main->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(main->windowIcon().isNull());
    EXPECT_EQ(main->pos(), QPoint(0, 0)); // WinLeft and WinTop of a new settings file

    // Each box is left, top, width and height in the window. PercT, for example, spans x from 72
    // up to 97 and so overlaps PercL, which starts at 96, by one pixel.
    const struct {
        const char* name;
        QRect box;
        Qt::Alignment horizontal;
        const char* text;
    } labels[] = {
        {"Label6", {20, 20, 88, 80}, Qt::AlignLeft, ""},
        {"Label5", {13, 159, 103, 23}, Qt::AlignLeft, ""},
        {"MessL", {25, 125, 80, 17}, Qt::AlignLeft, "Tumbleload"},
        {"WorkL", {25, 137, 40, 17}, Qt::AlignLeft, ""},
        {"PercT", {72, 137, 25, 17}, Qt::AlignRight, ""},
        {"PercL", {96, 137, 17, 17}, Qt::AlignHCenter, ""},
    };
    for (const auto& l : labels) {
        auto* label = Control<QLabel>("MainF", l.name);
        EXPECT_EQ(label->geometry(), l.box) << l.name;
        // The mask drops the vertical bits, so a label that is also aligned to the top still
        // compares equal.
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, l.horizontal) << l.name;
        EXPECT_EQ(label->text(), QString::fromUtf8(l.text)) << l.name;
        // A filled background would cover the part of the skin that lies behind the label.
        EXPECT_FALSE(label->autoFillBackground()) << l.name;
    }
}

// MainClientSize is called directly, so these checks need no window and do not depend on the frame
// of the desktop they run on. The last argument is twips per pixel: an inch has 1440 twips, which
// gives 15 at 96 dots per inch and 12 at 120.
TEST(MainWindowSize, FollowsTheOuterSizeRule) {
    // Without a frame the design frame stands in; with the frame of a classic caption the
    // client keeps about the skin's size.
    EXPECT_EQ(MainClientSize(142, 142, QMargins(0, 16, 0, 0), 15.0), QSize(128, 192));
    EXPECT_EQ(MainClientSize(148, 142, QMargins(3, 22, 3, 3), 15.0), QSize(127, 192));
    // At 120 dots per inch twips per pixel change, the proportion does not.
    EXPECT_EQ(MainClientSize(142, 142, QMargins(0, 16, 0, 0), 12.0), QSize(128, 192));
}

// A few pixels are probed instead of comparing the whole picture, so small changes to the drawing
// pass as long as each area keeps its place and its rough colour.
TEST(Artwork, HasTheSizesOfTheSkinAndTheIcon) {
    const QImage skin = SkinPicture().toImage();
    EXPECT_EQ(skin.size(), QSize(128, 192));
    // value(0) gives an invalid size when the icon has no picture, so that case fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(ProgramIcon().availableSizes().value(0), QSize(64, 64));
    // The grey ground, the olive panel and the settings button's frame line.
    const QColor ground = skin.pixelColor(2, 2);
    EXPECT_NE(skin.pixelColor(60, 137), ground);
    EXPECT_GT(skin.pixelColor(60, 137).green(), skin.pixelColor(60, 137).blue());
    EXPECT_LT(skin.pixelColor(10, 170).lightness(), 100);
    EXPECT_LT(skin.pixelColor(64, 8).lightness(), ground.lightness()); // inside the round button
}

// The state holds twips and the window pixels, 15 twips to a pixel: 1500 and 3000 become 100 and
// 200, and on the way back 7 and 9 become 105 and 135.
TEST_F(MainWindow, AppliesAndStoresItsPositionInTwips) {
    // Closing stores the window's position in the state, so the new values must be set after the
    // close and before the next Show, which reads them.
    CloseBox("MainF");
    state.Header.WinLeft = 1500;
    state.Header.WinTop = 3000;
    flow.Show(WindowKind::Main);
    EXPECT_EQ(Window("MainF")->pos(), QPoint(100, 200));
    Window("MainF")->move(7, 9);
    Click("MainF", "Label5"); // keeps the program running
    CloseBox("MainF");
    EXPECT_EQ(state.Header.WinLeft, 105.f);
    EXPECT_EQ(state.Header.WinTop, 135.f);
    EXPECT_EQ(SavedSettings().Header.WinTop, 135.f);
}

// Closing the main window saves the settings. When that write fails, the user must be told the
// reason and the window must still go away.
TEST_F(MainWindow, ReportsASettingsFileThatCannotBeWritten) {
    services.failWrites = true;
    Click("MainF", "Label5");
    prompt.answers = {PromptAnswer::No}; // not again
    CloseBox("MainF");
    // This must stop the test on failure, because the next lines index into the list.
    ASSERT_EQ(prompt.asked.size(), 2);
    EXPECT_TRUE(prompt.asked[0].startsWith("設定ファイルを保存できませんでした。"));
    EXPECT_TRUE(prompt.asked[0].contains("no space left on the device"));
    EXPECT_EQ(Window("MainF"), nullptr); // the close itself goes ahead
}

// A library of three songs on C: and two players on E:.
class MainWindowRun : public WindowTest {
protected:
    // The base class is complete before this constructor runs, so its drives can be filled here.
    // The songs and the players' folders are in place before the program starts.
    MainWindowRun() {
        for (const char* song : {"a.mp3", "b.mp3", "c.mp3"})
            drives.temp().writeFile(std::string("drive-C/Music/") + song, "tune");
        drives.temp().makeFolder("drive-E/Player");
        drives.temp().makeFolder("drive-E/Card");
        StartWith({Profile("Player", "E:\\Player"), Profile("Card", "E:\\Card")});
    }
    // Counts the direct entries of the folder, subfolders included, without descending into them.
    // A missing folder throws, which GoogleTest reports as a failure.
    static int FilesIn(const std::filesystem::path& folder) {
        int count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
            ++count;
        return count;
    }
};

// The hook runs before each copy, inside the click that started the run, so its body sees the
// window in the middle of a run. Returning an empty Status lets the copy go ahead.
TEST_F(MainWindowRun, IsDisabledAndCannotCloseWhileTheRunGoesOn) {
    int copies = 0;
    services.beforeCopy = [&](const std::u16string&) {
        ++copies;
        QWidget* main = Window("MainF");
        // An ASSERT cannot be used here: it returns without a value, and this lambda must return a
        // Status.
        EXPECT_NE(main, nullptr);
        EXPECT_FALSE(main->isEnabled());
        // close() returns false when the window refuses the close event.
        EXPECT_FALSE(main->close());
        Click("MainF", "Label6"); // no second run
        Click("MainF", "Label5");
        EXPECT_EQ(Window("MainOptionF"), nullptr);
        return Status{};
    };
    Click("MainF", "Label6");
    // Three songs for each of two players make 6. A second run started by the click inside the
    // hook would raise the count.
    EXPECT_EQ(copies, 6);
    EXPECT_TRUE(Window("MainF")->isEnabled());
    // The number counts the players that were filled, not the songs that were copied.
    EXPECT_EQ(Text("MainF", "MessL"), "2 Finished.");
    for (const char* label : {"WorkL", "PercT", "PercL"})
        EXPECT_EQ(Text("MainF", label), "") << label;
    EXPECT_EQ(FilesIn(Native('E', "Card")), 3);
}

// A run must keep to the profiles it started with. Card is deleted before the first copy, yet this
// run still fills it and reports 2; only the run after it sees one profile.
TEST_F(MainWindowRun, ProfilesDeletedDuringTheRunReachOnlyTheNextRun) {
    bool deleted = false;
    services.beforeCopy = [&](const std::u16string&) {
        // The hook is called before every copy, but the profile may be deleted only once. Without
        // the flag the second call would try to select a row that is gone.
        if (!deleted) {
            deleted = true;
            // The settings window is opened through the flow because clicks on the disabled main
            // window have no effect.
            flow.Show(WindowKind::Settings);
            // Rows count from 0, so this is Card, the second profile.
            SelectRow(1);
            // The answer must be queued before the click, since the question comes up while the
            // click is being handled.
            prompt.answers.push_back(PromptAnswer::Yes);
            Click("MainOptionF", "Command2");
        }
        return Status{};
    };
    Click("MainF", "Label6");
    EXPECT_EQ(state.Header.DeviceCount, 1);
    EXPECT_EQ(Text("MainF", "MessL"), "2 Finished.");
    EXPECT_EQ(FilesIn(Native('E', "Card")), 3);

    services.beforeCopy = nullptr;
    Click("MainF", "Label6");
    EXPECT_EQ(Text("MainF", "MessL"), "1 Finished.");
}

// The copy of b.mp3 fails on both players, which gives the 2 files in the report. The run goes on
// past the failures and still ends with both players finished.
TEST_F(MainWindowRun, ShowsFailuresAfterTheClosingMessage) {
    // The return type is spelled out because the two returns, an Error and empty braces, would not
    // let the compiler deduce one.
    services.beforeCopy = [](const std::u16string& source) -> Status {
        if (source.ends_with(u"b.mp3"))
            return Error{std::make_error_code(std::errc::permission_denied), source + u": denied"};
        return {};
    };
    QString messageAtReport;
    // Records what the main window says at the moment the report appears. If the report came
    // before the closing message, an earlier text would be caught here.
    prompt.onAsk = [&](const QString&) { messageAtReport = Text("MainF", "MessL"); };
    Click("MainF", "Label6");
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].startsWith("2 件のファイルを処理できませんでした。"));
    EXPECT_TRUE(prompt.asked[0].contains("C:\\Music\\b.mp3: denied"));
    EXPECT_EQ(messageAtReport, "2 Finished.");
}

// The profile's drive Q: is not there, so nothing can be filled. That is told by the label alone,
// without a message box.
TEST_F(WindowTest, RunWithoutDeviceSaysNoDevice) {
    StartWith({Profile("Player", "Q:\\Music")});
    Click("MainF", "Label6");
    EXPECT_EQ(Text("MainF", "MessL"), "No Device.");
    EXPECT_EQ(Text("MainF", "WorkL"), "");
    EXPECT_TRUE(prompt.asked.isEmpty());
}

// A valid file is written first and then altered in one byte, so the damage is exactly the one
// meant here and everything else in the file is sound.
TEST_F(WindowTest, DamagedSettingsAreReportedOnceOverTheMainWindow) {
    // One whole profile where the file announces two.
    SetParState one;
    one.IniPath = u"C:\\Tumbleload\\tumbleload.ini";
    one.Header.LibraryPath = u"C:\\Music";
    one.Devices.push_back(Profile("Player", "E:\\Music"));
    one.Header.DeviceCount = 1;
    ASSERT_TRUE(SaveSettings(one, services).ok());
    std::string bytes = ReadNative(Native('C', "Tumbleload/tumbleload.ini"));
    // This byte belongs to the stored number of devices. With 2 in it the file promises a second
    // profile whose data never comes.
    bytes[18] = 2;
    drives.temp().writeFile("drive-C/Tumbleload/tumbleload.ini", bytes);
    // The program is started directly, so that it meets the damaged file just written. The
    // fixture's state is separate from the one used to write that file.
    Main(state, services, flow);
    EXPECT_EQ(OpenWindows(), QStringList{"MainF"});
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].contains("C:\\Tumbleload\\tumbleload.ini.damaged"));
}

TEST_F(MainWindowRun, ADoubleClickOnTheStartHotspotStartsOneRun) {
    int copies = 0;
    services.beforeCopy = [&](const std::u16string&) {
        ++copies;
        return Status{};
    };
    // The events of a double click as the window system delivers them: press, release, then
    // the second press as a double click, and its release.
    QWidget* start = Control("MainF", "Label6");
    // The point is relative to the label, whose box is 88 by 80, so it lies well inside.
    const QPointF at(10, 10);
    QTest::mousePress(start, Qt::LeftButton, {}, at.toPoint());
    QTest::mouseRelease(start, Qt::LeftButton, {}, at.toPoint());
    QMouseEvent second(QEvent::MouseButtonDblClick, at, start->mapToGlobal(at), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the release below comes after it as in a
    // real double click.
    QCoreApplication::sendEvent(start, &second);
    QTest::mouseRelease(start, Qt::LeftButton, {}, at.toPoint());
    // Anything a second start might have left waiting must have its chance to run before the
    // copies are counted.
    Settle();
    EXPECT_EQ(copies, 6); // three songs on each of the two players, once
    EXPECT_EQ(Text("MainF", "MessL"), "2 Finished.");
}

TEST_F(MainWindowRun, StatusStaysReadableInsideThePanelWhileDisabled) {
    QImage during;
    services.beforeCopy = [&](const std::u16string&) {
        // One picture is enough, and it has to be taken in here, since the window is disabled only
        // while the run goes on.
        if (during.isNull()) {
            QWidget* main = Window("MainF");
            EXPECT_FALSE(main->isEnabled());
            // Known texts are put in by hand, so the ink counted below does not depend on how far
            // the run has come.
            Control<QLabel>("MainF", "WorkL")->setText("COPY");
            Control<QLabel>("MainF", "PercT")->setText("39");
            during = main->grab().toImage();
        }
        return Status{};
    };
    Click("MainF", "Label6");
    // A null picture would mean that the hook was never called, and the pixel checks below would
    // say nothing.
    ASSERT_FALSE(during.isNull());
    const QColor panel = SkinPicture().toImage().pixelColor(60, 140);
    for (const char* name : {"MessL", "WorkL", "PercT", "PercL"}) {
        SCOPED_TRACE(name);
        auto* label = Control<QLabel>("MainF", name);
        const QPalette& p = label->palette();
        // Qt keeps separate colours for disabled widgets, as a rule greyed ones. They must be
        // equal to the active colours here, because the window is disabled just when its status
        // matters.
        EXPECT_EQ(p.color(QPalette::Disabled, QPalette::WindowText),
                  p.color(QPalette::Active, QPalette::WindowText));
        EXPECT_LT(p.color(QPalette::Disabled, QPalette::WindowText).lightness(), 60);
        // The text hangs from the box's top and ends above the panel's bottom edge at 149.
        EXPECT_TRUE(label->alignment() & Qt::AlignTop);
        // For the labels at y 137 this leaves 12 pixels for a line of text; MessL at 125 has 24.
        EXPECT_LE(label->y() + QFontMetrics(label->font()).height(), 149);
    }
    // "COPY" is painted in dark ink on the panel while the window is disabled.
    int dark = 0;
    // The scanned area is WorkL's box, x from 25 up to 65, cut off at the panel's bottom edge: 40
    // by 12 pixels. A pixel counts as ink when it is less than half as light as the panel.
    for (int y = 137; y < 149; ++y)
        for (int x = 25; x < 65; ++x)
            if (during.pixelColor(x, y).lightness() < panel.lightness() / 2)
                ++dark;
    EXPECT_GT(dark, 10);
}

TEST_F(WindowTest, WithoutALockTheSettingsShowButNoRunStarts) {
    drives.temp().writeFile("drive-C/Music/new.mp3", "a song");
    drives.temp().writeFile("drive-E/Music/old.mp3", "an old song");
    // Set before the start, so that the program never holds the lock. The start itself stays
    // silent about that; the message comes only with the attempt to run.
    services.failLocks = true;
    StartWith({Profile("Player", "E:\\Music")});
    EXPECT_EQ(OpenWindows(), QStringList{"MainF"});
    EXPECT_TRUE(prompt.asked.isEmpty());

    Click("MainF", "Label6");
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].startsWith(
        "設定ファイルのロックを取得できないため、補充を開始できません。"));
    EXPECT_TRUE(
        prompt.asked[0].contains("C:\\Tumbleload\\tumbleload.ini.lock: Read-only file system"));
    // The two songs have different names and contents, so a run that started after all would show,
    // either by new.mp3 arriving or by old.mp3 being gone or changed.
    EXPECT_EQ(test::EntriesOf(Native('E', "Music")), std::vector<std::string>{"old.mp3"});
    EXPECT_EQ(ReadNative(Native('E', "Music/old.mp3")), "an old song");
    EXPECT_NE(Text("MainF", "MessL"), "1 Finished.");
    // The settings window still opens on the profiles.
    Click("MainF", "Label5");
    EXPECT_EQ(OpenWindows(), QStringList({"MainF", "MainOptionF"}));
}

// Filling this device would alter the library itself, so the run has to leave it alone and say so.
// The message is compared whole, with the profile, its folder and the reason.
TEST_F(WindowTest, ARunSaysWhyADeviceFolderInsideTheLibraryWasLeftAlone) {
    drives.temp().writeFile("drive-C/Music/a.mp3", "a");
    drives.temp().writeFile("drive-C/Music/b.mp3", "b");
    drives.temp().writeFile("drive-C/Music/Sub/c.mp3", "c");
    StartWith({Profile("Player", "C:\\Music\\Sub")});
    Click("MainF", "Label6");
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(prompt.asked[0], QStringLiteral("次のデバイスは変更しませんでした。\n"
                                              "Player（C:\\Music\\Sub）\n"
                                              "    転送先のフォルダがライブラリのフォルダ "
                                              "C:\\Music の中にあります。"));
    EXPECT_EQ(Text("MainF", "MessL"), "No Device.");
    EXPECT_EQ(ReadNative(Native('C', "Music/Sub/c.mp3")), "c");
    // a.mp3 lies in the library's top folder and would appear in Sub if the device had been
    // filled.
    EXPECT_FALSE(std::filesystem::exists(Native('C', "Music/Sub/a.mp3")));
    EXPECT_FALSE(std::filesystem::exists(Native('C', "Tumbleload/tumbleload-options.txt")));
}

// The report is put together by hand, as one run would hardly yield all these cases. Its three
// parts must come as three messages in a fixed order: the library, the skipped devices together,
// then the failed files.
TEST_F(WindowTest, RunReportsAnUnreadableLibraryAndSkippedDevices) {
    StartWith({Profile("Player", "E:\\Music")});
    RunReport report;
    report.libraryUnreadable = RunFailure{u"C:\\Music", u"C:\\Music: Permission denied"};
    // The last field names the library folder and is filled only for ContainsLibrary, whose text
    // quotes it; the other reasons leave it empty.
    report.skipped = {{u"Player", u"E:\\Music", SkipReason::NoMatchingLibraryFile, {}},
                      {u"Card", u"E:\\Card", SkipReason::NegativeCapacity, {}},
                      {u"Other", u"F:\\Card", SkipReason::OtherVolume, {}},
                      {u"Root", u"C:\\", SkipReason::ContainsLibrary, u"C:\\Music"}};
    report.failures = {{u"E:\\a.mp3", u"E:\\a.mp3: denied"}};
    ReportRun(flow, Window("MainF"), report);
    ASSERT_EQ(prompt.asked.size(), 3);
    EXPECT_TRUE(prompt.asked[0].startsWith("ライブラリのフォルダを読み込めませんでした。"));
    EXPECT_TRUE(prompt.asked[0].contains("C:\\Music: Permission denied"));
    EXPECT_TRUE(prompt.asked[1].contains(
        "Player（E:\\Music）\n    ライブラリに転送できるファイルがありません。"));
    EXPECT_TRUE(prompt.asked[1].contains(
        "Card（E:\\Card）\n    転送する容量が 0 より小さく設定されています。"));
    EXPECT_TRUE(prompt.asked[1].contains(
        "Other（F:\\Card）\n    同じ名前のフォルダが別のボリュームにあります。"));
    EXPECT_TRUE(prompt.asked[1].contains(
        "Root（C:\\）\n    転送先のフォルダの中にライブラリのフォルダ C:\\Music があります。"));
    EXPECT_TRUE(prompt.asked[2].startsWith("1 件のファイルを処理できませんでした。"));

    prompt.asked.clear();
    // A report with nothing in it must not open an empty message box.
    ReportRun(flow, Window("MainF"), RunReport{});
    EXPECT_TRUE(prompt.asked.isEmpty());
}

} // namespace
} // namespace tl::test
