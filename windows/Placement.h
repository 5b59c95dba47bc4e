// Keeping a window inside the screen, at whatever scale the desktop runs.
#pragma once

#include <QRect>

class QWidget;

namespace tl {

// Makes the shown `window` lie wholly inside `area` (a screen's available area, without the
// task bar). A window that fits is only moved, and only where it lies partly outside. A window
// whose frame is larger than `area` keeps its designed layout whole inside a scroll area and
// takes the size that fits; the scroll bars show the rest.
void FitInside(QWidget* window, const QRect& area);

// FitInside the available area of the window's screen.
void KeepInsideScreen(QWidget* window);

} // namespace tl
