// The selection's random draws: distinct under a still clock, and even over the indices.
#include "engine/RandomDraw.h"

#include "EngineFixtures.h"

#include <gtest/gtest.h>
#include <set>

namespace tl {
namespace {

TEST(RandomDraw, SuccessiveDrawsDifferWhenTheClockStandsStill) {
    test::FixedClock clock;
    RandomDraw random(clock);
    std::set<float> seen;
    for (int i = 0; i < 1000; ++i) {
        random.Reseed();
        const float r = random.NextSingle();
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 1.0f);
        seen.insert(r);
    }
    EXPECT_GT(seen.size(), 990u);
}

TEST(RandomDraw, EveryIndexIsReachedWithEvenChance) {
    test::FixedClock clock(7);
    RandomDraw random(clock);
    for (int64_t count : {1, 2, 3, 7, 10}) {
        SCOPED_TRACE(count);
        std::vector<int> hits(static_cast<size_t>(count));
        const int draws = 20000 * static_cast<int>(count);
        for (int i = 0; i < draws; ++i) {
            random.Reseed();
            const int64_t index = random.NextIndex(count);
            ASSERT_GE(index, 0);
            ASSERT_LT(index, count);
            ++hits[static_cast<size_t>(index)];
        }
        // Chi-square against the even spread; 30 is far beyond chance for up to 9 degrees.
        double chi = 0;
        for (int h : hits)
            chi += (h - 20000.0) * (h - 20000.0) / 20000.0;
        EXPECT_LT(chi, 30.0);
    }
}

TEST(RandomDraw, CountsPastSinglePrecisionReachEveryIndex) {
    test::FixedClock clock(3);
    RandomDraw random(clock);
    // With 24 bits times 3 * 2^24 every index would be a multiple of three.
    const int64_t count = 3 * (int64_t{1} << 24);
    int offGrid = 0;
    for (int i = 0; i < 1000; ++i) {
        random.Reseed();
        const int64_t index = random.NextIndex(count);
        ASSERT_LT(index, count);
        offGrid += index % 3 != 0;
    }
    EXPECT_GT(offGrid, 500);
}

} // namespace
} // namespace tl
