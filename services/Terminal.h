// The command line's terminal: whether an output stream is one, its width, the arguments, and
// on Windows the console's code page. On Windows a console also gets its escape sequences
// turned on.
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
// one loses what the code page cannot spell).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// For as long as it lives, a Windows console shows the program's UTF-8 output: its output code
// page is UTF-8, and the console's own code page and output mode come back when it ends, as
// they do when the program is ended with Ctrl+C or Ctrl+Break (the console is the user's
// shell's, which shows its own output in its own code page). Elsewhere it does nothing.
class ConsoleSession {
public:
    ConsoleSession();
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;
};

} // namespace tl
