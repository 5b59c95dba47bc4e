// Byte counts in the units both front ends show.
#include "base/ByteSize.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(ByteSizeTest, StepsByThe1024ThatTheCapacitysMegabyteHas) {
    const struct {
        int64_t bytes;
        const char* shown; // nullptr: below the first unit
    } cases[] = {
        {0, nullptr},
        {1023, nullptr},
        {1024, "1.0 KB"},
        {5120, "5.0 KB"},
        {1048575, "1.0 MB"}, // not "1024.0 KB"
        {1048576, "1.0 MB"},
        {128LL * 1048576, "128.0 MB"},
        {1536LL * 1048576, "1.5 GB"},
        {2000000LL * 1048576, "1.9 TB"},
        {2147483647LL * 1048576, "2048.0 TB"}, // the largest capacity stays in TB
        {INT64_MAX, "8388608.0 TB"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> shown = ScaledByteText(c.bytes);
        if (!c.shown)
            EXPECT_FALSE(shown) << c.bytes << " gave " << shown.value_or("");
        else
            EXPECT_EQ(shown.value_or("(nothing)"), c.shown) << c.bytes;
    }
}

} // namespace
} // namespace tl
