// A profile's capacity, which the settings give in megabytes, as the bytes a refill may fill.
#pragma once

#include <cstdint>

namespace tl {

// A megabyte is 1,048,576 bytes here, as the settings have always counted it.
constexpr int64_t CapacityBytes(int32_t capacityMB) {
    return static_cast<int64_t>(capacityMB) * 1048576;
}

} // namespace tl
