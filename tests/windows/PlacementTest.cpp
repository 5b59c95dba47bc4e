// Every window opens inside the screen, whatever the desktop's scale (the tests run again at
// QT_SCALE_FACTOR 1.5 and 2 on a 1600 x 900 screen, tests/windows/CMakeLists.txt): the main
// window at a stored position, the settings window at its fixed place, the dialogs and the
// message boxes.
#include "WindowTest.h"
#include "windows/Prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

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
