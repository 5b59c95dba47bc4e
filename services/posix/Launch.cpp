// Detached start of a program: an intermediate child spawns it and exits at once.
#include "services/posix/Launch.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tl::posix {

int StartDetached(const std::vector<std::string>& argv) {
    if (argv.empty())
        return EINVAL;
    // Everything the child needs is made before the fork: after it, a child of a threaded
    // program may only call what is safe there, such as posix_spawnp and _exit.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawnattr_t attr;
    if (const int rc = posix_spawnattr_init(&attr))
        return rc;
    // The program should not inherit blocked or ignored signals from the window toolkit.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const pid_t child = ::fork();
    if (child < 0) {
        const int err = errno;
        posix_spawnattr_destroy(&attr);
        return err;
    }
    if (child == 0) {
        // The program becomes an orphan when this child exits, and init reaps it.
        pid_t program;
        const int rc = posix_spawnp(&program, args[0], nullptr, &attr, args.data(), environ);
        ::_exit(rc > 0 && rc < 256 ? rc : (rc == 0 ? 0 : ECHILD));
    }
    posix_spawnattr_destroy(&attr);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return errno;
    }
    if (!WIFEXITED(status))
        return ECHILD;
    return WEXITSTATUS(status);
}

} // namespace tl::posix
