// The program: services, start-up with the real windows, and the event loop.
#pragma once

#include "settings/MainC.h"

class QApplication;

namespace tl {

class Services;

// What a fresh start proposes: the desktop's music folder (QStandardPaths) in letter form where
// it exists, and the first removable drive.
FirstRunFolders DesktopFirstRunFolders(Services& services);

// Runs the program until its last window has closed; the exit code.
int RunProgram(QApplication& app);

} // namespace tl
