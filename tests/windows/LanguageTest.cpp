// The windows in English and in Japanese: the language chosen, every text translated, and no
// text cut off by its box in either language.
#include "windows/Language.h"

#include "WindowTest.h"
#include "windows/ElidedLabel.h"
#include "windows/MessageFont.h"
#include "windows/Prompt.h"
#include "windows/Texts.h"
#include "windows/TrayWatch.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QXmlStreamReader>
#include <algorithm>

namespace tl::test {
namespace {

TEST(Language, TheForcedLanguageWinsOverTheLocale) {
    struct Case {
        const char* forced;
        QLocale::Language locale;
        Language expected;
    };
    const Case cases[] = {
        {"", QLocale::Japanese, Language::Japanese},
        {"", QLocale::English, Language::English},
        {"", QLocale::German, Language::English},
        {"en", QLocale::Japanese, Language::English},
        {"ja", QLocale::English, Language::Japanese},
        {" EN ", QLocale::Japanese, Language::English},
        {"fr", QLocale::Japanese, Language::Japanese},
        {"fr", QLocale::French, Language::English},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("forced \"") + c.forced + "\", locale " +
                     QLocale::languageToString(c.locale).toStdString());
        EXPECT_EQ(ChooseLanguage(QString::fromLatin1(c.forced), QLocale(c.locale)), c.expected);
    }
}

// Every message of the translation file has an English text.
TEST(Language, TheTranslationFileTranslatesEveryText) {
    QFile file(QStringLiteral(TUMBLELOAD_TS_FILE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << TUMBLELOAD_TS_FILE;
    QXmlStreamReader xml(&file);
    int messages = 0;
    int plurals = 0;
    QString source;
    bool numerus = false;
    const auto checkText = [&](const QString& text) {
        EXPECT_FALSE(text.isEmpty()) << source.toStdString();
        EXPECT_FALSE(HasJapanese(text)) << text.toStdString();
        EXPECT_EQ(source.count(QLatin1Char('%')), text.count(QLatin1Char('%')))
            << source.toStdString();
    };
    while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("message")) {
            numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            ++messages;
            const bool unfinished = xml.attributes().hasAttribute(QLatin1String("type"));
            EXPECT_FALSE(unfinished) << source.toStdString();
            if (!numerus) {
                checkText(xml.readElementText());
                continue;
            }
            // English has two forms: one, and every other count.
            ++plurals;
            EXPECT_TRUE(source.contains(QLatin1String("%n"))) << source.toStdString();
            int forms = 0;
            while (xml.readNextStartElement()) {
                EXPECT_EQ(xml.name(), QLatin1String("numerusform"));
                const QString form = xml.readElementText();
                checkText(form);
                EXPECT_TRUE(form.contains(QLatin1String("%n"))) << form.toStdString();
                ++forms;
            }
            EXPECT_EQ(forms, 2) << source.toStdString();
        }
    }
    EXPECT_GT(plurals, 0);
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(messages, 0);
}

// The texts of a window's labels, buttons and check boxes that do not fit their boxes.
// A caption shown with an ellipsis counts as cut unless `middleElided`: then its beginning and
// its end must show (a long Japanese caption set for a smaller font than the window's). A
// caption of a dialog that was given room must not reach into a control to its right (the
// designed boxes touch by a pixel here and there; the main window's skin lays labels over
// each other by design).
QStringList ClippedTexts(QWidget* window, bool middleElided = false) {
    QStringList clipped;
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    for (QWidget* w : controls) {
        if (!w->isVisibleTo(window))
            continue;
        if (auto* elided = qobject_cast<ElidedLabel*>(w)) {
            const QString shown = elided->Shown();
            const bool keepsEnds = shown.size() > 2 && shown.front() == elided->text().front() &&
                                   shown.back() == elided->text().back();
            if (shown != elided->text() && !(middleElided && keepsEnds))
                clipped << QStringLiteral("%1.%2 \"%3\" is shown as \"%4\"")
                               .arg(window->objectName(), w->objectName(), elided->text(),
                                    elided->Shown());
        }
        if (window->objectName() != QLatin1String("MainF") &&
            (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))) {
            for (QWidget* other : controls) {
                const QRect shared = w->geometry().intersected(other->geometry());
                if (other != w && other->parentWidget() == w->parentWidget() &&
                    other->isVisibleTo(window) && other->x() > w->x() && shared.height() > 2 &&
                    shared.width() > 2)
                    clipped << QStringLiteral("%1.%2 reaches into %3")
                                   .arg(window->objectName(), w->objectName(), other->objectName());
            }
        }
        if (qobject_cast<ElidedLabel*>(w))
            continue;
        const QFontMetrics fm = w->fontMetrics();
        const QRect box = w->contentsRect();
        QString text;
        int width = 0;
        // A line may stand a pixel or two above and below its box, as the designed one-line
        // boxes are a little lower than the font's line; the lines and the width must fit.
        int lines = 1;
        int fitting = 1;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            const int flags = label->wordWrap() ? Qt::TextWordWrap : 0;
            const QRect need = fm.boundingRect(box, flags, text);
            width = need.width();
            lines = (need.height() + fm.leading()) / fm.lineSpacing();
            fitting = std::max(1, (box.height() + fm.leading()) / fm.lineSpacing());
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            text = check->text();
            width = fm.horizontalAdvance(text) +
                    w->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                    w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
            width = fm.horizontalAdvance(text) +
                    2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        } else {
            continue;
        }
        if (text.isEmpty() || text.startsWith(QLatin1String("<")))
            continue;
        if (width > box.width() || lines > fitting)
            clipped << QStringLiteral("%1.%2 \"%3\" needs %4 px and %5 lines in %6 px and %7")
                           .arg(window->objectName(), w->objectName(), text)
                           .arg(width)
                           .arg(lines)
                           .arg(box.width())
                           .arg(fitting);
    }
    return clipped;
}

