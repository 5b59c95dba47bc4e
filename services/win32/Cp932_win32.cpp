// Code page 932 through the system's own conversion tables, with no approximation.
#include "services/Cp932.h"
#include "services/Text.h"

#include <climits>
#include <windows.h>

namespace tl {

namespace {

constexpr UINT codePage = 932;

Error unrepresentable() {
    return Error{std::make_error_code(std::errc::illegal_byte_sequence),
                 U16("コードページ932で表せない文字が含まれています")};
}

Error undecodable() {
    return Error{std::make_error_code(std::errc::illegal_byte_sequence),
                 U16("コードページ932として読めないバイトがあります")};
}

Result<std::u16string> decode(std::string_view bytes) {
    if (bytes.empty())
        return std::u16string();
    if (bytes.size() > INT_MAX)
        return undecodable();
    const int size = static_cast<int>(bytes.size());
    // MB_ERR_INVALID_CHARS refuses a lead byte without its trail byte and unassigned codes
    // instead of turning them into the default character.
    const int chars =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (chars <= 0)
        return undecodable();
    std::u16string text(static_cast<size_t>(chars), u'\0');
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size,
                            reinterpret_cast<wchar_t*>(text.data()), chars) != chars)
        return undecodable();
    return text;
}

} // namespace

Result<std::string> ToCp932(std::u16string_view text) {
    if (text.empty())
        return std::string();
    if (text.size() > INT_MAX)
        return unrepresentable();
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int size = static_cast<int>(text.size());
    // Without WC_NO_BEST_FIT_CHARS the system writes look-alikes (the yen sign as 0x5C, an
    // accented letter as its plain one); the default-character flag then catches the rest.
    BOOL usedDefault = FALSE;
    const int bytes = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0,
                                          nullptr, &usedDefault);
    if (bytes <= 0 || usedDefault)
        return unrepresentable();
    std::string out(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, size, out.data(), bytes, nullptr,
                            &usedDefault) != bytes ||
        usedDefault)
        return unrepresentable();
    // Some mappings are one-way even without best fit; only a text that comes back unchanged
    // is stored.
    auto back = decode(out);
    if (!back || back.value() != text)
        return unrepresentable();
    return out;
}

Result<std::u16string> FromCp932(std::string_view bytes) {
    return decode(bytes);
}

} // namespace tl
