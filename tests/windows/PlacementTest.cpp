// Every window opens inside the screen, whatever the desktop's scale (the tests run again at
// QT_SCALE_FACTOR 1.5 and 2 on screens of 1600 x 900, 1600 x 800 and 1024 x 600,
// tests/windows/CMakeLists.txt): the main window at a stored position, the settings window at
// its fixed place, the dialogs and the message boxes. One larger than the available area fits
// it with its contents in a scroll area, as designed.
#include "windows/Placement.h"

#include "WindowTest.h"
#include "base/Text.h"
#include "windows/Prompt.h"
#include "windows/Texts.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <map>
#include <string>

namespace tl::test {
namespace {

::testing::AssertionResult Inside(const QWidget* w) {
    if (!w)
        return ::testing::AssertionFailure() << "no window";
    const QRect area = w->screen()->availableGeometry();
    const QRect frame = w->frameGeometry();
    if (area.contains(frame))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << w->objectName().toStdString() << " at " << frame.x() << "," << frame.y() << " "
           << frame.width() << "x" << frame.height() << " outside " << area.x() << "," << area.y()
           << " " << area.width() << "x" << area.height() << " (scale " << w->devicePixelRatioF()
           << ")";
}

class Placement : public WindowTest {};

TEST_F(Placement, TheMainWindowOpensInsideTheScreenFromAnyStoredPosition) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        const char* name;
        float left, top; // twips
    };
    const float farRight = static_cast<float>(screen.width() * 15 * 2);
    const Case cases[] = {{"the first start's 0, 0", 0, 0},
                          {"beyond the bottom right", farRight, farRight},
                          {"above and left of the screen", -3000, -3000}};
    StartWith({Profile("Player", "E:\\Player")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseBox("MainF");
        Settle();
        state.Header.WinLeft = c.left;
        state.Header.WinTop = c.top;
        flow.Show(WindowKind::Main);
        EXPECT_TRUE(Inside(Window("MainF")));
    }
}

TEST_F(Placement, TheSettingsWindowAndTheDialogsOpenInsideTheScreen) {
    StartWith({Profile("Player", "E:\\Player")});
    state.SelectedIndex = 1;
    for (WindowKind kind : {WindowKind::Settings, WindowKind::Device, WindowKind::Library}) {
        flow.Show(kind);
        Settle();
        QWidget* w = flow.Window(kind);
        EXPECT_TRUE(Inside(w));
    }
    // The extra options wait for the device dialog to close.
    flow.Window(WindowKind::Device)->close();
    Settle();
    flow.Show(WindowKind::Settings);
    Settle();
    auto* extra = Window("MainOptionF")->findChild<QAction*>(QStringLiteral("ExtraAction"));
    ASSERT_NE(extra, nullptr);
    extra->trigger();
    Settle();
    EXPECT_TRUE(Inside(Window("ExtraOptionF")));
}

// The window's controls and their places in its designed layout: in the scroll area's widget
// when it has one.
std::map<QString, QRect> Places(QWidget* window) {
    QWidget* designed = window;
    if (auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("FitScroll")))
        designed = scroll->widget();
    std::map<QString, QRect> places;
    for (QWidget* w : designed->findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && !w->isWindow() && w->parentWidget() == designed)
            places[w->objectName()] = w->geometry();
    places[QStringLiteral("(the whole)")] = QRect(QPoint(0, 0), designed->size());
    return places;
}

