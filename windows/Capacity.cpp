// Capacity text to a whole number of megabytes.
#include "windows/Capacity.h"

namespace tl {

namespace {

// A Japanese input method types full-width digits and signs; they mean the same as the
// half-width ones.
QString HalfWidth(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= u'０' && u <= u'９')
            c = QChar(u'0' + (u - u'０'));
        else if (u == u'－')
            c = QChar(u'-');
        else if (u == u'＋')
            c = QChar(u'+');
        else if (u == u'．')
            c = QChar(u'.');
    }
    return out;
}

} // namespace

std::optional<int32_t> ReadCapacity(const QString& text) {
    const QString s = HalfWidth(text).trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';

    // Rounded exactly on the digits, not through a double, so that 2.5000000000000000001 is
    // above the half.
    int64_t whole = 0;
    int wholeDigits = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i, ++wholeDigits) {
        whole = whole * 10 + (s[i].unicode() - u'0');
        if (whole > int64_t{kCapacityMax} + 1)
            return std::nullopt; // far outside the range whatever follows
    }
    int fractionDigits = 0;
    int firstFraction = 0;
    bool restNonZero = false;
    if (i < s.size() && s[i] == u'.') {
        for (++i; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i, ++fractionDigits) {
            const int digit = s[i].unicode() - u'0';
            if (fractionDigits == 0)
                firstFraction = digit;
            else if (digit != 0)
                restNonZero = true;
        }
    }
    if (i != s.size() || wholeDigits + fractionDigits == 0)
        return std::nullopt;

    const bool up = firstFraction > 5 || (firstFraction == 5 && (restNonZero || whole % 2 == 1));
    int64_t value = whole + (up ? 1 : 0);
    if (negative)
        value = -value;
    // A negative capacity would leave nothing to copy but still empty the device.
    if (value < kCapacityMin || value > kCapacityMax)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

} // namespace tl
