// Terminal detection on POSIX.
#include "services/Terminal.h"

#include <unistd.h>

namespace tl {

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) != 0;
}

} // namespace tl
