// UTF-8 and UTF-16 conversion with a reversible escape for invalid bytes.
#include "base/Text.h"

#include <algorithm>
#include <cstdint>

namespace tl {

namespace {

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not valid.
size_t validSequence(std::string_view text, size_t i, char32_t& cp) {
    // Through uint8_t, because char may be signed and a lead byte such as 0xC3 would then compare
    // as negative.
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t len;
    // The smallest code point that needs this length; a smaller result means an overlong form.
    char32_t min;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // The leads 0xC0 and 0xC1 could only begin overlong forms, so the range starts at 0xC2.
        len = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        // 0xF4 can still lead past U+10FFFF, as F4 90 80 80 does, which the last check refuses.
        len = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; the test also keeps byte() inside the
    // view.
    if (i + len > text.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        // Six more bits per byte: C3 A9 starts as 0x03 and becomes 0x03 << 6 | 0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    // Most names are plain ASCII: widen them directly.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
        return std::u16string(text.begin(), text.end());
    std::u16string out;
    // Enough for any input: no sequence gives more UTF-16 units than it has bytes.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const size_t len = validSequence(text, i, cp);
        if (len == 0) {
            // ASCII always validates, so the byte here is 0x80 or more and the result lies in
            // U+DC80..U+DCFF.
            out.push_back(static_cast<char16_t>(0xDC00 | static_cast<uint8_t>(text[i])));
            // Skips one byte only, so that a valid character inside a broken sequence is kept: E2
            // 41 gives U+DCE2 and then A.
            ++i;
            continue;
        }
        i += len;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give the pair
            // D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; }))
        return std::string(text.begin(), text.end());
    std::string out;
    // A starting size only: one unit can take up to three bytes, and the string then grows.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The low half is used up with the high one; left for the next round, one in
            // U+DC80..U+DCFF would be taken for an escaped byte.
            ++i;
        } else if (cp >= 0xDC80 && cp <= 0xDCFF) {
            // Written raw, past the encoding below, which would turn the one byte into three.
            out.push_back(static_cast<char>(cp & 0xFF));
            continue;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace tl
