// Reading the capacity that the user types into the device settings dialog.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace tl {

inline constexpr int kCapacityMin = 0;
// The whole range of the settings' 32-bit field: up to 2 TB cards and beyond.
inline constexpr int32_t kCapacityMax = 2147483647;

// A decimal number with optional sign and fraction, blanks around it allowed, rounded to a
// whole number with halves going to the even neighbour; full-width digits, signs and point
// read like their half-width forms. Nothing for text that is not such a number (an empty box
// included) or whose rounded value lies outside kCapacityMin to kCapacityMax.
std::optional<int32_t> ReadCapacity(const QString& text);

} // namespace tl
