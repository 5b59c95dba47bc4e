// Tiny real audio files made at test time with the system's encoders, and their tags written
// with TagLib, for the library index's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tl::test {

// Alac and Aac are MP4 files (.m4a), made by ffmpeg.
enum class AudioFormat { Mp3, Flac, Vorbis, Opus, Alac, Aac };

// The file name extension of a format, with its dot.
const char* ExtensionOf(AudioFormat format);

// A fresh copy of a short silent-ish sine in `format` at `path`; the encoders' output is made
// once per test program. Nothing (and the reason in `why`) when a tool is missing.
std::optional<std::filesystem::path> MakeAudio(AudioFormat format,
                                               const std::filesystem::path& path, std::string& why);

// What the tests write into a file's tags.
struct WrittenTags {
    std::string artist, albumArtist, album, title, genre;
    unsigned track = 0, disc = 0, year = 0;
    // Extra fields by their property names (RATING, FMPS_RATING ...), as TagLib maps them.
    std::map<std::string, std::string> properties = {};
    // An ID3v2 POPM frame's rating byte, for an MP3; nothing writes none.
    std::optional<int> popularimeter = {};
    // An MP4 file's `rate` item, as taggers write it (a percentage as text); empty writes none.
    std::string mp4Rate = {};
};

// Writes the tags into the file with TagLib; false when TagLib cannot save it.
bool WriteTags(const std::filesystem::path& path, const WrittenTags& tags);

// Moves the file's modification time by `seconds`, so that an edit within the file system's
// time granularity still shows.
void TouchLater(const std::filesystem::path& path, int seconds);

} // namespace tl::test