// A window fitted into an available area smaller than itself, as on a 1600 x 900 screen at
// 200 % with a task bar, lies wholly inside it with its layout as designed in a scroll area;
// one that fits keeps its designed size and needs none.
TEST_F(Placement, AWindowLargerThanTheAvailableAreaFitsItWithItsLayoutInAScrollArea) {
    StartWith({Profile("Player", "E:\\Player")});
    state.SelectedIndex = 1;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Area {
        const char* what;
        QRect area;
    };
    const Area areas[] = {
        {"the whole screen", screen},
        {"1600 x 900 at 200 % less a task bar below", QRect(0, 0, 800, 410)},
        {"1600 x 900 at 150 % less a task bar above", QRect(0, 27, 1067, 573)},
        {"1024 x 600 at 150 % less a task bar on the left", QRect(40, 0, 643, 400)},
        {"a small part of the screen", QRect(100, 50, 300, 180)},
    };
    const auto open = [&](const char* name) -> QWidget* {
        if (std::string(name) == "ExtraOptionF") {
            flow.Show(WindowKind::Settings);
            Settle();
            Window("MainOptionF")->findChild<QAction*>(QStringLiteral("ExtraAction"))->trigger();
        } else {
            const std::map<std::string, WindowKind> kinds = {{"MainF", WindowKind::Main},
                                                             {"MainOptionF", WindowKind::Settings},
                                                             {"OptionF", WindowKind::Device},
                                                             {"LibSetF", WindowKind::Library}};
            flow.Show(kinds.at(name));
        }
        Settle();
        return Window(name);
    };
    for (const char* name : {"MainF", "MainOptionF", "OptionF", "LibSetF", "ExtraOptionF"}) {
        for (const Area& a : areas) {
            SCOPED_TRACE(std::string(name) + " in " + a.what);
            QWidget* w = open(name);
            ASSERT_NE(w, nullptr);
            const auto designed = Places(w);
            const QSize size = designed.at(QStringLiteral("(the whole)")).size();
            const QSize decoration = w->frameGeometry().size() - w->size();
            const bool fits = size.width() + decoration.width() <= a.area.width() &&
                              size.height() + decoration.height() <= a.area.height();
            FitInside(w, a.area);
            Settle();
            EXPECT_TRUE(a.area.contains(w->frameGeometry()))
                << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
                << w->frameGeometry().width() << "x" << w->frameGeometry().height();
            auto* scroll = w->findChild<QScrollArea*>(QStringLiteral("FitScroll"));
            if (!fits) {
                ASSERT_NE(scroll, nullptr);
                EXPECT_TRUE(scroll->isVisible());
            }
            if (!scroll) {
                EXPECT_EQ(w->size(), size) << "a window that fits keeps its designed size";
            }
            // Every control still there, at its designed place.
            EXPECT_EQ(Places(w), designed);
            w->close();
            Settle();
            if (QWidget* settings = Window("MainOptionF"))
                settings->close();
            Settle();
        }
    }
}

// A preview of many devices and a long message fit the screen too, and their OK is at hand.
TEST_F(Placement, APreviewOrAMessageTallerThanTheScreenFitsIt) {
    RunPlan plan;
    for (int i = 0; i < 40; ++i) {
        DevicePlan device;
        device.name = u"Player " + Utf8ToUtf16(std::to_string(i));
        device.folder = u"E:\\Music";
        device.copyCount = 3;
        plan.devices.push_back(device);
    }
    QString many;
    for (int i = 0; i < 200; ++i)
        many += QStringLiteral("E:\\Music\\song%1.mp3\n").arg(i);
    for (const QString& text : {PreviewText(plan), many}) {
        ::testing::AssertionResult seen = ::testing::AssertionFailure() << "nothing was shown";
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            seen = Inside(dialog);
            if (!dialog->findChild<QScrollArea*>(QStringLiteral("FitScroll")))
                seen = ::testing::AssertionFailure() << "no scroll area";
            if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
                buttons->button(QDialogButtonBox::Ok)->click();
        });
        MessageBoxPrompt boxes;
        EXPECT_EQ(boxes.Ask(nullptr, text, PromptButtons::Ok), PromptAnswer::Ok);
        EXPECT_TRUE(seen);
    }
}

TEST_F(Placement, AMessageBoxOfTheMainWindowAtTheScreensCornerOpensInsideIt) {
    StartWith({Profile("Player", "E:\\Player")});
    QWidget* main = Window("MainF");
    ASSERT_NE(main, nullptr);
    main->move(0, 0);
    MessageBoxPrompt boxes;
    ::testing::AssertionResult seen = ::testing::AssertionFailure() << "no box was shown";
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = Inside(box);
        box->accept();
    });
    boxes.Ask(main, QStringLiteral("項目を選択してください"), PromptButtons::Ok);
    EXPECT_TRUE(seen);
}

} // namespace
} // namespace tl::test
