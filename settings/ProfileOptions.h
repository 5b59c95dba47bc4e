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

// Which library files are converted on their way to the device: none, the lossless ones (FLAC,
// WAV, AIFF, ALAC, WavPack), or every one whose format the device does not take (the profile's
// extension list says what it takes).
enum class ConvertMode : uint8_t { Off, Lossless, Unplayable };
// What a converted file is: MP3, AAC in .m4a, or Opus.
enum class ConvertTarget : uint8_t { Mp3, Aac, Opus };

// The bit rates a conversion takes, in kbps; 0 stands for the target's default.
constexpr int16_t kMinConvertKbps = 8;
constexpr int16_t kMaxConvertKbps = 320;
// LAME's VBR qualities run from 0 (best) to 9.
constexpr int8_t kMaxConvertVbr = 9;
// The sizes a converted file's front cover is scaled down to, in pixels a side; 0 keeps it.
constexpr int16_t kMinCoverPixels = 16;
constexpr int16_t kMaxCoverPixels = 4096;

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
    // Conversion: which files, into what, at which bit rate (0: the target's default) or, for
    // MP3 only, at which VBR quality (-1: none, the bit rate is constant).
    ConvertMode convert = ConvertMode::Off;
    ConvertTarget convertTo = ConvertTarget::Mp3;
    int16_t convertKbps = 0;
    int8_t convertVbr = -1;
    // At most this sample rate (44100 or 48000); 0 keeps the source's.
    int32_t convertMaxRate = 0;
    // At most two channels.
    bool convertStereo = false;
    // Carry the front cover, scaled down to at most this many pixels a side (0: as it is).
    bool convertCover = true;
    int16_t convertCoverPixels = 0;
    // Apply the song's ReplayGain (or a measured loudness) while converting.
    bool evenLoudness = false;
    // The library files that are candidates for conversion, as an extension list (".flac;.wav");
    // empty, the profile's extension list.
    std::u16string sourceExtensions = {};
    // The identity of the volume the device was last refilled on; a search on other letters
    // takes only that volume. Empty until the first refill.
    std::u16string volume = {};

    // Whether a run of this profile needs the songs' tags: only then is the library index read.
    // A conversion needs the songs' durations, which the index keeps with the tags, to estimate
    // the converted sizes.
    bool NeedsTags() const {
        return fill == FillMode::Albums || favourRated || minRating > 0 ||
               convert != ConvertMode::Off;
    }

    // Remembers `identity` (when known); true when that changed anything.
    bool RememberVolume(const std::u16string& identity);

    friend bool operator==(const ProfileOptions&, const ProfileOptions&) = default;
};

// The words of the options file and the command line for a fill mode: "songs", "albums".
std::string_view FillText(FillMode mode);
// The mode of "songs" or "albums"; false for anything else.
bool ReadFillText(std::string_view text, FillMode& mode);

// The words of the options file and the command line for the conversion's mode ("off",
// "lossless", "unplayable") and target ("mp3", "aac", "opus"); the readers give false for
// anything else.
std::string_view ConvertModeText(ConvertMode mode);
bool ReadConvertModeText(std::string_view text, ConvertMode& mode);
std::string_view ConvertTargetText(ConvertTarget target);
bool ReadConvertTargetText(std::string_view text, ConvertTarget& target);

// The bit rate a target is converted at when the profile names none.
int16_t DefaultKbps(ConvertTarget target);
// Whether each value is one that the field takes.
bool IsConvertKbps(int value);
bool IsConvertVbr(int value);
bool IsConvertMaxRate(int value);
bool IsCoverPixels(int value);

// A playlist name that stays a plain name inside the device folder.
bool IsPlaylistName(std::u16string_view name);

} // namespace tl
