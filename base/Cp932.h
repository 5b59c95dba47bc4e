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

// True when ToCp932 would succeed.
inline bool Cp932Representable(std::u16string_view text) {
    return ToCp932(text).ok();
}

} // namespace tl