// The texts a window shows: its title, controls and actions.
QStringList ShownTexts(QWidget* window) {
    QStringList texts{window->windowTitle()};
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text();
    }
    for (QAction* a : window->findChildren<QAction*>())
        texts << a->text();
    return texts;
}

class Languages : public WindowTest, public ::testing::WithParamInterface<Language> {
protected:
    Languages() : translator(UseLanguage(*qApp, GetParam())) {}
    ~Languages() override {
        if (translator)
            QCoreApplication::removeTranslator(translator.get());
    }
    bool English() const { return GetParam() == Language::English; }
    // Checks a window: no cut text, and in English no Japanese text.
    void Check(const char* name) {
        SCOPED_TRACE(name);
        QWidget* window = Window(name);
        ASSERT_NE(window, nullptr);
        // Wine draws with substitute fonts whose Latin letters run wider than those of Windows'
        // own fonts, so that even the designed Japanese main window cuts its status there; on
        // the offscreen platform under Wine they run about half as wide again as the 9-point
        // design ("Edit profile" needs 146 px of a 101 px button). The boxes are measured where
        // the fonts are the platform's.
        if (!qEnvironmentVariableIsSet("TUMBLELOAD_WINE_FONTS")) {
            EXPECT_EQ(ClippedTexts(window, !English()), QStringList());
        }
        // The dialogs' captions are in one font and one size, the window's.
        if (window->objectName() != QLatin1String("MainF")) {
            for (QWidget* w : window->findChildren<QWidget*>()) {
                if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
                    EXPECT_EQ(w->font(), window->font()) << w->objectName().toStdString();
                }
            }
        }
        if (English()) {
            for (const QString& text : ShownTexts(window))
                EXPECT_FALSE(HasJapanese(text)) << text.toStdString();
        }
    }
    void CheckMessages(const QStringList& texts) {
        ASSERT_FALSE(texts.isEmpty());
        for (const QString& text : texts)
            EXPECT_EQ(HasJapanese(text), !English()) << text.toStdString();
    }
    std::unique_ptr<QTranslator> translator;
};

