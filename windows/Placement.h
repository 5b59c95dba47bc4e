// Keeping a window inside the screen, at whatever scale the desktop runs.
#pragma once

class QWidget;

namespace tl {

// Moves the shown `window` so that its frame lies inside the available area of its screen (the
// screen without the task bar); a window larger than that area gets its top left corner, and so
// its title bar, inside. A window already inside stays where it is.
void KeepInsideScreen(QWidget* window);

} // namespace tl
