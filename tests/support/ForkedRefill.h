// A refill run in a forked child process, for tests that kill it with SIGKILL in the middle of
// its work and then look at what it left.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace tl {
struct SetParState;
}

namespace tl::test {

class ForkedRefill {
public:
    enum class Refills {
        Once,        // one refill, then it waits to be killed
        OverAndOver, // refill after refill until it is killed
    };
    // Forks a child that refills with `settings` on platform services of its own (nothing of
    // the parent's threads or caches) and a clock fixed at `seed`.
    ForkedRefill(const SetParState& settings, uint64_t seed, Refills refills);
    // A child still running is killed.
    ~ForkedRefill();
    ForkedRefill(const ForkedRefill&) = delete;
    ForkedRefill& operator=(const ForkedRefill&) = delete;

    // False when the fork failed.
    bool started() const { return m_pid > 0; }
    // Kills it with SIGKILL and waits for it: true when the kill ended it.
    bool kill();

private:
    pid_t m_pid = -1;
};

} // namespace tl::test
