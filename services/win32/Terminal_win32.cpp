// Terminal detection on Windows: a console, with its escape sequences turned on so that a
// progress bar can be drawn over itself.
#include "services/Terminal.h"

#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace tl {

namespace {

// What the console had when the program began; 0 where there is no console. Read by the
// control handler, which runs on a thread of its own.
UINT savedOutputCp = 0;
DWORD savedOutputMode = 0;
bool outputModeSaved = false;

void restoreConsole() {
    if (savedOutputCp)
        SetConsoleOutputCP(savedOutputCp);
    if (outputModeSaved)
        SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), savedOutputMode);
}

// Ctrl+C, Ctrl+Break or the console's closing end the program without its destructors: the
// console is set back first, and the event goes on to the next handler (the C library's, or
// the system's, which ends the program).
BOOL WINAPI restoreOnControl(DWORD) {
    restoreConsole();
    return FALSE;
}

} // namespace

ConsoleSession::ConsoleSession() {
    savedOutputCp = GetConsoleOutputCP();
    outputModeSaved = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &savedOutputMode) != 0;
    if (savedOutputCp)
        SetConsoleOutputCP(CP_UTF8);
    SetConsoleCtrlHandler(restoreOnControl, TRUE);
}

ConsoleSession::~ConsoleSession() {
    SetConsoleCtrlHandler(restoreOnControl, FALSE);
    restoreConsole();
}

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

int TerminalColumns(std::FILE* stream) {
    const int fd = _fileno(stream);
    if (!_isatty(fd))
        return 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &info))
        return 80;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? columns : 80;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(bytes > 0 ? static_cast<size_t>(bytes - 1) : 0, '\0');
        if (bytes > 1)
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), bytes, nullptr, nullptr);
        args.push_back(std::move(arg));
    }
    LocalFree(wide);
    return args;
}

} // namespace tl
