// A program run as a real child process, its standard output on a pipe read line by line, for
// tests that kill it with SIGKILL in the middle of its work.
#pragma once

#include <string>
#include <vector>

namespace tl::test {

class PipedChild {
public:
    // `args` starts with the program's path.
    explicit PipedChild(std::vector<std::string> args);
    ~PipedChild();
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;
    // Reads until a line holding `text` has come; false when the output ends first.
    bool waitFor(const std::string& text);
    // Kills it and gives how it ended: true when the kill ended it.
    bool kill();

private:
    int m_pid = -1;
    int m_fd = -1;
};

// Kills the child process `pid` with SIGKILL and waits for it: true when the kill ended it. A
// pid that names no child (a failed fork's) is left alone.
bool KillChild(int pid);

} // namespace tl::test
