// Message boxes draw every letter of their text in one font, so that the preview's indented
// lines line up in Japanese as in English.
#include "windows/MessageFont.h"

#include "windows/Prompt.h"
#include "windows/Texts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QTimer>
#include <gtest/gtest.h>

namespace tl::test {
namespace {

// The preview of one device, as the main window's menu shows it (the source texts are the
// Japanese ones).
QString JapanesePreview() {
    RunPlan plan;
    DevicePlan device;
    device.name = u"Player";
    device.folder = u"E:\\Music";
    device.copyCount = 2;
    device.copyBytes = 1536;
    device.stayCount = 4;
    device.freeSpace = int64_t{55} << 30;
    plan.devices.push_back(device);
    return PreviewText(plan);
}

// The characters of `text` that the font file chosen for `font` has no glyph for: each would
// come from a fallback font.
QString Missing(const QFont& font, const QString& text) {
    const QRawFont raw = QRawFont::fromFont(font);
    QString missing;
    for (QChar c : text) {
        if (c != QLatin1Char('\n') && !raw.supportsCharacter(c) && !missing.contains(c))
            missing += c;
    }
    return missing;
}

TEST(MessageFont, TheShownPreviewHasEveryLetterInTheBoxsOneFont) {
    if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty())
        GTEST_SKIP() << "no font with Japanese letters on this machine";
    const QString text = JapanesePreview();
    ASSERT_TRUE(text.contains(QStringLiteral("そのまま残す"))) << text.toStdString();
    // The preview's lines are cells of a table, each a label of its own.
    QList<QFont> shownFonts;
    QString shownText;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            shownFonts << label->font();
            shownText += label->text();
        }
        if (auto* buttons = box->findChild<QDialogButtonBox*>())
            buttons->button(QDialogButtonBox::Ok)->click();
    });
    MessageBoxPrompt prompt;
    EXPECT_EQ(prompt.Ask(nullptr, text, PromptButtons::Ok), PromptAnswer::Ok);
    QString letters = text;
    letters.remove(QLatin1Char('\n')).remove(QLatin1Char('\t'));
    ASSERT_EQ(shownText, letters);
    ASSERT_FALSE(shownFonts.isEmpty());
    for (const QFont& font : shownFonts) {
        EXPECT_EQ(font, shownFonts.front());
        EXPECT_EQ(Missing(font, shownText).toStdString(), "") << font.family().toStdString();
        EXPECT_EQ(font.pointSizeF(), QApplication::font().pointSizeF());
    }
}

TEST(MessageFont, ATextWithoutJapaneseKeepsTheFont) {
    QFont font(QStringLiteral("Sans Serif"), 9);
    EXPECT_EQ(MessageFont(font, QStringLiteral("Preview\nPlayer (E:\\Music)\n    Keep: 4 files")),
              font);
}

} // namespace
} // namespace tl::test
