// Checked code page 932 conversions over the platform's own tables.
#include "base/Cp932.h"

#include "base/Cp932Backend.h"
#include "base/Text.h"

namespace tl {

Result<std::string> ToCp932(std::u16string_view text) {
    const Error unrepresentable{std::make_error_code(std::errc::illegal_byte_sequence),
                                U16("コードページ932で表せない文字が含まれています")};
    std::optional<std::string> bytes = cp932::Encode(text);
    if (!bytes)
        return unrepresentable;
    // Conversion tables map some characters one way only (glibc writes the yen sign as 0x5C
    // and U+2212 as a full-width minus); only a text that comes back unchanged is stored.
    const std::optional<std::u16string> back = cp932::Decode(*bytes);
    if (!back || *back != text)
        return unrepresentable;
    return std::move(*bytes);
}

Result<std::u16string> FromCp932(std::string_view bytes) {
    std::optional<std::u16string> text = cp932::Decode(bytes);
    if (!text)
        return Error{std::make_error_code(std::errc::illegal_byte_sequence),
                     U16("コードページ932として読めないバイトがあります")};
    return std::move(*text);
}

} // namespace tl
