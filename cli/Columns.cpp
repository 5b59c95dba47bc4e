// Terminal columns of UTF-8 text.
#include "cli/Columns.h"

#include <algorithm>
#include <cstdint>

namespace tl::cli {

namespace {

// Decodes the character at `i` and moves past it; a malformed byte counts as one character.
char32_t next(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    // The lead byte's top bits give the length: 0xC3 begins with 110, so two bytes. A stray
    // continuation byte, or 0xF8 and above, falls through to 1.
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 1;
    if (i + length > s.size())
        length = 1;
    // Setting the length to 1 also ends this loop; the bytes after the bad lead are then decoded
    // on their own.
    for (size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            length = 1;
    // The mask leaves the lead's payload bits: for 0xC3 0xA9, 0xC3 & 0x1F is 3, and (3 << 6) |
    // 0x29 gives 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k)
        c = (c << 6) | (byte(i + k) & 0x3F);
    i += length;
    return c;
}

int width(char32_t c) {
    // Tested before the wide ranges, because 0x3099 and 0x309A also lie within 0x3041 to 0x33FF
    // and would count two there.
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) ||
        (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x3099 && c <= 0x309A))
        return 0;
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
        (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
        (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
        (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
        (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    return 1;
}

} // namespace

int TextColumns(std::string_view utf8) {
    int columns = 0;
    for (size_t i = 0; i < utf8.size();)
        columns += width(next(utf8, i));
    return columns;
}

std::string CutToColumns(std::string_view utf8, int columns) {
    int used = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        size_t after = i;
        // Decoding moves `after`, not `i`, so a character that does not fit is left out whole.
        const int w = width(next(utf8, after));
        if (used + w > columns)
            break;
        used += w;
        i = after;
    }
    return std::string(utf8.substr(0, i));
}

std::string TableText(const std::vector<std::vector<std::string>>& rows, std::string_view indent) {
    constexpr int gap = 2;
    std::vector<int> widths;
    // The widths need a pass of their own, since a cell in the last row can widen the padding of
    // the first. Rows may differ in length.
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) {
            if (c >= widths.size())
                widths.resize(c + 1, 0);
            widths[c] = std::max(widths[c], TextColumns(row[c]));
        }
    std::string text;
    for (const auto& row : rows) {
        text += indent;
        for (size_t c = 0; c < row.size(); ++c) {
            text += row[c];
            // A column is at least as wide as its cell, so the count cannot drop below 2: a cell
            // of 2 in a column of 5 gets 5 + 2 - 2 = 5 blanks.
            if (c + 1 < row.size())
                text.append(static_cast<size_t>(widths[c] + gap - TextColumns(row[c])), ' ');
        }
        text += '\n';
    }
    return text;
}

} // namespace tl::cli
