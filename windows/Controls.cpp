// The fixed dialog frame shared by the main window, the settings window and the device dialog.
#include "windows/Controls.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>

namespace tl {

void MakeFixedDialog(QWidget* window, QSize clientSize) {
    window->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    window->setFixedSize(clientSize);
}

void UseDialogFont(QWidget* window) {
    QFont font = window->font();
    font.setPointSize(9);
    window->setFont(font);
}

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, QRect twips) {
    auto* label = AddControl<QLabel>(parent, name, twips);
    label->setText(text);
    // Where the platform's font runs wider than the one the boxes were drawn for, a smaller
    // size keeps the whole caption readable instead of cutting it off.
    QFont font = label->font();
    while (QFontMetrics(font).horizontalAdvance(text) > label->width() && font.pointSizeF() > 6.5)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    if (font != label->font())
        label->setFont(font);
    return label;
}

} // namespace tl
