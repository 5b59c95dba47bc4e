// The settings' derived values and their stable key.
#include "convert/ConversionSettings.h"

#include <algorithm>

namespace tl {

namespace {

// LAME's documented average bitrates of its VBR presets V0 .. V9, kbit/s.
constexpr int lameNominalKbps[10] = {245, 225, 190, 175, 165, 130, 115, 100, 85, 65};

const char* codecName(TargetCodec codec) {
    switch (codec) {
    case TargetCodec::Mp3:
        return "mp3";
    case TargetCodec::Aac:
        return "aac";
    case TargetCodec::Opus:
        return "opus";
    }
    return "?";
}

} // namespace

int DefaultKbps(TargetCodec codec) {
    return codec == TargetCodec::Opus ? 128 : 192;
}

int ConversionSettings::EffectiveKbps() const {
    return kbps > 0 ? std::clamp(kbps, 8, 320) : DefaultKbps(codec);
}

int ConversionSettings::NominalKbps() const {
    if (Vbr())
        return lameNominalKbps[std::clamp(vbrQuality, 0, 9)];
    return EffectiveKbps();
}

std::string ConversionSettings::Key() const {
    // Versioned, so that a change in how files are made can make old records differ.
    std::string key = "v1 ";
    key += codecName(codec);
    key += Vbr() ? " vbr" + std::to_string(std::clamp(vbrQuality, 0, 9))
                 : " " + std::to_string(EffectiveKbps()) + "k";
    key += " rate" + std::to_string(maxSampleRate);
    key += stereo ? " stereo" : " channels";
    key += cover ? " cover" + std::to_string(coverPixels) : " nocover";
    key += evenLoudness ? " even" : " asis";
    return key;
}

std::u16string ConversionSettings::Extension() const {
    switch (codec) {
    case TargetCodec::Mp3:
        return u".mp3";
    case TargetCodec::Aac:
        return u".m4a";
    case TargetCodec::Opus:
        return u".opus";
    }
    return {};
}

} // namespace tl
