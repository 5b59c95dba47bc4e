// The tags a converted file carries over from its source, and the source's ReplayGain.
#pragma once

#include "convert/FFmpegParts.h"

#include <optional>

namespace tl::convert {

// The source's tags, container's and audio stream's together (Ogg keeps them on the stream).
AVDictionary* SourceTags(const AVFormatContext& input, int streamIndex);

// Copies artist, album artist, album, title, track, disc, date and genre from `from` (FFmpeg's
// common names, which each demuxer maps its format's fields to) into `to`, where each muxer
// writes them as its container stores them. Nothing else is carried: the source's encoder
// fields and its ReplayGain would be wrong for the new file.
void CarryTags(const AVDictionary* from, AVDictionary** to);

// Fills in what `tags` lacks of the carried tags from TagLib's reading of the file at
// `nativePath`: FFmpeg gives a WAV file's RIFF INFO alone when it also holds an ID3v2 tag,
// and INFO has no album artist or disc.
void FillMissingTags(const std::u16string& nativePath, AVDictionary** tags);

struct ReplayGain {
    double gainDb = 0;
    double peak = 0; // linear, 0 when unknown
};

// The track's ReplayGain from its tags (REPLAYGAIN_TRACK_GAIN, "-3.2 dB"), nothing when it has
// none that reads.
std::optional<ReplayGain> TaggedReplayGain(const AVDictionary* tags);

} // namespace tl::convert
