// Whether an output stream is a terminal, for front ends that draw progress bars there. On
// Windows a console also gets its escape sequences turned on.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tl {

bool IsTerminal(std::FILE* stream);

// The width in columns of the terminal that `stream` shows on: 80 where a terminal does not
// say, 0 when `stream` is no terminal.
int TerminalColumns(std::FILE* stream);

// The program's arguments in UTF-8 (on Windows read from the wide command line, as the narrow
// one loses what the code page cannot spell), with a Windows console set to show UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

} // namespace tl
