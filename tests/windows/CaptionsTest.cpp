// Captions that the font runs beyond their designed boxes: given room to their right without
// moving a control, and where the room ends, shown with their beginning and end.
#include "windows/Controls.h"
#include "windows/ElidedLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tl::test {
namespace {

class Captions : public ::testing::Test {
protected:
    Captions() {
        window.setFixedSize(TwipsSize(6270, 3825));
        UseDialogFont(&window);
    }
    // A text wider than `twips` in the window's font.
    QString Wider(int twips, const QString& tail = QStringLiteral(" (end)")) const {
        QString text = QStringLiteral("Caption");
        while (window.fontMetrics().horizontalAdvance(text + tail) <= Px(twips))
            text += QStringLiteral(" more");
        return text + tail;
    }
    QWidget window;
};

TEST_F(Captions, ALongCaptionGrowsToTheRightUpToTheNextControlOnItsLine) {
    const QRect designed = TwipsRect(120, 2880, 2055, 255);
    auto* label = AddLabel(&window, "Label4", Wider(2500), QRect(120, 2880, 2055, 255));
    auto* neighbour = AddControl<QCheckBox>(&window, "ExtCaseC", QRect(3600, 2880, 2000, 255));
    // A control below it is no neighbour.
    AddControl<QPushButton>(&window, "Below", QRect(1200, 3240, 1335, 375));
    FitCaptions(&window);
    EXPECT_EQ(label->pos(), designed.topLeft());
    EXPECT_EQ(label->height(), designed.height());
    EXPECT_GT(label->width(), designed.width());
    EXPECT_LT(label->geometry().right(), neighbour->x());
    EXPECT_EQ(static_cast<ElidedLabel*>(label)->Shown(), label->text());
    EXPECT_EQ(neighbour->geometry(), TwipsRect(3600, 2880, 2000, 255));
}

TEST_F(Captions, ACaptionThatFitsKeepsItsDesignedBox) {
    auto* label = AddLabel(&window, "Label1", QStringLiteral("Name"), QRect(120, 240, 5535, 255));
    auto* check = AddControl<QCheckBox>(&window, "Check", QRect(840, 1680, 2655, 255));
    check->setText(QStringLiteral("On"));
    FitCaptions(&window);
    EXPECT_EQ(label->geometry(), TwipsRect(120, 240, 5535, 255));
    EXPECT_EQ(check->geometry(), TwipsRect(840, 1680, 2655, 255));
}

TEST_F(Captions, ACheckBoxGrowsUpToTheButtonBesideIt) {
    auto* check = AddControl<QCheckBox>(&window, "ESeekC", QRect(840, 1680, 2655, 255));
    check->setText(Wider(2800));
    auto* button = AddControl<QPushButton>(&window, "Command1", QRect(4440, 1560, 1215, 375));
    FitCaptions(&window);
    EXPECT_GT(check->width(), Px(2655));
    EXPECT_LT(check->geometry().right(), button->x());
    EXPECT_EQ(check->pos(), TwipsRect(840, 1680, 2655, 255).topLeft());
}

// Beyond the window's margin the middle goes: the closing bracket stays, and the tooltip has
// the whole caption; the font is the window's, as every other caption's.
TEST_F(Captions, ACaptionBeyondTheWindowKeepsItsEndAndShowsItWholeAsATooltip) {
    auto* label = static_cast<ElidedLabel*>(
        AddLabel(&window, "Label2", Wider(9000, QStringLiteral(" (drop \"here\")")),
                 QRect(120, 1080, 5535, 255)));
    FitCaptions(&window);
    EXPECT_LE(label->geometry().right(), window.width() - 1);
    EXPECT_GT(label->width(), Px(5535));
    const QString shown = label->Shown();
    EXPECT_NE(shown, label->text());
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\"here\")"))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Caption"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(label->font(), window.font());
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(label, &help);
    EXPECT_EQ(label->toolTip(), label->text());
}

} // namespace
} // namespace tl::test
