/*
 * Forks a program with its standard output on a pipe, lets the caller block until a given line
 * comes through, and ends the program with SIGKILL. Pid and read end both stay -1 when the pipe
 * cannot be made, and the destructor kills and reaps the child before it closes the read end.
 */
#include "PipedChild.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace tl::test {

PipedChild::PipedChild(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    m_fd = fds[0];
}

PipedChild::~PipedChild() {
    KillChild(m_pid);
    if (m_fd >= 0)
        ::close(m_fd);
}

bool PipedChild::waitFor(const std::string& text) {
    char c;
    std::string line;
    // One byte per read, so nothing after the matching line is taken from the pipe and a later
    // call goes on from there.
    while (::read(m_fd, &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.find(text) != std::string::npos)
            return true;
        line.clear();
    }
    return false;
}

bool PipedChild::kill() {
    const bool killed = KillChild(m_pid);
    // The child has been reaped, so its pid may pass to another process; with -1 the destructor's
    // KillChild does nothing.
    m_pid = -1;
    return killed;
}

bool KillChild(int pid) {
    // Never -1 or 0, which would signal every process or the whole group.
    if (pid <= 0)
        return false;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

} // namespace tl::test
