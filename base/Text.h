// Conversions between the program's UTF-16 texts and UTF-8, for messages and native names.
#pragma once

#include <string>
#include <string_view>

namespace tl {

// UTF-8 to UTF-16. Bytes that are not valid UTF-8 become the lone surrogates U+DC80..U+DCFF
// (one per byte), so that any byte string survives the round trip through Utf16ToUtf8.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. Lone surrogates U+DC80..U+DCFF turn back into the bytes they stand for;
// any other lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Shorthand for ASCII and UTF-8 literals in code that builds messages.
inline std::u16string U16(std::string_view utf8) {
    return Utf8ToUtf16(utf8);
}

} // namespace tl
