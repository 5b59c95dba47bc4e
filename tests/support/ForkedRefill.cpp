// Forking the child that refills, and killing it.
#include "ForkedRefill.h"

#include "EngineFixtures.h"
#include "PipedChild.h"
#include "engine/RunDisplay.h"
#include "engine/StartRun.h"
#include "services/Services.h"
#include "settings/SetPar.h"

#include <unistd.h>

namespace tl::test {

ForkedRefill::ForkedRefill(const SetParState& settings, uint64_t seed, Refills refills) {
    m_pid = ::fork();
    // Returns in the parent and after a failed fork (-1); only the child, which sees 0, goes on.
    if (m_pid != 0)
        return;
    auto services = CreatePlatformServices();
    // _exit skips the exit handlers and static destructors inherited from the parent.
    if (!services)
        ::_exit(2);
    FixedClock ticks(seed);
    RunState state;
    SilentDisplay quiet;
    RunContext context{settings, *services.value(), quiet, ticks, state};
    do
        StartRun(context);
    while (refills == Refills::OverAndOver);
    // pause returns after a handled signal, hence the loop: the child must never return into the
    // test's code.
    for (;;)
        ::pause();
}

ForkedRefill::~ForkedRefill() {
    KillChild(m_pid);
}

bool ForkedRefill::kill() {
    const bool killed = KillChild(m_pid);
    m_pid = -1;
    return killed;
}

} // namespace tl::test
