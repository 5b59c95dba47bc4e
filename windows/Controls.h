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

// A label with a fixed caption in the window's font; a caption too long for the room that
// FitCaptions gives it is shown with an ellipsis in its middle and whole in its tooltip.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, QRect twips);

// Widens each caption (labels and check boxes) that its font runs beyond its designed box,
// rightwards only, up to the next control on its lines or the window's margin: every control
// stays where it was designed. Called once a window has its controls and its texts.
void FitCaptions(QWidget* window);

// Turns a window into the fixed dialog frame: no resizing, no minimise or maximise button,
// and, as a tool window, no taskbar entry where the platform honours that.
void MakeFixedDialog(QWidget* window, QSize clientSize);

// The dialogs' texts were laid out for a 9-point font.
void UseDialogFont(QWidget* window);

} // namespace tl
