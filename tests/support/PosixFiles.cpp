// Named pipes, read-only bind mounts, bounded waits and environment variables for the tests.
#include "PosixFiles.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifdef __linux__
#include <sys/mount.h>
#endif

namespace tl::test {

bool MakeFifo(const std::filesystem::path& path) {
    return ::mkfifo(path.c_str(), 0644) == 0;
}

bool FinishesWithin(const std::function<void()>& work, int seconds) {
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Runs on the child's copy of memory, so what `work` changes there never reaches the
        // caller. _exit then skips the exit handlers and buffered output inherited from the
        // parent.
        work();
        ::_exit(0);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR)
            return false;
        // Looked at only after waitpid, so a child that has ended by the deadline still counts,
        // and 0 seconds still gives one poll.
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ReadOnlyBind::ReadOnlyBind(const std::filesystem::path& folder) : m_folder(folder) {
#ifdef __linux__
    // Linux ignores MS_RDONLY while it makes a bind mount, so read-only takes a second call, a
    // remount.
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        m_why = std::string("binding the folder needs root: ") + std::strerror(errno);
        return;
    }
    // MS_BIND limits the change to this mount point; without it the remount would address the
    // whole file system below.
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        // The message is built before umount2, which may overwrite errno.
        m_why = std::string("the bind mount cannot be made read-only: ") + std::strerror(errno);
        ::umount2(folder.c_str(), MNT_DETACH);
        return;
    }
    m_mounted = true;
#else
    m_why = "bind mounts are Linux's";
#endif
}

ReadOnlyBind::~ReadOnlyBind() {
#ifdef __linux__
    if (m_mounted)
        ::umount2(m_folder.c_str(), MNT_DETACH);
#endif
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : m_name(std::move(name)) {
    // Copied, because setenv and unsetenv may invalidate the string getenv points to. An unset
    // variable leaves m_old without a value, so the destructor unsets it again, while one set to
    // an empty string is put back as empty.
    if (const char* old = std::getenv(m_name.c_str()))
        m_old = old;
    if (value)
        ::setenv(m_name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (m_old)
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

} // namespace tl::test
