// Builds the controls of a window at their designed places, under their designed names.
#pragma once

#include "windows/Twips.h"

#include <QString>

class QLabel;
#include <QWidget>

namespace tl {

// A child control named `name` in the box given in twips.
template <class W> W* AddControl(QWidget* parent, const char* name, QRect twips) {
    auto* control = new W(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    return control;
}

// A label with a fixed caption, its font made smaller where the caption would not fit the box.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, QRect twips);

// Turns a window into the fixed dialog frame: no resizing, no minimise or maximise button,
// and, as a tool window, no taskbar entry where the platform honours that.
void MakeFixedDialog(QWidget* window, QSize clientSize);

// The dialogs' texts were laid out for a 9-point font.
void UseDialogFont(QWidget* window);

} // namespace tl
