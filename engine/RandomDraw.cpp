// A small clock-seeded generator (SplitMix64 finaliser over the seed and a counter).
#include "engine/RandomDraw.h"

namespace tl {

namespace {

// Each step can be undone, so different inputs always give different outputs.
uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

void RandomDraw::Reseed() {
    ++m_counter;
    // With the clock standing still, the counter's one-to-one hash alone still makes each seed
    // new.
    m_state = mix(m_clock.Ticks() ^ mix(m_counter * 0x9E3779B97F4A7C15ull));
}

uint64_t RandomDraw::next() {
    m_state += 0x9E3779B97F4A7C15ull;
    return mix(m_state);
}

float RandomDraw::NextSingle() {
    // The top 24 bits fit a float exactly, so the largest result, 16777215/16777216, stays below
    // 1.
    return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f);
}

double RandomDraw::NextDouble() {
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

int64_t RandomDraw::NextIndex(int64_t count) {
    // An empty range also gives 0, so callers must rule it out before indexing.
    if (count <= 0)
        return 0;
    const double r = count <= (int64_t{1} << 24) ? static_cast<double>(NextSingle()) : NextDouble();
    const auto index = static_cast<int64_t>(r * static_cast<double>(count));
    return index < count ? index : count - 1;
}

} // namespace tl
