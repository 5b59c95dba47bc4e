// Runs tumbleload-cli as a real child process, its output on a pipe or a pseudo-terminal.
#pragma once

#include <string>
#include <vector>

namespace tl::test {

struct ChildResult {
    int exitCode = -1; // -1 when it did not end by itself
    std::string out;   // standard output (on a terminal: everything the terminal showed)
    std::string err;   // standard error (empty on a terminal, where it goes to `out`)
};

// Runs the program with `args`, its output on pipes, or on a pseudo-terminal when `terminal`.
ChildResult RunCli(const std::vector<std::string>& args, bool terminal = false);

} // namespace tl::test
