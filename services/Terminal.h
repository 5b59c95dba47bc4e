// Whether an output stream is a terminal, for front ends that draw progress bars there.
#pragma once

#include <cstdio>

namespace tl {

bool IsTerminal(std::FILE* stream);

} // namespace tl
