// Terminal detection on Windows: a console, with its escape sequences turned on so that a
// progress bar can be drawn over itself.
#include "services/Terminal.h"

#include <io.h>
#include <windows.h>

namespace tl {

bool IsTerminal(std::FILE* stream) {
    const int fd = _fileno(stream);
    if (!_isatty(fd))
        return false;
    HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    // A console that cannot take escape sequences (before Windows 10) gets plain lines.
    return GetConsoleMode(console, &mode) &&
           SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

} // namespace tl
