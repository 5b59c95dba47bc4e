// The settings file routines: whether it is there, writing it, reading it.
#pragma once

#include "services/Result.h"
#include "settings/SetPar.h"

#include <optional>
#include <string>

namespace tl {

class Services;

// True exactly when a plain, visible file exists at `path` (a folder counts as absent).
bool FileExists(Services& services, const std::u16string& path);

// Writes the header and every profile of `state` to its IniPath, replacing the file only once
// the new content is safely on disk. On failure the old file stays whole and the Error is
// returned; nothing in memory changes.
Status SaveSettings(const SetParState& state, Services& services);

// What LoadSettings found, for the program to tell the user.
struct LoadReport {
    bool damaged = false;     // the file did not hold what its counts announce
    int recordsKept = 0;      // complete profiles recovered from the file
    int recordsAnnounced = 0; // DeviceCount as the file stated it
    bool defaultProfileAdded = false;
    std::u16string damagedCopy;     // where a copy of the damaged file was kept
    std::optional<Error> copyError; // the copy could not be written
    std::optional<Error> readError; // the file could not be read at all
};

// Replaces the header and the profiles of `state` with the file's content. A damaged file
// keeps its complete records, gets the default profile when none is left, and is copied to
// IniPath + ".damaged" before anything can overwrite it.
LoadReport LoadSettings(SetParState& state, Services& services);

} // namespace tl
