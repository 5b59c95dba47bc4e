// Code page 932 through the system's own conversion tables, with no approximation.
#include "base/Cp932Backend.h"

#include <climits>
#include <windows.h>

namespace tl {

namespace {

constexpr UINT codePage = 932;

std::optional<std::u16string> decode(std::string_view bytes) {
    if (bytes.empty())
        return std::u16string();
    if (bytes.size() > INT_MAX)
        return std::nullopt;
    const int size = static_cast<int>(bytes.size());
    // MB_ERR_INVALID_CHARS refuses a lead byte without its trail byte and unassigned codes
    // instead of turning them into the default character.
    const int chars =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (chars <= 0)
        return std::nullopt;
    std::u16string text(static_cast<size_t>(chars), u'\0');
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size,
                            reinterpret_cast<wchar_t*>(text.data()), chars) != chars)
        return std::nullopt;
    return text;
}

} // namespace

std::optional<std::string> cp932::Encode(std::u16string_view text) {
    if (text.empty())
        return std::string();
    if (text.size() > INT_MAX)
        return std::nullopt;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int size = static_cast<int>(text.size());
    // Without WC_NO_BEST_FIT_CHARS the system writes look-alikes (the yen sign as 0x5C, an
    // accented letter as its plain one); the default-character flag then catches the rest.
    BOOL usedDefault = FALSE;
    const int bytes = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0,
                                          nullptr, &usedDefault);
    if (bytes <= 0 || usedDefault)
        return std::nullopt;
    std::string out(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, size, out.data(), bytes, nullptr,
                            &usedDefault) != bytes ||
        usedDefault)
        return std::nullopt;
    return out;
}

std::optional<std::u16string> cp932::Decode(std::string_view bytes) {
    return decode(bytes);
}

} // namespace tl
