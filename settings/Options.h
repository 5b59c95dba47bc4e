// The options that the settings file has no room for, kept in a plain text file beside it:
// per profile (in profile order) and for the whole program. The settings file never holds them.
#pragma once

#include "base/Result.h"
#include "settings/SetPar.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

class Services;

// The most refills that freshness remembers.
constexpr int16_t kMaxFreshRefills = 20;
inline const std::u16string kDefaultPlaylistName = u"tumbleload.m3u8";

struct ProfileOptions {
    // Prefer library files that were not on the device in its last this many refills; 0 is off.
    int16_t freshRefills = 0;
    // Write a playlist of the new selection into the device folder.
    bool playlist = false;
    std::u16string playlistName = kDefaultPlaylistName;
    // Refill the device by itself when it is connected (the tray and the command line's watch).
    bool autoRefill = false;
    // The identity of the volume the device was last refilled on; a search on other letters
    // takes only that volume. Empty until the first refill.
    std::u16string volume;

    // Remembers `identity` (when known); true when that changed anything.
    bool RememberVolume(const std::u16string& identity);

    friend bool operator==(const ProfileOptions&, const ProfileOptions&) = default;
};

struct ProgramOptions {
    // Show what the run would do, with OK and Cancel, before every run.
    bool askBeforeRun = false;
    // Parallel to the settings' profiles.
    std::vector<ProfileOptions> profiles;

    // The options of profile `index` (1-based like the profile list), the defaults when none.
    ProfileOptions For(int index) const;
    // The options of profile `index`, made when missing.
    ProfileOptions& At(int index);
    // True when nothing differs from the defaults.
    bool AllDefault() const;

    // The list's edits, so that each profile keeps its own options.
    void Added(int index);   // a profile inserted at `index`
    void Removed(int index); // profile `index` deleted
    // Pads with defaults or drops the surplus so that `count` profiles have options.
    void Fit(int count);

    friend bool operator==(const ProgramOptions&, const ProgramOptions&) = default;
};

// A playlist name that stays a plain name inside the device folder.
bool IsPlaylistName(std::u16string_view name);

// The options file of the settings file `iniPath`, beside it and named after it: the settings
// file's name without its last extension, then "-options.txt" (tumbleload-options.txt for
// tumbleload.ini, other-options.txt for other.ini), so that each settings file has its own.
std::u16string OptionsFilePath(const std::u16string& iniPath);

// The file's text: UTF-8, one "key=value" a line, a "[profile]" line opening each profile's
// record, which names the profile's name and destination so that a settings file edited
// elsewhere still finds each profile's record.
std::string EncodeOptions(const ProgramOptions& options, const SetParState& state);

struct OptionsLoad {
    ProgramOptions options;
    bool existed = false;
    // Set when the file was there but could not be read or was damaged: the records that could
    // not be read (or all, for a file that could not be read) give the defaults.
    std::optional<std::u16string> problem;
    // Where a copy of the damaged file is kept; empty when none could be made (or none was
    // needed). A file that could not be read, or whose copy failed, holds what nothing else
    // keeps.
    std::u16string damagedCopy;
    bool unsafeToReplace = false;
};

// Reads the text for the settings' profiles: by position when the counts agree, else each
// profile takes the first unused record of its name and destination, others the defaults.
// A line that is not understood costs only its own record (before the first record, only
// ask-before-run), which gives the defaults, and is named in the problem.
OptionsLoad DecodeOptions(std::string_view text, const SetParState& state);

// Loads the file beside the settings file; a missing one gives the defaults quietly. A damaged
// one is copied beside it as the settings file is (see KeepDamagedCopy) and never written here.
OptionsLoad LoadOptions(const SetParState& state, Services& services);
// Writes the file atomically.
Status SaveOptions(const ProgramOptions& options, const SetParState& state, Services& services);

} // namespace tl
