// Terminal detection on POSIX.
#include "services/Terminal.h"

#include <unistd.h>

namespace tl {

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) != 0;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace tl
