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

namespace {

// Calls `each` with every character of `text`, a surrogate pair as one.
template <class F> void ForEachCharacter(std::u16string_view text, F each) {
    for (size_t i = 0; i < text.size();) {
        const bool pair = i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        const std::u16string_view one = text.substr(i, pair ? 2 : 1);
        if (!each(one))
            return;
        i += one.size();
    }
}

} // namespace

std::u16string Cp932Form(std::u16string_view text) {
    if (ToCp932(text).ok())
        return std::u16string(text);
    std::u16string form;
    ForEachCharacter(text, [&](std::u16string_view one) {
        form += ToCp932(one).ok() ? one : u"?";
        return true;
    });
    return form;
}

std::u16string FirstUnrepresentable(std::u16string_view text) {
    std::u16string first;
    if (ToCp932(text).ok())
        return first;
    ForEachCharacter(text, [&](std::u16string_view one) {
        if (ToCp932(one).ok())
            return true;
        first = one;
        return false;
    });
    return first;
}

Result<std::u16string> FromCp932(std::string_view bytes) {
    std::optional<std::u16string> text = cp932::Decode(bytes);
    if (!text)
        return Error{std::make_error_code(std::errc::illegal_byte_sequence),
                     U16("コードページ932として読めないバイトがあります")};
    return std::move(*text);
}

} // namespace tl
