// The upper-case table of names on the file systems that ignore case.
#include "base/NameCase.h"

#include <cstdint>

namespace tl {

namespace {

// In these blocks each capital letter is followed by its small one.
constexpr bool pairsFromEven(char16_t c) {
    // Gaps between the ranges hold letters that break the pairing, such as 0x0130 and 0x0131;
    // UpperCaseOf clears the lowest bit, so 0x0101 gives 0x0100.
    return (c >= 0x0100 && c <= 0x012F) || (c >= 0x0132 && c <= 0x0137) ||
           (c >= 0x014A && c <= 0x0177) || (c >= 0x0460 && c <= 0x0481) ||
           (c >= 0x048A && c <= 0x04BF) || (c >= 0x04D0 && c <= 0x052F);
}
constexpr bool pairsFromOdd(char16_t c) {
    // Here capitals are the odd units, so a small letter steps back by one: 0x013A gives 0x0139.
    return (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E) ||
           (c >= 0x04C1 && c <= 0x04CE);
}

} // namespace

char16_t UpperCaseOf(char16_t c) {
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
    if (c < 0x100) {
        // 0xF7 is the division sign; subtracting 0x20 would turn it into the multiplication sign
        // 0xD7.
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
            return static_cast<char16_t>(c - 0x20);
        if (c == 0xFF)
            return 0x0178;
        if (c == 0xB5)
            return 0x039C; // the micro sign's capital is the Greek Mu
        return c;
    }
    if (pairsFromEven(c))
        return static_cast<char16_t>(c & ~1u);
    if (pairsFromOdd(c))
        return (c & 1u) ? c : static_cast<char16_t>(c - 1);
    if (c >= 0x0370 && c < 0x0400) {
        // Final sigma is left out because 0x03C2 - 0x20 is 0x03A2, which is no letter; the switch
        // maps it to the same capital as 0x03C3.
        if (c >= 0x03B1 && c <= 0x03CB && c != 0x03C2)
            return static_cast<char16_t>(c - 0x20);
        switch (c) {
        case 0x03C2:
            return 0x03A3; // final sigma
        case 0x03AC:
            return 0x0386;
        case 0x03AD:
            return 0x0388;
        case 0x03AE:
            return 0x0389;
        case 0x03AF:
            return 0x038A;
        case 0x03CC:
            return 0x038C;
        case 0x03CD:
            return 0x038E;
        case 0x03CE:
            return 0x038F;
        default:
            return c;
        }
    }
    if (c >= 0x0430 && c <= 0x044F)
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0x0450 && c <= 0x045F)
        return static_cast<char16_t>(c - 0x50);
    // This small letter lies apart from its capital, just past the odd-paired range that ends at
    // 0x04CE.
    if (c == 0x04CF)
        return 0x04C0;
    if (c >= 0xFF41 && c <= 0xFF5A)
        return static_cast<char16_t>(c - 0x20);
    return c;
}

// Folds exactly as NameEqual does, so names that compare equal hash equally; a container needs the
// same `ignoreCase` in both objects.
size_t NameHash::operator()(std::u16string_view name) const {
    // FNV-1a over the units as compared.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char16_t c : name) {
        hash ^= ignoreCase ? UpperCaseOf(c) : c;
        hash *= 0x100000001b3ull;
    }
    return static_cast<size_t>(hash);
}

bool NameEqual::operator()(std::u16string_view a, std::u16string_view b) const {
    // Folding maps one unit to one unit, so names of different lengths cannot match in either
    // mode.
    if (a.size() != b.size())
        return false;
    if (!ignoreCase)
        return a == b;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && UpperCaseOf(a[i]) != UpperCaseOf(b[i]))
            return false;
    return true;
}

} // namespace tl
