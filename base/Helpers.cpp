// Number text.
#include "base/Helpers.h"

namespace tl {

std::u16string NumText(int64_t value) {
    std::u16string digits;
    // Work with the negative magnitude so that the smallest value needs no special case.
    int64_t rest = value < 0 ? value : -value;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' - rest % 10));
        rest /= 10;
    } while (rest != 0);
    if (value < 0)
        digits.insert(digits.begin(), u'-');
    return digits;
}

} // namespace tl
