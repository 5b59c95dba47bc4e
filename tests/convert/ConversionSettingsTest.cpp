// The settings' key and extension, and the size estimate that a selection charges.
#include "convert/ConversionSettings.h"

#include "convert/EstimatedSize.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

// Checks settings as values, without converting anything: which changes give another cache key,
// what follows from the codec, and how large an output is expected to be. The tables build their
// settings by applying a small change to the defaults through with(), so a row shows just the
// fields it is about. Two settings with equal keys share a cached file, so a key must tell apart
// what changes the output and nothing else.
ConversionSettings with(void (*change)(ConversionSettings&)) {
    ConversionSettings settings;
    change(settings);
    return settings;
}

TEST(ConversionSettings, KeysDifferExactlyWhenTheOutputWould) {
    const ConversionSettings base;
    // One field is changed per row, so a failure names the field that is missing from the key.
    const struct {
        const char* name;
        ConversionSettings settings;
    } different[] = {
        {"codec", with([](ConversionSettings& s) { s.codec = TargetCodec::Aac; })},
        {"bitrate", with([](ConversionSettings& s) { s.kbps = 256; })},
        {"VBR", with([](ConversionSettings& s) { s.vbrQuality = 2; })},
        {"rate", with([](ConversionSettings& s) { s.maxSampleRate = 44100; })},
        {"stereo", with([](ConversionSettings& s) { s.stereo = true; })},
        {"no cover", with([](ConversionSettings& s) { s.cover = false; })},
        {"cover size", with([](ConversionSettings& s) { s.coverPixels = 300; })},
        {"loudness", with([](ConversionSettings& s) { s.evenLoudness = true; })},
    };
    for (const auto& c : different)
        EXPECT_NE(c.settings.Key(), base.Key()) << c.name;
    // Pairs that differ in their fields but not in the output; different keys here would convert
    // and store the same audio twice.
    const struct {
        const char* name;
        ConversionSettings a, b;
    } same[] = {
        {"the default bitrate spelled out", base,
         with([](ConversionSettings& s) { s.kbps = 192; })},
        {"a VBR quality for a codec without one",
         with([](ConversionSettings& s) { s.codec = TargetCodec::Opus; }),
         with([](ConversionSettings& s) {
             // Opus has no such quality setting, so the 4 must not reach the key.
             s.codec = TargetCodec::Opus;
             s.vbrQuality = 4;
         })},
        {"the bitrate of a VBR MP3", with([](ConversionSettings& s) { s.vbrQuality = 2; }),
         with([](ConversionSettings& s) {
             // Once a VBR quality is set it decides the rate, so 320 and the default bitrate must
             // give one key.
             s.vbrQuality = 2;
             s.kbps = 320;
         })},
    };
    for (const auto& c : same)
        EXPECT_EQ(c.a.Key(), c.b.Key()) << c.name;
}

TEST(ConversionSettings, TheExtensionAndDefaultBitrateFollowTheCodec) {
    const struct {
        TargetCodec codec;
        const char16_t* extension;
        int kbps;
    } cases[] = {{TargetCodec::Mp3, u".mp3", 192},
                 {TargetCodec::Aac, u".m4a", 192},
                 {TargetCodec::Opus, u".opus", 128}};
    for (const auto& c : cases) {
        // Only the codec is given, so EffectiveKbps has to supply the bitrate from it.
        const ConversionSettings settings{c.codec};
        EXPECT_EQ(settings.Extension(), c.extension);
        EXPECT_EQ(settings.EffectiveKbps(), c.kbps);
    }
}

TEST(EstimatedSize, IsTheBitrateTimesTheLengthWithAModestMarginTagsAndCover) {
    // Kilobits per second times milliseconds are bits, so dividing by 8 gives bytes: 192 * 180,000
    // / 8 = 4,320,000.
    constexpr int64_t minutes3 = 180'000;
    // A cover scaled to 200 px is reckoned at one byte per pixel, 40,000. Base64 turns 3 bytes
    // into 4, so the 3,000,000 of the Opus cover become 4,000,000.
    const struct {
        const char* name;
        ConversionSettings settings;
        int64_t coverBytes;
        int64_t audioAndCover; // the bytes of the audio at the nominal bitrate, and the cover
    } cases[] = {
        {"MP3 at 192 kbps", {TargetCodec::Mp3, 192}, 0, 192 * minutes3 / 8},
        {"MP3 at VBR quality 2: LAME's 190 kbps",
         with([](ConversionSettings& s) { s.vbrQuality = 2; }), 0, 190 * minutes3 / 8},
        {"AAC at its default", {TargetCodec::Aac}, 0, 192 * minutes3 / 8},
        {"Opus at 96 kbps", {TargetCodec::Opus, 96}, 0, 96 * minutes3 / 8},
        {"with the cover", {TargetCodec::Mp3, 192}, 300'000, 192 * minutes3 / 8 + 300'000},
        {"with the cover left out", with([](ConversionSettings& s) { s.cover = false; }), 300'000,
         192 * minutes3 / 8},
        {"with the cover scaled down to 200 px",
         with([](ConversionSettings& s) { s.coverPixels = 200; }), 300'000,
         192 * minutes3 / 8 + 200 * 200},
        // Ogg carries the picture in a comment, in base64.
        {"Opus with a large cover",
         {TargetCodec::Opus, 96},
         3'000'000,
         96 * minutes3 / 8 + 4'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t estimate = EstimatedSize(minutes3, c.settings, 2000, c.coverBytes);
        // The estimate may not fall below audio, cover and the 2000 bytes of tags, and may exceed
        // them by a tenth of audio and cover plus 16 KiB. The first row thus allows 4,322,000 to
        // 4,770,384.
        EXPECT_GE(estimate, c.audioAndCover + 2000);
        EXPECT_LE(estimate, c.audioAndCover + 2000 + c.audioAndCover / 10 + 16384);
    }
    // With no length and no tags, only the fixed allowance is left.
    EXPECT_LT(EstimatedSize(0, {}, 0), 16384);
    // Negative lengths and tag sizes count as zero, so they cannot lower the estimate.
    EXPECT_EQ(EstimatedSize(-5, {}, -5), EstimatedSize(0, {}, 0));
}

} // namespace
} // namespace tl
