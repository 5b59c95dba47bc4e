// The options that the settings file has no room for, kept in a plain text file beside it:
// per profile (in profile order, each profile's from its record) and for the whole program. The
// settings file never holds them.
#pragma once

#include "base/Result.h"
#include "settings/ProfileOptions.h"
#include "settings/SetPar.h"

#include <optional>
#include <string>
#include <string_view>

namespace tl {

class Services;

// The options of the whole program; each profile's own are in its record (DeviceProfile::Options).
struct ProgramOptions {
    // Show what the run would do, with OK and Cancel, before every run.
    bool askBeforeRun = false;

    friend bool operator==(const ProgramOptions&, const ProgramOptions&) = default;
};

// True when neither `options` nor any of `state`'s profiles' options differ from the defaults,
// and the settings file holds every path exactly.
bool AllDefault(const ProgramOptions& options, const SetParState& state);

// True when the settings file holds the library and every destination exactly, so that the
// options file need keep none of them.
bool PathsAsStored(const SetParState& state);

// The first character of `path` that not even the options file can keep (a lone surrogate, a
// line break); empty for a path that it keeps exactly.
std::u16string UnkeepablePathCharacter(std::u16string_view path);

// The options file of the settings file `iniPath`, beside it and named after it: the settings
// file's name without its last extension, then "-options.txt" (tumbleload-options.txt for
// tumbleload.ini, other-options.txt for other.ini), so that each settings file has its own.
std::u16string OptionsFilePath(const std::u16string& iniPath);

// The file's text: UTF-8, one "key=value" a line, a "[profile]" line opening each profile's
// record (its options), which names the profile's name and destination so that a settings file
// edited elsewhere still finds each profile's record. The destination is the exact text, and so
// is the library's ("library=", before the records, only where the settings file cannot hold
// it): the settings file holds paths as code page 932 holds them.
std::string EncodeOptions(const ProgramOptions& options, const SetParState& state);

struct OptionsLoad {
    ProgramOptions options; // the profiles' own are in their records
    bool existed = false;
    // Set when the file was there but could not be read or was damaged: the records that could
    // not be read (or all, for a file that could not be read) give the defaults.
    std::optional<std::u16string> problem;
    // Where a copy of the damaged file is kept; empty when none could be made (or none was
    // needed). A file that could not be read, or whose copy failed, holds what nothing else
    // keeps.
    std::u16string damagedCopy;
    bool unsafeToReplace = false;
    // The library's exact text as the file holds it ("library="); empty when it holds none.
    std::u16string library;
};

// Reads the text into the options of `state`'s profiles, replacing what they held: by position
// when the counts agree, else each profile takes the first unused record of its name and
// destination, others the defaults. A line that is not understood costs only its own record
// (before the first record, only ask-before-run), which gives the defaults, and is named in the
// problem. A library or destination whose exact text's code page 932 form is what the settings
// file holds takes the exact text (the destination's sub-path with it); one that no longer
// matches is ignored.
OptionsLoad DecodeOptions(std::string_view text, SetParState& state);

// Loads the file beside the settings file into `state`'s profiles; a missing one gives the
// defaults quietly. A damaged one is copied beside it as the settings file is (see
// KeepDamagedCopy) and never written here.
OptionsLoad LoadOptions(SetParState& state, Services& services);
// Writes the file atomically, with `options` and the options of `state`'s profiles.
Status SaveOptions(const ProgramOptions& options, const SetParState& state, Services& services);

} // namespace tl
