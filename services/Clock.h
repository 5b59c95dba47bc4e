// The clock that seeds the random selection; tests hold it still.
#pragma once

#include <cstdint>

namespace tl {

class Clock {
public:
    virtual ~Clock() = default;
    // A reading that moves forward; its unit does not matter to callers.
    virtual uint64_t Ticks() = 0;
};

// The system's monotonic clock in nanoseconds.
class SystemClock : public Clock {
public:
    uint64_t Ticks() override;
};

} // namespace tl
