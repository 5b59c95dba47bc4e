// A count of bytes as both front ends show it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tl {

// The units step by 1,024, as the settings' capacity counts a megabyte (1,048,576 bytes): KB,
// MB, GB, TB. The same figure thus reads the same in the windows, the command line and the
// capacity box.
//
// `bytes` in the largest unit it reaches, with one decimal ("5.0 KB", "1.5 GB"); nothing below
// 1,024 bytes, which each front end says in its own words.
std::optional<std::string> ScaledByteText(int64_t bytes);

} // namespace tl
