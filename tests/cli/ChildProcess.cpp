// Child processes for the command-line tests.
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace tl::test {

namespace {

// Starts the program with fork and exec, collects what it writes and turns the way it ended into
// an exit code. The RunCli variants do this in one call, on two pipes or on a pseudo-terminal,
// while RunningCli keeps the process and the read end of one pipe between calls. In both, drain
// has to come before waitForExit, because a child blocked on a full pipe would never exit. The
// path kept here is shared by the whole process: CliProgramAt sets it, and execCli reads it in the
// forked child, falling back to the build's program when it is empty.
std::string& programOverride() {
    static std::string path;
    return path;
}

// Runs in the child only. execv wants writable, null-terminated arguments, so they point into
// local copies that are not resized afterwards. When execv fails, _exit leaves with 127 without
// running the parent's exit handlers or flushing its copied stdio buffers.
[[noreturn]] void execCli(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string program = programOverride().empty() ? TUMBLELOAD_CLI : programOverride();
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// Reads both descriptors until both are closed (a pseudo-terminal's end gives EIO), or until
// `limitMs` milliseconds have passed (-1: no limit); false when the limit came first.
bool drain(int outFd, std::string& out, int errFd, std::string& err, int64_t limitMs = -1) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::vector<pollfd> fds;
    fds.push_back({outFd, POLLIN, 0});
    if (errFd >= 0)
        fds.push_back({errFd, POLLIN, 0});
    size_t open = fds.size();
    while (open > 0) {
        int wait = -1;
        if (limitMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            // Whole milliseconds are rounded down, so less than one left counts as none and ends
            // the wait above.
            wait = static_cast<int>(left.count());
        }
        const int ready = ::poll(fds.data(), fds.size(), wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return true;
        }
        for (pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            // poll has reported this descriptor ready, so the read does not block. Data still in
            // the pipe after a hang-up is fetched over further rounds, until a read gives 0.
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n > 0) {
                (p.fd == outFd ? out : err).append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll skips negative descriptors, so a closed one is dropped without changing the
                // vector that is being walked.
                p.fd = -1;
                --open;
            }
        }
    }
    return true;
}

// A signal arriving during the wait only repeats it. A child ended by a signal has no exit code of
// its own and gives -1.
int waitForExit(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

RunningCli::RunningCli(const std::vector<std::string>& args, int pipeBytes) {
    int out[2];
    if (::pipe(out) != 0)
        return;
    // Set before the fork, so the child cannot write anything while the pipe still has its larger
    // default capacity.
    if (pipeBytes > 0)
        ::fcntl(out[0], F_SETPIPE_SZ, pipeBytes);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        execCli(args);
    }
    ::close(out[1]);
    // The parent's copy of the write end is closed by now. Left open, it would keep reads from
    // ever seeing the end of the output.
    m_fd = out[0];
}

// finish resets m_pid, so a child that has already been collected is not killed again.
RunningCli::~RunningCli() {
    if (m_pid > 0)
        stop(SIGKILL);
}

// Each pass searches all the output from its beginning, so text that came before the call counts,
// as does text split between two reads. The line break must have come too, which gives callers a
// whole line.
bool RunningCli::waitFor(const std::string& text) {
    size_t searched = 0;
    for (;;) {
        const size_t found = m_out.find(text, searched);
        if (found != std::string::npos && m_out.find('\n', found) != std::string::npos)
            return true;
        char buffer[4096];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_out.append(buffer, static_cast<size_t>(n));
    }
}

// With signal 0, kill only checks that the process exists, and the call amounts to finish.
int RunningCli::stop(int signal) {
    if (m_pid > 0)
        ::kill(m_pid, signal);
    return finish();
}

// The output is read to its end before the pipe is closed, since a child still writing would
// otherwise get SIGPIPE. A second call finds no child and gives -1.
int RunningCli::finish() {
    if (m_pid <= 0)
        return -1;
    std::string rest;
    drain(m_fd, m_out, -1, rest);
    ::close(m_fd);
    const int code = waitForExit(m_pid);
    m_pid = -1;
    return code;
}

CliProgramAt::CliProgramAt(std::string path) {
    programOverride() = std::move(path);
}

// Clears the path rather than restoring an earlier one, so two of these must not overlap.
CliProgramAt::~CliProgramAt() {
    programOverride().clear();
}

ChildResult RunCli(const std::vector<std::string>& args, bool terminal) {
    return RunCli(args, terminal, -1);
}

ChildResult RunCliWithin(const std::vector<std::string>& args, int seconds) {
    return RunCli(args, false, int64_t{seconds} * 1000);
}

ChildResult RunCliWithFileLimit(const std::vector<std::string>& args, uint64_t bytes) {
    return RunCli(args, false, -1, bytes);
}

ChildResult RunCliOnTerminal(const std::vector<std::string>& args, int columns) {
    ChildResult result;
    int master = -1;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 40;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child < 0)
        return result;
    if (child == 0)
        execCli(args);
    drain(master, result.out, -1, result.err);
    ::close(master);
    result.exitCode = waitForExit(child);
    return result;
}

// On a terminal neither the time limit nor the file limit is applied. On pipes, a limitMs of -1
// waits without end and a fileLimit of UINT64_MAX sets none.
ChildResult RunCli(const std::vector<std::string>& args, bool terminal, int64_t limitMs,
                   uint64_t fileLimit) {
    if (terminal)
        return RunCliOnTerminal(args, 200);
    ChildResult result;
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        return result;
    const pid_t child = ::fork();
    if (child < 0)
        return result;
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        ::close(out[1]);
        ::close(err[1]);
        // With its input at /dev/null, a child that reads gets the end of input instead of waiting
        // for the keyboard of whoever runs the tests.
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        if (fileLimit != UINT64_MAX) {
            // An ignored signal stays ignored across exec, and a write past the limit would then
            // merely fail instead of ending the child.
            std::signal(SIGXFSZ, SIG_DFL);
            struct rlimit limit;
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(fileLimit);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        execCli(args);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (!drain(out[0], result.out, err[0], result.err, limitMs)) {
        // It hangs: it is ended here, so that the test fails instead of waiting forever.
        result.hung = true;
        ::kill(child, SIGKILL);
        // The kill closes the child's ends of the pipes, so this drain without a limit comes to an
        // end and keeps what was written before.
        drain(out[0], result.out, err[0], result.err);
    }
    ::close(out[0]);
    ::close(err[0]);
    result.exitCode = waitForExit(child);
    return result;
}

} // namespace tl::test