TEST_P(Languages, EveryWindowShowsItsTextsWhole) {
    drives.temp().makeFolder("drive-E/Music");
    StartWith({Profile("Player", "E:\\Music"), Profile("Card", "E:\\Card")});
    Check("MainF");
    Click("MainF", "Label5");
    Check("MainOptionF");
    SelectRow(0);
    Check("MainOptionF");
    Click("MainOptionF", "Command1");
    Check("OptionF");
    CloseBox("OptionF");
    Settle();
    prompt.asked.clear();
    Click("MainOptionF", "Command5");
    Check("LibSetF");
    CloseBox("LibSetF");
    Settle();
    auto* extra = Window("MainOptionF")->findChild<QAction*>(QStringLiteral("ExtraAction"));
    ASSERT_NE(extra, nullptr);
    extra->trigger();
    Settle();
    Check("ExtraOptionF");
}

TEST_P(Languages, TheReasonADeviceFolderIsLeftAloneIsInTheLanguage) {
    drives.temp().writeFile("drive-C/Music/a.mp3", "a");
    StartWith({Profile("Player", "C:\\Music")});
    Click("MainF", "Label6");
    ASSERT_EQ(prompt.asked.size(), 1);
    CheckMessages(prompt.asked);
    EXPECT_TRUE(prompt.asked[0].contains(
        English() ? QStringLiteral("\n    the device folder is inside the library folder C:\\Music")
                  : QStringLiteral(
                        "\n    転送先のフォルダがライブラリのフォルダ C:\\Music の中にあります。")))
        << prompt.asked[0].toStdString();
    EXPECT_EQ(ReadNative(Native('C', "Music/a.mp3")), "a");
}

TEST_P(Languages, MessagesAndTheTrayMenuAreInTheLanguage) {
    StartWith({Profile("Player", "E:\\Music")});
    Click("MainF", "Label5");
    SelectRow(0);
    prompt.answers = {PromptAnswer::Ok};
    Click("MainOptionF", "Command2"); // the only profile cannot go
    Click("MainOptionF", "Command1");
    SetText("OptionF", "NameT", QString());
    prompt.answers = {PromptAnswer::Ok};
    Click("OptionF", "Command3"); // no name
    CheckMessages(prompt.asked);

    const Error error{std::make_error_code(std::errc::permission_denied), u"E:\\Music: denied"};
    const RunFailure failure{u"E:\\Music\\a.mp3", u"denied"};
    CheckMessages({SaveFailureText(error), ExplorerFailureText(error), MakeFolderFailureText(error),
                   RunFailuresText({failure, failure}), LibraryUnreadableText(failure),
                   SaveRetryText(), AlreadyRunningText(), UnstorableText(QStringLiteral("x"), u"é"),
                   ReplaceUnreadFileText(u"C:\\Tumbleload\\tumbleload.ini"),
                   DamagedOptionsText(u"line 3"), StoppedText(RunReport{})});

    TrayWatch tray(flow);
    QStringList menu;
    for (QAction* a : tray.Menu().actions())
        if (!a->isSeparator())
            menu << a->text();
    EXPECT_EQ(menu.size(), 3);
    for (const QString& text : menu)
        EXPECT_EQ(HasJapanese(text), !English()) << text.toStdString();
}

