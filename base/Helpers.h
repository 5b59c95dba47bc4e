// Small value helpers shared by the settings, the engine and the windows.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

// Decimal digits of `value`, with a leading minus sign when negative and no blanks.
std::u16string NumText(int64_t value);

// Adds 1 to `value`.
template <class T> void Increment(T& value) {
    value = static_cast<T>(value + 1);
}

} // namespace tl
