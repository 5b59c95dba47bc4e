// Terminal detection on POSIX.
#include "services/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace tl {

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) != 0;
}

int TerminalColumns(std::FILE* stream) {
    const int fd = ::fileno(stream);
    if (!::isatty(fd))
        return 0;
    winsize size{};
    // A terminal may report a width of 0 when it does not know its size; 80 stands in for that and
    // for a failed ioctl, so a result of 0 means only "not a terminal".
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return 80;
    return size.ws_col;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

ConsoleSession::ConsoleSession() = default;
ConsoleSession::~ConsoleSession() = default;

} // namespace tl
