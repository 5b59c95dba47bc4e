// Names as a file system that ignores case compares them (FAT, exFAT, NTFS): each UTF-16 unit
// in its upper case, by a table like the upper-case table those file systems keep.
#pragma once

#include <cstddef>
#include <string_view>

namespace tl {

// The upper case of `c` for the Latin (ASCII, Latin-1, Latin Extended-A), Greek, Cyrillic and
// full-width Latin letters; every other unit is its own upper case.
char16_t UpperCaseOf(char16_t c);

// Hashing and comparing bare names either exactly or as UpperCaseOf makes them, without making
// a copy of either name.
struct NameHash {
    bool ignoreCase = false;
    size_t operator()(std::u16string_view name) const;
};
struct NameEqual {
    bool ignoreCase = false;
    bool operator()(std::u16string_view a, std::u16string_view b) const;
};

} // namespace tl
