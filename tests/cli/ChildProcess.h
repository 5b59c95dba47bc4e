// Runs tumbleload-cli as a real child process, its output on a pipe or a pseudo-terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tl::test {

struct ChildResult {
    int exitCode = -1; // -1 when it did not end by itself
    std::string out;   // standard output (on a terminal: everything the terminal showed)
    std::string err;   // standard error (empty on a terminal, where it goes to `out`)
    bool hung = false; // it had not ended within the time it was given, and was killed
};

// A running child whose standard output is read line by line; standard error goes to the
// same pipe.
class RunningCli {
public:
    // `pipeBytes`, when not 0, is the capacity of the pipe the output comes through: the child
    // then cannot run far ahead of what has been read.
    explicit RunningCli(const std::vector<std::string>& args, int pipeBytes = 0);
    ~RunningCli();
    // Reads until a line holding `text` has come; false when the output ends first.
    bool waitFor(const std::string& text);
    // Sends the signal, reads the rest and gives the exit code (-1 when killed).
    int stop(int signal);
    // Reads the rest until the child ends by itself and gives its exit code.
    int finish();
    const std::string& output() const { return m_out; }

private:
    int m_pid = -1;
    int m_fd = -1;
    std::string m_out;
};

// While it lives, the children are started from a copy of the program at `path` rather than
// from the build's, for tests of where the program finds its files.
class CliProgramAt {
public:
    explicit CliProgramAt(std::string path);
    ~CliProgramAt();
    CliProgramAt(const CliProgramAt&) = delete;
    CliProgramAt& operator=(const CliProgramAt&) = delete;
};

// Runs the program with `args`, its output on pipes, or on a pseudo-terminal when `terminal`.
ChildResult RunCli(const std::vector<std::string>& args, bool terminal = false);
// As RunCli on a pseudo-terminal of `columns` columns.
ChildResult RunCliOnTerminal(const std::vector<std::string>& args, int columns);
// As RunCli on pipes, but a child that has not ended after `seconds` is killed with SIGKILL
// and reported as hung: for what must end by itself and might hang instead.
ChildResult RunCliWithin(const std::vector<std::string>& args, int seconds);
// As RunCli on pipes, with files the child writes limited to `bytes`: a write past that ends
// it with SIGXFSZ in the middle of the write, as a kill would, before it can tidy up.
ChildResult RunCliWithFileLimit(const std::vector<std::string>& args, uint64_t bytes);
ChildResult RunCli(const std::vector<std::string>& args, bool terminal, int64_t limitMs,
                   uint64_t fileLimit = UINT64_MAX);

} // namespace tl::test
