// What the library index knows of one song from its tags and its stream.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

// The stars of a song with no rating.
inline constexpr int8_t kUnrated = -1;

struct SongTags {
    std::u16string artist;
    std::u16string albumArtist;
    std::u16string album;
    std::u16string title;
    std::u16string genre;
    int32_t track = 0; // 0 when not tagged
    int32_t disc = 0;
    int32_t year = 0;
    int32_t durationMs = 0;
    int32_t bitrateKbps = 0;
    int32_t sampleRate = 0;
    int16_t channels = 0;
    std::u16string format; // "MP3", "FLAC", "Ogg Vorbis", "Opus", "MP4", ...
    bool lossless = false;
    int8_t stars = kUnrated; // 0..5
    // The bytes of the embedded picture a conversion carries (the front cover, else the first
    // picture; JPEG or PNG), 0 without one.
    int64_t coverBytes = 0;
    // False when the file's tags could not be read: the song takes part with no tags.
    bool readable = false;

    friend bool operator==(const SongTags&, const SongTags&) = default;
};

} // namespace tl
