// Reading the capacity that the user types into the device settings dialog.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace tl {

// A decimal number with optional sign and fraction, blanks around it allowed, rounded to a
// whole number with halves going to the even neighbour. Nothing for text that is not such a
// number (an empty box included) or whose rounded value lies outside -32768 to 32767.
std::optional<int16_t> ReadCapacity(const QString& text);

} // namespace tl
