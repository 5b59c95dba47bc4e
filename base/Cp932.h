// Code page 932 (the Windows form of Shift_JIS), taken from the platform.
#pragma once

#include "base/Result.h"

#include <string>
#include <string_view>

namespace tl {

// Encodes `text` in code page 932. A text that code page 932 cannot hold exactly gives an Error
// (std::errc::illegal_byte_sequence): nothing is replaced or approximated. A text counts as
// representable only when its bytes decode back to the same text.
Result<std::string> ToCp932(std::u16string_view text);

// Decodes code page 932 bytes. Bytes that are not valid code page 932 give an Error.
Result<std::u16string> FromCp932(std::string_view bytes);

// `text` as code page 932 holds it: each character that it cannot hold exactly (a surrogate pair
// counts as one) becomes "?", as the system's own conversion writes it. A representable text
// comes back unchanged.
std::u16string Cp932Form(std::u16string_view text);

// The first character of `text` (a surrogate pair counts as one) that code page 932 cannot hold
// exactly; empty when it holds the whole text.
std::u16string FirstUnrepresentable(std::u16string_view text);

// True when ToCp932 would succeed.
inline bool Cp932Representable(std::u16string_view text) {
    return ToCp932(text).ok();
}

} // namespace tl
