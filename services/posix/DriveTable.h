// The emulated drive letters of the POSIX backend and the parser of a drive table file.
#pragma once

#include "base/Result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl::posix {

// One drive letter and the native folder behind it.
struct Drive {
    char letter = 'C';                // 'A'..'Z'
    int16_t kind = 0;                 // drive kind code 0 to 5
    bool ready = false;               // media present
    std::optional<int64_t> freeBytes; // reported as is; nothing for the folder's real free space
    std::string root;                 // absolute native folder without a trailing "/" ("/" stays)
    std::string fileSystem;           // the file system's own type, such as "exfat"; may be empty
    // What tells the volume apart from others wherever it is mounted (as the letters file
    // keeps it); empty for a drive of a drive table, which its root tells apart.
    std::string identity;
};

// The drives by letter.
class DriveMap {
public:
    DriveMap() = default;
    explicit DriveMap(const std::vector<Drive>& drives);

    // The drive of `letter` in either case, or null.
    const Drive* find(char16_t letter) const;
    // The drives in letter order.
    std::vector<Drive> all() const;

private:
    std::array<std::optional<Drive>, 26> m_byLetter;
};

// Parses a drive table: one drive a line, "letter kind ready|absent free root", fields separated
// by blanks, the root being the rest of the line. Blank lines and lines whose first non-blank
// character is "#" are skipped. A malformed line gives an Error naming `sourceName` and the line.
Result<std::vector<Drive>> ParseDriveTable(std::string_view text, std::string_view sourceName);

} // namespace tl::posix
