// Blank-separated fields of one line, for the hand-editable text files of the POSIX backend
// (the drive table and the letters file).
#pragma once

#include <string_view>

namespace tl::posix {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// `s` without blanks at either end, and without a "\r" at its end, so that a file saved with
// Windows line ends still reads.
inline std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Takes the next blank-separated field off the front of `rest`.
inline std::string_view NextField(std::string_view& rest) {
    while (!rest.empty() && IsBlank(rest.front()))
        rest.remove_prefix(1);
    size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end]))
        ++end;
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end);
    return field;
}

} // namespace tl::posix
