// Whether an output stream is a terminal, for front ends that draw progress bars there. On
// Windows a console also gets its escape sequences turned on.
#pragma once

#include <cstdio>

namespace tl {

bool IsTerminal(std::FILE* stream);

} // namespace tl
