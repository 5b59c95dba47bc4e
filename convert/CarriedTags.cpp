// Tags by FFmpeg's common names; a few taggers' other spellings are taken too.
#include "convert/CarriedTags.h"

#include "base/Text.h"
#include "library/TagReader.h"

#include <charconv>
#include <cstring>
#include <string>

namespace tl::convert {

namespace {

// Moves a fixed set of tags from a source to its converted file, and reads the source's track
// gain. SourceTags merges the container's and the stream's tags into one dictionary,
// FillMissingTags completes it from a second reader, and CarryTags copies the set into the output
// under the common names. The table of names and other spellings drives both the completeness
// check and the copying. An empty value counts as a missing one throughout.
struct Carried {
    const char* name;         // FFmpeg's common name, as written
    const char* alternatives; // other spellings seen in sources, separated by '|', or nullptr
};

constexpr Carried carried[] = {
    {"artist", nullptr},      {"album_artist", "album artist|albumartist"},
    {"album", nullptr},       {"title", nullptr},
    {"track", "tracknumber"}, {"disc", "discnumber"},
    {"date", "year"},         {"genre", nullptr},
};

// A number at the start of the text, whatever the process's locale says of decimal points.
std::optional<double> leadingNumber(const char* text) {
    while (*text == ' ')
        ++text;
    // from_chars takes a minus sign but no plus, so "+1.5 dB" would not read without this step.
    if (*text == '+')
        ++text;
    double value = 0;
    // Reading stops at the first character that is no part of the number: "-3.2 dB" gives -3.2.
    const auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
    if (ec != std::errc() || end == text)
        return std::nullopt;
    return value;
}

// Without flags av_dict_get ignores the case of the key, so "ARTIST" is found as "artist".
const char* valueOf(const AVDictionary* tags, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0);
    return entry && entry->value && *entry->value ? entry->value : nullptr;
}

// The carried tag's value in `from` under its name or one of its other spellings.
const char* carriedValue(const AVDictionary* from, const Carried& tag) {
    const char* value = valueOf(from, tag.name);
    if (!value && tag.alternatives) {
        std::string names = tag.alternatives;
        size_t start = 0;
        // For "album artist|albumartist" (24 characters) the first turn tries characters 0 to 11,
        // the second starts at 13 and runs to the end, and start then becomes 25, which ends the
        // loop. The value points into the dictionary, not into `names`.
        while (!value && start <= names.size()) {
            const size_t end = std::min(names.find('|', start), names.size());
            value = valueOf(from, names.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
    return value;
}

} // namespace

AVDictionary* SourceTags(const AVFormatContext& input, int streamIndex) {
    AVDictionary* tags = nullptr;
    av_dict_copy(&tags, input.metadata, 0);
    // The container's tags are copied first and win; the stream only adds keys they lack. A
    // negative index takes the container's alone. The caller frees the result with av_dict_free.
    if (streamIndex >= 0)
        av_dict_copy(&tags, input.streams[streamIndex]->metadata, AV_DICT_DONT_OVERWRITE);
    return tags;
}

void FillMissingTags(const std::u16string& nativePath, AVDictionary** tags) {
    bool complete = true;
    for (const Carried& tag : carried)
        complete = complete && carriedValue(*tags, tag);
    // The file is opened a second time only when a carried tag is missing.
    if (complete)
        return;
    const SongTags read = ReadSongTags(nativePath);
    if (!read.readable)
        return;
    auto fill = [&](const char* name, const std::string& value) {
        // A track, disc or year of 0 arrives here as the text "0" and is taken as absent.
        if (!value.empty() && value != "0" && !valueOf(*tags, name))
            av_dict_set(tags, name, value.c_str(), 0);
    };
    fill("artist", Utf16ToUtf8(read.artist));
    fill("album_artist", Utf16ToUtf8(read.albumArtist));
    fill("album", Utf16ToUtf8(read.album));
    fill("title", Utf16ToUtf8(read.title));
    fill("genre", Utf16ToUtf8(read.genre));
    fill("track", std::to_string(read.track));
    fill("disc", std::to_string(read.disc));
    fill("date", std::to_string(read.year));
}

void CarryTags(const AVDictionary* from, AVDictionary** to) {
    for (const Carried& tag : carried) {
        const char* value = carriedValue(from, tag);
        if (value)
            av_dict_set(to, tag.name, value, 0);
    }
}

std::optional<ReplayGain> TaggedReplayGain(const AVDictionary* tags) {
    const char* gain = valueOf(tags, "REPLAYGAIN_TRACK_GAIN");
    if (!gain)
        return std::nullopt;
    const std::optional<double> db = leadingNumber(gain);
    // A gain outside -60 to 60 dB is treated as if there were none.
    if (!db || *db < -60 || *db > 60)
        return std::nullopt;
    ReplayGain replayGain{*db, 0};
    // A peak that is missing, not above 0, or 100 and more stays 0, which means unknown; the gain
    // is still returned.
    if (const char* peak = valueOf(tags, "REPLAYGAIN_TRACK_PEAK"))
        if (const std::optional<double> linear = leadingNumber(peak);
            linear && *linear > 0 && *linear < 100)
            replayGain.peak = *linear;
    return replayGain;
}

} // namespace tl::convert
