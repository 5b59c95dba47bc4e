// The form a converted file takes: its codec, bitrate, rate and channels, cover and loudness.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

enum class TargetCodec : uint8_t { Mp3, Aac, Opus };

struct ConversionSettings {
    TargetCodec codec = TargetCodec::Mp3;
    // The bitrate in kbit/s (8..320); 0 is the codec's default (DefaultKbps).
    int kbps = 0;
    // MP3 only: LAME's VBR quality 0 (best) .. 9; -1 encodes at a constant bitrate of kbps.
    int vbrQuality = -1;
    // The highest sample rate of the output (44100, 48000); 0 keeps the source's where the
    // codec takes it.
    int maxSampleRate = 0;
    // At most two channels.
    bool stereo = false;
    // Carry the source's front cover.
    bool cover = true;
    // Scale the cover down to fit in this many pixels a side; 0 carries it as it is.
    int coverPixels = 0;
    // Apply the song's ReplayGain (from its tags, else measured) while converting.
    bool evenLoudness = false;

    // The bitrate the encoder is asked for, kbit/s: kbps, or the codec's default.
    int EffectiveKbps() const;
    // The bitrate the output is expected to have on average: for VBR, LAME's nominal rate of
    // the quality; otherwise EffectiveKbps.
    int NominalKbps() const;
    bool Vbr() const { return codec == TargetCodec::Mp3 && vbrQuality >= 0; }
    // A stable text of every field that changes the output, for the cache's and the device's
    // records: equal texts mean equal conversions.
    std::string Key() const;
    // The output's file name extension, with its dot: .mp3, .m4a, .opus.
    std::u16string Extension() const;

    friend bool operator==(const ConversionSettings&, const ConversionSettings&) = default;
};

// The bitrate a codec encodes at when none is given.
int DefaultKbps(TargetCodec codec);

} // namespace tl
