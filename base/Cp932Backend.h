// The conversions each platform backend provides for code page 932; base/Cp932.cpp builds
// the checked public ones on top.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tl::cp932 {

// The platform's encoding of `text`, or nothing when a character does not convert. May still
// map a character to a look-alike; the caller checks the round trip.
std::optional<std::string> Encode(std::u16string_view text);

// The text of `bytes`, or nothing when they are not valid code page 932.
std::optional<std::u16string> Decode(std::string_view bytes);

} // namespace tl::cp932
