// The system clock.
#include "services/Clock.h"

#include <chrono>

namespace tl {

uint64_t SystemClock::Ticks() {
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

} // namespace tl
