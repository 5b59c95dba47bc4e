// The random draws of the selection: reseeded from the clock before every draw.
#pragma once

#include "services/Clock.h"

#include <cstdint>

namespace tl {

class RandomDraw {
public:
    explicit RandomDraw(Clock& clock) : m_clock(clock) {}

    // Reseeds from the clock. A counter is mixed into every seed, so that successive draws
    // differ even when the clock has not moved on.
    void Reseed();

    // A value spread evenly over [0, 1) in single precision (24 random bits).
    float NextSingle();

    // A value spread evenly over [0, 1) in double precision (53 random bits).
    double NextDouble();

    // An index in 0 .. count-1: the whole part of a draw in [0, 1) times the count, formed in
    // double precision. Counts past 2^24, which single precision cannot reach every index of,
    // take a draw of 53 bits instead.
    int64_t NextIndex(int64_t count);

private:
    uint64_t next();
    Clock& m_clock;
    uint64_t m_state = 0;
    uint64_t m_counter = 0;
};

} // namespace tl
