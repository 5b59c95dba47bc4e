// The program's temporary-file names.
#include "base/TemporaryName.h"

namespace tl {

namespace {

// Writes a 64-bit number in base 62 between a fixed prefix and suffix, and recognises such a name
// by checking the two ends, the length and the characters between them in turn. Both directions
// take the ends and the lengths from the header, so a name made here passes the check.
constexpr std::u16string_view alphabet =
    u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

bool isLetterOrDigit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

std::u16string MakeTemporaryName(uint64_t random) {
    std::u16string name(TemporaryPrefix);
    for (size_t i = 0; i < TemporaryMiddleMax; ++i) {
        // Lowest digit first: 63 gives b, then 63 / 62 = 1 gives b again, and zeros fill up with
        // a, so bbaaaaaa.
        name.push_back(alphabet[random % alphabet.size()]);
        random /= alphabet.size();
    }
    name += TemporarySuffix;
    return name;
}

bool IsTemporaryName(std::u16string_view name) {
    if (!name.starts_with(TemporaryPrefix) || !name.ends_with(TemporarySuffix))
        return false;
    // Keeps the unsigned subtraction below from wrapping round when a name is shorter than the two
    // ends together.
    if (name.size() < TemporaryPrefix.size() + TemporarySuffix.size())
        return false;
    const size_t middle = name.size() - TemporaryPrefix.size() - TemporarySuffix.size();
    if (middle < TemporaryMiddleMin || middle > TemporaryMiddleMax)
        return false;
    for (char16_t c : name.substr(TemporaryPrefix.size(), middle))
        if (!isLetterOrDigit(c))
            return false;
    return true;
}

} // namespace tl
