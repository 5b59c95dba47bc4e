// The preview as the main window's menu shows it, in each language: every value (the counts,
// the sizes, the free space) starts at one x, measured in the shown dialog's layout, and no
// label or value is cut or runs into its neighbour.
#include "windows/Language.h"
#include "windows/Prompt.h"
#include "windows/Texts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace tl::test {
namespace {

RunPlan TwoDevices() {
    RunPlan plan;
    DevicePlan player;
    player.name = u"Player";
    player.folder = u"E:\\Music";
    player.deleteCount = 1;
    player.deleteBytes = 1;
    player.copyCount = 1234;
    player.copyBytes = int64_t{5} << 30;
    player.stayCount = 17;
    player.freeSpace = int64_t{55} << 30;
    DevicePlan card;
    card.name = u"カード";
    card.folder = u"F:\\音楽";
    card.copyCount = 3;
    card.copyBytes = 1536;
    plan.devices = {player, card};
    plan.absent = {u"Walkman"};
    return plan;
}

// What the shown dialog's cells are and where they lie.
struct Shown {
    bool found = false;
    QStringList lines;             // each row: its cells joined by a tab
    std::vector<int> valueLefts;   // each value's text's left edge, in the dialog
    std::vector<QString> overlaps; // labels reaching into their value's column
    std::vector<QString> cut;      // cells narrower than their text
};

Shown Measure(QWidget* dialog) {
    Shown shown;
    shown.found = true;
    std::map<int, QString> rows; // by top
    int valuesLeft = INT_MAX;
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        const QRect at(label->mapTo(dialog, label->contentsRect().topLeft()),
                       label->contentsRect().size());
        if (label->sizeHint().width() > label->width())
            shown.cut.push_back(label->text());
        const bool value = label->objectName() == QLatin1String("MessageValue");
        if (value) {
            shown.valueLefts.push_back(at.left());
            valuesLeft = std::min(valuesLeft, at.left());
        }
        QString& row = rows[at.top()];
        row = value ? row + QLatin1Char('\t') + label->text() : label->text() + row;
    }
    for (QLabel* label : labels) {
        if (label->objectName() != QLatin1String("MessageLabel"))
            continue;
        const int right = label->mapTo(dialog, QPoint(label->width(), 0)).x();
        if (right > valuesLeft)
            shown.overlaps.push_back(label->text());
    }
    for (const auto& [top, row] : rows)
        shown.lines << row;
    return shown;
}

class PreviewLayout : public ::testing::TestWithParam<Language> {
protected:
    PreviewLayout() : translator(UseLanguage(*qApp, GetParam())) {}
    ~PreviewLayout() override {
        if (translator)
            QCoreApplication::removeTranslator(translator.get());
    }
    std::unique_ptr<QTranslator> translator;
};

TEST_P(PreviewLayout, EveryValueStartsAtOneXAndNothingIsCut) {
    const QString text = PreviewText(TwoDevices());
    Shown shown;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        shown = Measure(dialog);
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
            buttons->button(QDialogButtonBox::Cancel)->click();
    });
    MessageBoxPrompt prompt;
    EXPECT_EQ(prompt.Ask(nullptr, text, PromptButtons::OkCancel), PromptAnswer::Cancel);
    ASSERT_TRUE(shown.found);
    // The whole text, line by line, each value beside its label.
    EXPECT_EQ(shown.lines.join(QLatin1Char('\n')), text);
    // Delete, copy, keep and free space of the player; delete, copy and free space of the card.
    ASSERT_EQ(shown.valueLefts.size(), 7u) << text.toStdString();
    for (int left : shown.valueLefts)
        EXPECT_EQ(left, shown.valueLefts.front());
    EXPECT_EQ(shown.overlaps, std::vector<QString>());
    EXPECT_EQ(shown.cut, std::vector<QString>());
}

// OK goes on; the dialog closed without a button is a Cancel.
TEST_P(PreviewLayout, OkGoesOnAndClosingCancels) {
    const QString text = PreviewText(TwoDevices());
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "closed");
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            if (!ok)
                dialog->close();
            else if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
                buttons->button(QDialogButtonBox::Ok)->click();
        });
        MessageBoxPrompt prompt;
        EXPECT_EQ(prompt.Ask(nullptr, text, PromptButtons::OkCancel),
                  ok ? PromptAnswer::Ok : PromptAnswer::Cancel);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, PreviewLayout,
                         ::testing::Values(Language::Japanese, Language::English),
                         [](const auto& info) {
                             return info.param == Language::English ? "English" : "Japanese";
                         });

} // namespace
} // namespace tl::test
