// The names of the program's own temporary files: a copy or a save is written under such a name
// beside its target and renamed into place, and a file left behind by a killed program is
// recognised by the same pattern and removed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tl {

inline constexpr std::u16string_view TemporaryPrefix = u".tumbleload-";
inline constexpr std::u16string_view TemporarySuffix = u".part";
// Letters and digits between prefix and suffix. Earlier versions wrote 6 on POSIX and 8 on
// Windows, so both lengths are recognised; new names have 8.
inline constexpr size_t TemporaryMiddleMin = 6;
inline constexpr size_t TemporaryMiddleMax = 8;

// A new temporary name from `random`: the prefix, 8 letters and digits, the suffix. Its
// extension matches no music filter, so one left behind is never taken for a device file.
std::u16string MakeTemporaryName(uint64_t random);

// True for a bare name of the program's temporary pattern, and for nothing else: a user's
// file must never be removed for looking similar.
bool IsTemporaryName(std::u16string_view name);

} // namespace tl
