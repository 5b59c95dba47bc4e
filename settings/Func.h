// The settings file routines: whether it is there, writing it, reading it.
#pragma once

#include "base/Result.h"
#include "settings/SetPar.h"

#include <optional>
#include <string>

namespace tl {

class Services;

// True exactly when a plain, visible file exists at `path` (a folder counts as absent).
bool FileExists(Services& services, const std::u16string& path);

// Writes the header and every profile of `state` to its IniPath, replacing the file only once
// the new content is safely on disk. On failure the old file stays whole and the Error is
// returned; nothing in memory changes. The library and destination paths are written as code page
// 932 holds them (Cp932Form); their exact texts are for the options file to keep.
Status SaveSettings(const SetParState& state, Services& services);

// What LoadSettings found, for the program to tell the user.
struct LoadReport {
    std::u16string file;              // the settings file that was read
    bool damaged = false;             // the file did not hold what its counts announce
    int recordsKept = 0;              // complete profiles recovered from the file
    int recordsAnnounced = 0;         // DeviceCount as the file stated it
    bool defaultProfileAdded = false; // no profile was left; it waits for the user's OK
    bool libraryPathLost = false;     // LibraryPath is empty and waits for the user's choice
    std::u16string damagedCopy;       // where a copy of the damaged file was kept
    std::optional<Error> copyError;   // the copy could not be written
    std::optional<Error> readError;   // the file could not be read at all
    // The file holds what a first start saves and nothing more: a first run that ended before
    // the user confirmed a profile. Its one profile has the library as its destination.
    bool firstRunDefaults = false;

    // The file holds what no copy keeps: it must not be replaced without the user's yes.
    bool fileUnsafeToReplace() const { return readError.has_value() || copyError.has_value(); }
};

// Replaces the header and the profiles of `state` with the file's content. A damaged file
// keeps every record that reads, gets the default profile when none is left, and is copied
// beside it (IniPath + ".damaged", or ".damaged-2" and on where earlier copies lie, see
// KeepDamagedCopy) before anything can overwrite it. The file itself is never written here.
LoadReport LoadSettings(SetParState& state, Services& services);

// Keeps `bytes`, the content of the damaged file at `path`, beside it under a name that
// overwrites no earlier copy (path + ".damaged", or the first free of ".damaged-2" and on),
// unless the newest copy there (the last of that row) holds the same bytes already. Gives the
// name of the copy that holds them. Hidden entries are not seen: the program never makes its
// copies hidden.
Result<std::u16string> KeepDamagedCopy(Services& services, const std::u16string& path,
                                       const std::string& bytes);

} // namespace tl
