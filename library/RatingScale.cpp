// Each tag format's rating scale mapped to stars.
#include "library/RatingScale.h"

#include "library/SongTags.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tl {

namespace {

// A plain decimal number (digits, at most one point), read without the locale.
std::optional<double> decimal(std::u16string_view text) {
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t'))
        text.remove_suffix(1);
    if (text.empty() || text.size() > 24)
        return std::nullopt;
    double whole = 0;
    double scale = 0; // 0 before the point, then the weight of the next digit
    bool digits = false;
    for (char16_t c : text) {
        if (c == u'.' || c == u',') {
            if (scale != 0)
                return std::nullopt;
            scale = 0.1;
        } else if (c >= u'0' && c <= u'9') {
            digits = true;
            if (scale == 0) {
                whole = whole * 10 + (c - u'0');
            } else {
                whole += scale * (c - u'0');
                scale /= 10;
            }
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    return whole;
}

int8_t starsOfFraction(double fraction) {
    // A little slack so that 0.6 (three stars) written as 0.6000001 or 0.5999999 stays three.
    const double stars = std::ceil(fraction * 5 - 1e-6);
    return static_cast<int8_t>(std::clamp(stars, 0.0, 5.0));
}

} // namespace

int8_t StarsFromPopularimeter(int rating) {
    if (rating <= 0 || rating > 255)
        return kUnrated;
    if (rating < 32)
        return 1;
    if (rating < 96)
        return 2;
    if (rating < 160)
        return 3;
    if (rating < 224)
        return 4;
    return 5;
}

std::optional<int8_t> StarsFromRatingText(std::u16string_view text) {
    const auto value = decimal(text);
    if (!value || *value > 100)
        return std::nullopt;
    if (*value <= 5)
        return static_cast<int8_t>(std::lround(*value));
    return starsOfFraction(*value / 100);
}

std::optional<int8_t> StarsFromFmpsText(std::u16string_view text) {
    const auto value = decimal(text);
    if (!value || *value > 1)
        return std::nullopt;
    return starsOfFraction(*value);
}

int8_t StarsFromMp4Rate(int rate) {
    if (rate <= 0 || rate > 100)
        return kUnrated;
    return starsOfFraction(rate / 100.0);
}

} // namespace tl