// A count of one takes the singular in English; Japanese has one form for every count.
TEST_P(Languages, CountsTakeTheirPluralForm) {
    RunPlan plan;
    DevicePlan device;
    device.name = u"Player";
    device.folder = u"E:\\Music";
    device.deleteCount = 1;
    device.deleteBytes = 1;
    device.copyCount = 2;
    device.copyBytes = 1536;
    device.stayCount = 1;
    device.freeSpace = int64_t{3} << 40;
    plan.devices.push_back(device);
    RunReport stopped;
    stopped.devices.push_back(DeviceOutcome{});
    stopped.devices[0].copied = 1;
    stopped.devices[0].deleted = 2;
    LoadReport damaged;
    damaged.file = u"C:\\Tumbleload\\tumbleload.ini";
    damaged.recordsAnnounced = 1;
    damaged.recordsKept = 0;
    const RunFailure failure{u"E:\\Music\\a.mp3", u"denied"};

    struct Case {
        QString text;
        const char* english;
        const char* japanese;
    };
    const Case cases[] = {
        {PreviewText(plan),
         "\n    Delete:\t1 file (1 byte)\n    Copy:\t2 files (1.5 KB)\n    Keep:\t1 file"
         "\n    Free space:\t3.0 TB",
         "\n    削除:\t1 個（1 バイト）\n    転送:\t2 個（1.5 KB）\n    そのまま残す:\t1 個"
         "\n    空き容量:\t3.0 TB"},
        {StoppedText(stopped), "Stopped.\n1 file was copied and 2 files were deleted.\n",
         "中止しました。\n1 個のファイルを転送し、2 個のファイルを削除しました。\n"},
        {RunFailuresText({failure}), "1 file could not be handled.",
         "1 件のファイルを処理できませんでした。"},
        {RunFailuresText({failure, failure}),
         "2 files could not be handled.\n"
         "E:\\Music\\a.mp3\n    denied (2 times)",
         "2 件のファイルを処理できませんでした。\nE:\\Music\\a.mp3\n    denied（2 回）"},
        {DamagedSettingsText(damaged), "0 of 1 device profile was read.",
         "デバイスの設定 1 件のうち 0 件を読み込みました。"},
    };
    for (const Case& c : cases) {
        const QString expected = QString::fromUtf8(English() ? c.english : c.japanese);
        EXPECT_TRUE(c.text.contains(expected)) << c.text.toStdString() << "\nwithout\n"
                                               << expected.toStdString();
        EXPECT_FALSE(c.text.contains(QLatin1String("%n"))) << c.text.toStdString();
    }
}

// The message boxes' buttons are Qt's own texts: in Japanese they come from Qt's translation,
// where the system or the program's folder has it.
TEST_P(Languages, TheMessageBoxesButtonsAreInTheLanguage) {
    const QStringList folders = QtTranslationFolders();
    ASSERT_GE(folders.size(), 2);
    EXPECT_EQ(folders[0], QCoreApplication::applicationDirPath() + QStringLiteral("/translations"));
    EXPECT_EQ(folders[1], QCoreApplication::applicationDirPath());
    const auto qtTexts = UseQtTexts(*qApp, GetParam());
    if (English()) {
        EXPECT_EQ(qtTexts, nullptr);
    } else if (!qtTexts) {
        GTEST_SKIP() << "no qtbase_ja.qm in " << folders.join(QStringLiteral(", ")).toStdString()
                     << " (Debian's qt6-translations-l10n has it)";
    }

    // The program's own message box, answered by a click on its No.
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        box->button(QMessageBox::No)->click();
    });
    MessageBoxPrompt prompt;
    EXPECT_EQ(prompt.Ask(nullptr, QStringLiteral("?"), PromptButtons::YesNo), PromptAnswer::No);
    buttons.sort();
    QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Cancel);
    buttons << box.button(QMessageBox::Cancel)->text();
    const QStringList expected =
        English()
            ? QStringList{QStringLiteral("&No"), QStringLiteral("&Yes"), QStringLiteral("Cancel")}
            : QStringList{QStringLiteral("いいえ(&N)"), QStringLiteral("はい(&Y)"),
                          QStringLiteral("キャンセル")};
    EXPECT_EQ(buttons, expected);
}

// The drive kinds' names are the settings' own texts, translated in the windows.
TEST_P(Languages, EveryDriveKindIsNamedInTheLanguage) {
    const char* const english[] = {"Unknown",       "Removable disk", "Hard disk",
                                   "Network drive", "CD-ROM",         "RAM disk"};
    const char* const japanese[] = {
        "不明",   "リムーバブル ディスク", "ハード ディスク", "ネットワーク ドライブ",
        "CD-ROM", "RAM ディスク"};
    for (int16_t code = KindUnknown; code <= KindRamDisk; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(DriveKindName(code),
                  QString::fromUtf8(English() ? english[code] : japanese[code]));
    }
    EXPECT_EQ(DriveKindName(6), QString());
}

INSTANTIATE_TEST_SUITE_P(Windows, Languages,
                         ::testing::Values(Language::Japanese, Language::English),
                         [](const auto& info) {
                             return info.param == Language::English ? "English" : "Japanese";
                         });

} // namespace
} // namespace tl::test
