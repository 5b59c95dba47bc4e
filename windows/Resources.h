// The embedded skin and icon.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tl {

// Registers the embedded files; the program and the tests link them from a static library, so
// they must be registered by hand. Safe to call more than once.
void InitResources();

// The main window's background picture, 128 x 192 pixels.
QPixmap SkinPicture();
// The program's icon, 64 x 64 pixels, the same for every window.
QIcon ProgramIcon();

} // namespace tl
