// The program: services, start-up with the real windows, and the event loop.
#pragma once

class QApplication;

namespace tl {

// Runs the program until its last window has closed; the exit code.
int RunProgram(QApplication& app);

} // namespace tl
