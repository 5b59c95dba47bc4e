// The options of one device profile that the settings file has no room for. Each profile holds
// its own (DeviceProfile::Options); the options file beside the settings file keeps them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tl {

// The most refills that freshness remembers.
constexpr int16_t kMaxFreshRefills = 20;
inline const std::u16string kDefaultPlaylistName = u"tumbleload.m3u8";
// The most stars a song's rating gives.
constexpr int8_t kMaxStars = 5;

// What a selection draws: single songs, or whole albums as units.
enum class FillMode : uint8_t { Songs, Albums };

struct ProfileOptions {
    // Prefer library files that were not on the device in its last this many refills; 0 is off.
    int16_t freshRefills = 0;
    // Write a playlist of the new selection into the device folder.
    bool playlist = false;
    std::u16string playlistName = kDefaultPlaylistName;
    // Refill the device by itself when it is connected (the tray and the command line's watch).
    bool autoRefill = false;
    // Match the extensions without regard to case (".mp3" takes "SONG.MP3"), as FAT, exFAT and
    // NTFS compare names; off, they match exactly.
    bool extensionsAnyCase = false;
    // Draw whole albums rather than single songs.
    FillMode fill = FillMode::Songs;
    // Copies land in subfolders of the device folder (one per album, or the library's folders)
    // that the program makes and records, rather than side by side in the device folder.
    bool keepFolders = false;
    // A song's chance grows with its stars (unrated counts as the middle).
    bool favourRated = false;
    // Only songs of at least this many stars take part; 0 is off.
    int8_t minRating = 0;
    // The identity of the volume the device was last refilled on; a search on other letters
    // takes only that volume. Empty until the first refill.
    std::u16string volume;

    // Whether a run of this profile needs the songs' tags: only then is the library index read.
    bool NeedsTags() const { return fill == FillMode::Albums || favourRated || minRating > 0; }

    // Remembers `identity` (when known); true when that changed anything.
    bool RememberVolume(const std::u16string& identity);

    friend bool operator==(const ProfileOptions&, const ProfileOptions&) = default;
};

// The words of the options file and the command line for a fill mode: "songs", "albums".
std::string_view FillText(FillMode mode);
// The mode of "songs" or "albums"; false for anything else.
bool ReadFillText(std::string_view text, FillMode& mode);

// A playlist name that stays a plain name inside the device folder.
bool IsPlaylistName(std::u16string_view name);

} // namespace tl
