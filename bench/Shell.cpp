// Shell commands for the benchmark's end-to-end rows.
#include "Shell.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

namespace tl::bench {

namespace {

// A signal handler may portably write only a type like this. Nothing resets it, so after one
// interrupt every later CheckInterrupted throws too.
volatile std::sig_atomic_t interruptSeen = 0;

extern "C" void noteInterrupt(int) {
    interruptSeen = 1;
}

} // namespace

void CatchInterrupts() {
    std::signal(SIGINT, noteInterrupt);
    std::signal(SIGTERM, noteInterrupt);
}

void CheckInterrupted() {
    if (interruptSeen)
        throw Interrupted();
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    // A single quote can't be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: it's becomes 'it'\''s'.
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Quoted(const std::filesystem::path& path) {
    return Quoted(path.string());
}

int Sh(const std::string& command) {
    // Checked before the command, so that nothing new starts after an interrupt, and again
    // afterwards for one that came while it ran.
    CheckInterrupted();
    const int status = std::system(command.c_str());
    if (status == -1)
        throw std::runtime_error("no shell could be started for: " + command);
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM))
        interruptSeen = 1;
    // A shell whose child was interrupted says so by its exit code.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // These are 130 for SIGINT and 143 for SIGTERM.
    if (code == 128 + SIGINT || code == 128 + SIGTERM)
        interruptSeen = 1;
    CheckInterrupted();
    return code;
}

int ShLogged(const std::string& command, const std::filesystem::path& log, std::string& problem) {
    // The braces make the redirection cover the whole of a compound command, not just its last
    // part. A redirection inside `command` still takes precedence for its own output.
    const int code = Sh("{ " + command + " ; } > " + Quoted(log) + " 2>&1");
    problem.clear();
    if (code != 0) {
        std::ifstream in(log);
        std::string line;
        // Up to four lines are joined, as in "exit code 1: first | second".
        for (int i = 0; i < 4 && std::getline(in, line); ++i)
            problem += (problem.empty() ? "" : " | ") + line;
        problem = "exit code " + std::to_string(code) + (problem.empty() ? "" : ": " + problem);
    }
    return code;
}

} // namespace tl::bench
