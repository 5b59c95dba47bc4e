// Conversion between the program's drive-letter paths and native POSIX paths.
#pragma once

#include "services/posix/DriveTable.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl::posix {

// A program path taken apart: E:\Music\a.mp3 is 'E' with the names "Music" and "a.mp3".
struct ProgramPath {
    char letter = 'C';              // upper case
    std::vector<std::string> names; // native bytes of each name
};

// Takes apart a program path. Empty names (from doubled or trailing backslashes) and "." are
// dropped and ".." goes up one name but never above the drive, as Windows resolves them.
// Nothing when the path is not of drive form (a letter, a colon, then nothing or "\") or when a
// name holds "/" or NUL or does not map to native bytes and back unchanged.
std::optional<ProgramPath> ParseProgramPath(std::u16string_view path);

// The native path of `names` below the folder `root`.
std::string JoinNative(const std::string& root, const std::vector<std::string>& names);

// True when a native name can be named in the program's form and is not hidden.
bool IsListableName(std::string_view name);

// The program path of a native absolute path: the drive whose root is the longest one that
// holds the path (`roots` pairs a letter with a root; a letter may appear with several roots).
// Nothing when no root holds it or a name below the root holds a backslash.
std::optional<std::u16string> ProgramPathOf(std::string_view native,
                                            const std::vector<std::pair<char, std::string>>& roots);

} // namespace tl::posix
