// Paths in the dialogs' boxes: native paths typed, dropped or picked in the system's folder
// dialog take their letter form; the right-click menu lists the drives; folders that code page
// 932 cannot name are kept exactly beside the settings file, and a run draws from them.
#include "TempDir.h"
#include "WindowTest.h"
#include "base/Text.h"
#include "settings/Func.h"
#include "settings/MainC.h"
#include "settings/Options.h"
#include "settings/SettingsCodec.h"
#include "windows/Texts.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

namespace tl::test {
namespace {

namespace fs = std::filesystem;

// The path is passed on as UTF-16, the encoding QString itself uses, so letters such as é and 曲
// come through whole.
QString NativeText(const fs::path& path) {
    return QString::fromStdU16String(path.u16string());
}

// The dialog's right-click menu as a right click on its free room opens it.
QMenu* OpenPathMenu(const char* window) {
    QWidget* w = Window(window);
    // The event carries the point twice, relative to the window and on the screen, as a real right
    // click does.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(w, &click);
    // sendEvent returns after the window has handled the click, so the menu must exist as its
    // child by now. Throwing when it does not spares the callers a null check and still fails the
    // test.
    auto* menu = w->findChild<QMenu*>(QStringLiteral("PathMenu"));
    if (!menu)
        throw std::runtime_error("no path menu");
    return menu;
}

// Returns null when no action has the name. Some tests check for just that, while those that
// trigger the action count on it being there.
QAction* MenuAction(QMenu* menu, const char* name) {
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}

// Plays a drag as two events, first the enter and then the drop. The drop is sent whatever the
// target answered to the enter, so the target's own handling of the drop is tested too. Both
// events only point to the data, which therefore has to outlive them.
void DropText(QWidget* target, const QString& text) {
    QMimeData data;
    data.setText(text);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// One dialog under test: its window, the line edit for the path, and the label that must ignore
// dropped text.
struct Box {
    const char* window;
    const char* box;
    const char* dropLabel;
};

void PrintTo(const Box& b, std::ostream* out) {
    *out << b.window;
}

// Either dialog, opened from the settings window over drives C: and E:.
class PathBox : public WindowTest, public ::testing::WithParamInterface<Box> {
protected:
    // Each test runs once per dialog, and the two open differently: the device dialog needs a
    // selected profile before Command1, the library dialog only Command5. The folders are made
    // before the program starts.
    void SetUp() override {
        drives.temp().makeFolder("drive-E/Music");
        drives.temp().makeFolder("drive-E/Rock");
        drives.temp().makeFolder("drive-E/曲");
        StartWith({Profile("Player", "E:\\Music")});
        Click("MainF", "Label5");
        // The name is made a std::string because comparing two char pointers would compare
        // addresses, not letters.
        if (std::string(GetParam().window) == "OptionF") {
            SelectRow(0);
            Click("MainOptionF", "Command1");
        } else {
            Click("MainOptionF", "Command5");
        }
    }
    QLineEdit* box() { return Control<QLineEdit>(GetParam().window, GetParam().box); }
    // Gives the system's own path of something on drive E:, built on the folder that stands for
    // the drive. u8path reads the name as UTF-8, which 曲 needs.
    QString native(const std::string& relative) {
        return NativeText(drives.dropRoot('E') / fs::u8path(relative));
    }
    // Changing the box must not touch the state before the dialog is confirmed. Devices counts
    // from 1, so Devices(1) is the only profile here.
    void expectNothingStored() {
        EXPECT_EQ(state.Header.LibraryPath, u"C:\\Music");
        EXPECT_EQ(state.Devices(1).DestPath, u"E:\\Music");
    }
};

TEST_P(PathBox, ATypedNativePathTakesItsLetterFormWhenADriveHoldsIt) {
    const struct {
        QString typed, expected;
    } cases[] = {
        {native("Rock"), QStringLiteral("E:\\Rock")},
        {native("曲") + QStringLiteral("/"), QStringLiteral("E:\\曲")},
        {NativeText(drives.dropRoot('E')), QStringLiteral("E:\\")},
        // On no lettered drive, and already in letter form: as typed.
        {QStringLiteral("/nowhere/at all"), QStringLiteral("/nowhere/at all")},
        {QStringLiteral("E:\\Rock"), QStringLiteral("E:\\Rock")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        box()->setText(c.typed);
        // setText does not emit this signal. It is sent by hand to stand for the user leaving the
        // box, which is when the text is converted.
        emit box()->editingFinished();
        EXPECT_EQ(box()->text(), c.expected);
    }
    EXPECT_TRUE(prompt.asked.isEmpty());
    expectNothingStored();
}

// editingFinished is deliberately not sent here, so the confirming button has to convert the path
// on its own.
TEST_P(PathBox, ANativePathTypedAndConfirmedAtOnceIsStoredInLetterForm) {
    box()->setText(native("Rock"));
    if (std::string(GetParam().window) == "OptionF")
        Click("OptionF", "Command3");
    else
        Click("LibSetF", "Command1");
    Settle();
    // Confirming the device dialog can bring up a message about the capacity, which is not the
    // subject here. It is taken out so that the next check still catches any other message.
    prompt.asked.removeIf([](const QString& m) { return m.startsWith(u"転送する容量（"); });
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'|').toStdString();
    if (std::string(GetParam().window) == "OptionF") {
        EXPECT_EQ(state.Devices(1).DestPath, u"E:\\Rock");
        EXPECT_EQ(state.Devices(1).DestSubPath, u"Rock");
        // The device dialog writes the settings file when it is confirmed. The library dialog
        // changes only the state, so for it there is no file to check.
        EXPECT_EQ(SavedSettings().Devices(1).DestPath, u"E:\\Rock");
    } else {
        EXPECT_EQ(state.Header.LibraryPath, u"E:\\Rock");
    }
}

TEST_P(PathBox, ANativePathDroppedAsTextOnTheBoxReplacesItInLetterForm) {
    // The box held E:\Music before, so an exact match proves that the drop replaced the text and
    // did not insert into it.
    DropText(box(), native("Rock"));
    EXPECT_EQ(box()->text(), "E:\\Rock");
    // Text that no drive holds is the box's own to insert.
    DropText(box(), QStringLiteral("/nowhere"));
    // Only containment is checked, because where the box inserts the text depends on its cursor.
    EXPECT_TRUE(box()->text().contains(QStringLiteral("/nowhere")));
    // On the label, text does nothing.
    box()->setText(QStringLiteral("E:\\Music"));
    DropText(Control(GetParam().window, GetParam().dropLabel), native("Rock"));
    EXPECT_EQ(box()->text(), "E:\\Music");
    EXPECT_TRUE(prompt.asked.isEmpty());
    expectNothingStored();
}

TEST_P(PathBox, TheFolderDialogOfTheMenuFillsTheBoxInLetterForm) {
    box()->setText(QStringLiteral("E:\\Music"));
    // Three replies for the three times the folder dialog is opened below, used in order: a folder
    // on E:, an empty text for a cancelled dialog, and a folder that no drive holds.
    prompt.folders = {native("曲"), QString(), QStringLiteral("/nowhere")};
    MenuAction(OpenPathMenu(GetParam().window), "PickFolder")->trigger();
    EXPECT_EQ(box()->text(), "E:\\曲");
    ASSERT_EQ(prompt.pickStarts.size(), 1);
    // It opens where the box points.
    EXPECT_TRUE(prompt.pickStarts[0].endsWith(QStringLiteral("Music")))
        << prompt.pickStarts[0].toStdString();
    EXPECT_TRUE(prompt.asked.isEmpty());

    // Cancelled: nothing changes.
    MenuAction(OpenPathMenu(GetParam().window), "PickFolder")->trigger();
    EXPECT_EQ(box()->text(), "E:\\曲");
    EXPECT_TRUE(prompt.asked.isEmpty());

    // A folder on no drive with a letter is said, and the box stays.
    MenuAction(OpenPathMenu(GetParam().window), "PickFolder")->trigger();
    EXPECT_EQ(box()->text(), "E:\\曲");
    EXPECT_EQ(prompt.asked, QStringList{NoLetteredDriveText(QStringLiteral("/nowhere"))});
    // An empty queue shows that each of the three menu picks really asked for a folder.
    EXPECT_TRUE(prompt.folders.empty());
    expectNothingStored();
    // The shell button is still there.
    EXPECT_TRUE(Control(GetParam().window,
                        std::string(GetParam().window) == "OptionF" ? "Command1" : "Command5")
                    ->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Windows, PathBox,
                         ::testing::Values(Box{"OptionF", "ToT", "Label2"},
                                           Box{"LibSetF", "FromFT", "Label5"}),
                         [](const auto& info) { return std::string(info.param.window); });

// The names of the actions are compared as a whole list, which fixes both the set of drives and
// their order by letter.
TEST_F(WindowTest, TheDeviceDialogsMenuListsEachDriveWithWhatItIsKnownBy) {
    drives.temp().makeFolder("drive-E/Music");
    StartWith({Profile("Player", "E:\\Music")});
    Click("MainF", "Label5");
    SelectRow(0);
    Click("MainOptionF", "Command1");
    QMenu* menu = OpenPathMenu("OptionF");
    QStringList drivesListed;
    for (QAction* a : menu->actions())
        if (a->objectName().startsWith(u"Drive"))
            drivesListed.push_back(a->objectName());
    EXPECT_EQ(drivesListed, (QStringList{"DriveC", "DriveE", "DriveJ"}));
#ifndef _WIN32
    // On Linux the folder each drive is mounted on.
    EXPECT_EQ(MenuAction(menu, "DriveE")->text(),
              QStringLiteral("E:  ") + NativeText(drives.root('E')));
#else
    EXPECT_TRUE(MenuAction(menu, "DriveE")->text().startsWith(QStringLiteral("E:")));
#endif
    // A drive without media: its letter alone.
    EXPECT_EQ(MenuAction(menu, "DriveJ")->text(), "J:");
    // Choosing a drive puts its root in the box and nothing more; the stored path stays until the
    // dialog is confirmed.
    MenuAction(menu, "DriveE")->trigger();
    EXPECT_EQ(Text("OptionF", "ToT"), "E:\\");
    EXPECT_EQ(state.Devices(1).DestPath, u"E:\\Music");

    // The library dialog's menu has the folder dialog only.
    CloseBox("OptionF");
    Click("MainOptionF", "Command5");
    QMenu* library = OpenPathMenu("LibSetF");
    EXPECT_NE(MenuAction(library, "PickFolder"), nullptr);
    EXPECT_EQ(MenuAction(library, "DriveE"), nullptr);
}

// Folders whose names code page 932 cannot hold.
class ExactPaths : public WindowTest {
protected:
    // The letter é is missing from code page 932, so the settings file can hold Zoé only as Zo?.
    // The folders exist on both drives, so no path is refused for a missing folder.
    void SetUp() override {
        drives.temp().makeFolder("drive-C/Zoé");
        drives.temp().makeFolder("drive-E/Zoé");
        drives.temp().makeFolder("drive-E/Music");
    }
    std::string iniBytes() { return ReadNative(Native('C', "Tumbleload/tumbleload.ini")); }
    std::string optionsText() {
        return ReadNative(Native('C', "Tumbleload/tumbleload-options.txt"));
    }
    // The settings file as the encoder writes it for these texts as code page 932 holds them.
    std::string storedBytes(const std::u16string& library, const std::u16string& dest) {
        // Starting from the settings as saved keeps all other fields equal to the file's, so a
        // comparison with the file turns on the path texts alone.
        SetParState s = SavedSettings();
        s.Header.LibraryPath = library;
        s.Devices(1).DestPath = dest;
        // The sub path is derived again from the new folder, E:\Zo? giving Zo?, so that both
        // fields agree as they do in the file.
        s.Devices(1).DestSubPath = WithoutDrivePart(dest);
        return EncodeSettings(s.Header, s.Devices).value();
    }
};

// The same two folders must come out in three forms: exact in the state, with a question mark in
// the settings file, and exact again in the options file.
TEST_F(ExactPaths, AreChosenInTheDialogsAndKeptBesideTheSettingsFile) {
    StartWith({Profile("Player", "E:\\Music")});
    Click("MainF", "Label5");
    Click("MainOptionF", "Command5");
    SetText("LibSetF", "FromFT", QStringLiteral("C:\\Zoé"));
    Click("LibSetF", "Command1");
    SelectRow(0);
    Click("MainOptionF", "Command1");
    SetText("OptionF", "ToT", QStringLiteral("E:\\Zoé"));
    Click("OptionF", "Command3");
    prompt.asked.removeIf([](const QString& m) { return m.startsWith(u"転送する容量（"); });
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'|').toStdString();
    EXPECT_EQ(state.Header.LibraryPath, u"C:\\Zoé");
    EXPECT_EQ(state.Devices(1).DestPath, u"E:\\Zoé");
    EXPECT_EQ(state.Devices(1).DestSubPath, u"Zoé");

    // The settings file's bytes are the encoder's for the texts with "?"; the options file
    // holds the exact ones.
    EXPECT_EQ(iniBytes(), storedBytes(u"C:\\Zo?", u"E:\\Zo?"));
    // The line break is part of the search, so a longer path that merely begins with this one
    // would not pass.
    EXPECT_NE(optionsText().find("library=C:\\Zoé\n"), std::string::npos) << optionsText();
    EXPECT_NE(optionsText().find("destination=E:\\Zoé\n"), std::string::npos) << optionsText();
}

// No profile is confirmed here, so nothing is saved until the windows close. That save must write
// the exact library path to the options file as well.
TEST_F(ExactPaths, ALibraryChangedAloneIsKeptWithTheNextSave) {
    StartWith({Profile("Player", "E:\\Music")});
    Click("MainF", "Label5");
    Click("MainOptionF", "Command5");
    SetText("LibSetF", "FromFT", QStringLiteral("C:\\Zoé"));
    Click("LibSetF", "Command1");
    CloseBox("MainOptionF");
    CloseBox("MainF");
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'|').toStdString();
    EXPECT_EQ(iniBytes(), storedBytes(u"C:\\Zo?", u"E:\\Music"));
    EXPECT_NE(optionsText().find("library=C:\\Zoé\n"), std::string::npos) << optionsText();
    SetParState loaded = SavedSettings();
    // The settings must be loaded first: they give C:\Zo?, and the options then put the exact
    // C:\Zoé in its place.
    LoadOptions(loaded, services);
    EXPECT_EQ(loaded.Header.LibraryPath, u"C:\\Zoé");
}

// Two files have to work together here, the settings file with the replaced letters and the
// options file with the exact texts. Each place that shows a path is then checked after a fresh
// start.
TEST_F(ExactPaths, AreShownAgainAtTheNextStart) {
    // Saved as an earlier session of the program saved them.
    SetParState saved;
    saved.IniPath = u"C:\\Tumbleload\\tumbleload.ini";
    saved.Header.LibraryPath = u"C:\\Zoé";
    saved.Devices.push_back(Profile("Player", "E:\\Zoé"));
    saved.Devices(1).DestSubPath = u"Zoé";
    saved.Header.DeviceCount = 1;
    ASSERT_TRUE(SaveSettings(saved, services));
    ASSERT_TRUE(SaveOptions(ProgramOptions{}, saved, services));
    Main(state, services, flow);
    Click("MainF", "Label5");
    EXPECT_EQ(Text("MainOptionF", "FromFL"), "C:\\Zoé");
    SelectRow(0);
    Click("MainOptionF", "Command1");
    EXPECT_EQ(Text("OptionF", "ToT"), "E:\\Zoé");
    CloseBox("OptionF");
    Click("MainOptionF", "Command5");
    EXPECT_EQ(Text("LibSetF", "FromFT"), "C:\\Zoé");
    EXPECT_TRUE(prompt.asked.isEmpty());
}

// An exact text may stand in only for the path it was saved with. C:\Zoé would be stored as
// C:\Zo?, which is not the C:\Music in the settings file, so it must not be used. The folder does
// exist, so its being missing cannot be the reason.
TEST_F(ExactPaths, AStaleExactTextIsIgnored) {
    // The options file names a folder that the settings file no longer holds.
    drives.temp().writeFile("drive-C/Tumbleload/tumbleload-options.txt",
                            "ask-before-run=0\nlibrary=C:\\Zoé\n[profile]\nname=Player\n"
                            "destination=E:\\Zoé\n");
    StartWith({Profile("Player", "E:\\Music")});
    Click("MainF", "Label5");
    EXPECT_EQ(Text("MainOptionF", "FromFL"), "C:\\Music");
    SelectRow(0);
    Click("MainOptionF", "Command1");
    EXPECT_EQ(Text("OptionF", "ToT"), "E:\\Music");
}

// Paths may go beyond code page 932 because the options file keeps them, but a profile's name may
// not. Both refusals must name the character and leave the stored profile unchanged.
TEST_F(ExactPaths, OnlyWhatNotEvenTheOptionsFileCanKeepIsRefusedAndTheCharacterNamed) {
    StartWith({Profile("Player", "E:\\Music")});
    Click("MainF", "Label5");
    SelectRow(0);
    Click("MainOptionF", "Command1");
    // U+DC80 is half of a surrogate pair standing alone. It is no character and has no valid UTF-8
    // form, so the options file cannot keep it either.
    SetText("OptionF", "ToT", QStringLiteral("E:\\a") + QChar(0xDC80));
    Click("OptionF", "Command3");
    EXPECT_EQ(prompt.asked,
              QStringList{"「転送先」の文字 U+DC80 は、設定ファイルに保存できません。"});
    EXPECT_EQ(state.Devices(1).DestPath, u"E:\\Music");
    prompt.asked.clear();
    // The path is made valid again, so that the second attempt can fail only because of the name.
    SetText("OptionF", "ToT", QStringLiteral("E:\\Music"));
    SetText("OptionF", "NameT", QStringLiteral("Zoé"));
    Click("OptionF", "Command3");
    EXPECT_EQ(prompt.asked,
              QStringList{"「設定の名前」の文字 é (U+00E9) は、設定ファイルに保存できません。"});
    EXPECT_EQ(state.Devices(1).Name, u"Player");
}

// The exact folder names must carry through to the files themselves, on both the library's and the
// player's side. Were the run to use the names with question marks, it would find neither folder.
TEST_F(ExactPaths, ARunDrawsFromALibraryFolderNamedOutsideCodePage932) {
    drives.temp().writeFile("drive-C/Zoé/a.mp3", "song a");
    drives.temp().writeFile("drive-C/Zoé/Café/b.mp3", "song b");
    drives.temp().writeFile("drive-E/Zoé/old.mp3", "old");
    SetParState saved;
    saved.IniPath = u"C:\\Tumbleload\\tumbleload.ini";
    saved.Header.LibraryPath = u"C:\\Zoé";
    saved.Devices.push_back(Profile("Player", "E:\\Zoé"));
    saved.Devices(1).DestSubPath = u"Zoé";
    saved.Header.DeviceCount = 1;
    ASSERT_TRUE(SaveSettings(saved, services));
    ASSERT_TRUE(SaveOptions(ProgramOptions{}, saved, services));
    // Kept from before the start, to show at the end that neither the start nor the run rewrote
    // the settings file with other bytes.
    const std::string ini = iniBytes();
    Main(state, services, flow);
    Click("MainF", "Label6");
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'|').toStdString();
    // The player's old song is gone, and b.mp3 from the subfolder Café lies directly in the
    // player's folder, without the subfolder.
    EXPECT_EQ(EntriesOf(Native('E', "Zoé")), (std::vector<std::string>{"a.mp3", "b.mp3"}));
    EXPECT_EQ(ReadNative(Native('E', "Zoé/a.mp3")), "song a");
    EXPECT_EQ(ReadNative(Native('E', "Zoé/b.mp3")), "song b");
    EXPECT_EQ(ReadNative(Native('C', "Zoé/Café/b.mp3")), "song b"); // the library as it was
    EXPECT_EQ(iniBytes(), ini);
}

} // namespace
} // namespace tl::test
