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
    // The identity of the volume the device was last refilled on; a search on other letters
    // takes only that volume. Empty until the first refill.
    std::u16string volume;

    // Remembers `identity` (when known); true when that changed anything.
    bool RememberVolume(const std::u16string& identity);

    friend bool operator==(const ProfileOptions&, const ProfileOptions&) = default;
};

// A playlist name that stays a plain name inside the device folder.
bool IsPlaylistName(std::u16string_view name);

} // namespace tl
