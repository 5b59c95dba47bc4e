// The extension filter: the table of extensions a profile matches and the test of a path.
#pragma once

#include "engine/RunState.h"

#include <string_view>

namespace tl {

// Appends the entries of an extension text such as ".mp3;.wma" to ExtTable from slot
// ExtLast + 1 on: at most ten, a single character after a last ";" dropped, blanks kept. An
// entry of more than 32,767 characters is stored empty.
void ParseExtensions(RunState& run, std::u16string_view text);

// True when the full path ends with one of the table's entries: exactly, or with ExtAnyCase as
// FAT, exFAT and NTFS compare names (UpperCaseOf). Empty entries match nothing, so that they
// never make every file a candidate.
bool MatchesExtension(const RunState& run, std::u16string_view path);
// The same test for the path folder + name, without joining them.
bool MatchesExtension(const RunState& run, std::u16string_view folder, std::u16string_view name);

} // namespace tl
