// The estimate: bitrate times duration, with a margin for each container's framing.
#include "convert/EstimatedSize.h"

#include <algorithm>

namespace tl {

namespace {

struct Overhead {
    int permille;  // framing in proportion to the audio
    int64_t fixed; // headers: MP3's info frame, MP4's boxes, Ogg's header pages
};

Overhead overheadOf(TargetCodec codec) {
    switch (codec) {
    case TargetCodec::Mp3:
        // Frame padding and the encoder's delay and flush frames; the info frame.
        return {20, 4096};
    case TargetCodec::Aac:
        // The sample tables (a few bytes per 1024 samples) and the priming frames.
        return {30, 8192};
    case TargetCodec::Opus:
        // Ogg's page headers, and an encoder whose constrained VBR swings a little about the
        // target.
        return {50, 8192};
    }
    return {50, 8192};
}

// The most a picture's frame (ID3v2 APIC), box (MP4 covr) or block header (FLAC picture) takes
// besides the image.
constexpr int64_t pictureFrame = 64;

} // namespace

int64_t EstimatedSize(int64_t durationMs, const ConversionSettings& settings, int64_t tagBytes,
                      int64_t coverBytes) {
    const Overhead overhead = overheadOf(settings.codec);
    const int64_t audio = std::max<int64_t>(durationMs, 0) * settings.NominalKbps() / 8;
    int64_t bytes = audio + audio * overhead.permille / 1000 + overhead.fixed;
    bytes += std::max<int64_t>(tagBytes, 0);
    if (settings.cover && coverBytes > 0) {
        int64_t cover = coverBytes;
        // A scaled cover is a JPEG of at most the pixels' count in bytes, or the original
        // when that is smaller (it is carried as it is then).
        if (settings.coverPixels > 0)
            cover = std::min<int64_t>(cover, int64_t(settings.coverPixels) * settings.coverPixels);
        // The frame or box around the image: its type, the image's MIME type, its size.
        cover += pictureFrame;
        // Ogg Opus carries it as a comment: the FLAC picture block in base64, four bytes for
        // every three.
        if (settings.codec == TargetCodec::Opus)
            cover = (cover + 2) / 3 * 4;
        bytes += cover;
    }
    return bytes;
}

} // namespace tl
