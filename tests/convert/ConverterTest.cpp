// The converter over real files: each source format into each target, resampling and
// mixing down, tags and cover carried, even loudness, and failures that leave nothing behind.
#include "convert/Converter.h"

#include "AudioFiles.h"
#include "ConvertAudio.h"
#include "Drives.h"
#include "base/Text.h"
#include "convert/EstimatedSize.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::SourceFormat;

constexpr SourceFormat allSources[] = {
    SourceFormat::Flac,    SourceFormat::Wav, SourceFormat::Aiff, SourceFormat::Alac,
    SourceFormat::WavPack, SourceFormat::Mp3, SourceFormat::Ogg,  SourceFormat::Opus};

struct TargetCase {
    const char* name;
    ConversionSettings settings;
    const char* codec; // what FFmpeg decodes the output as
};

const TargetCase targets[] = {
    {"MP3 at 192 kbps", {TargetCodec::Mp3, 192}, "mp3"},
    {"MP3 at 128 kbps", {TargetCodec::Mp3, 128}, "mp3"},
    {"AAC at the default bitrate", {TargetCodec::Aac, 0}, "aac"},
    {"Opus at 96 kbps", {TargetCodec::Opus, 96}, "opus"},
};

const test::WrittenTags sourceTags{"Artist Ä", "Various", "Album", "Title", "Rock", 3,
                                   1,          2001,      {},      {},      {}};

std::u16string programPath(const std::string& relative) {
    std::u16string path = u"E:";
    for (const char c : "\\" + relative)
        path += c == '/' ? u'\\' : char16_t(c);
    return path;
}

// The number a track or disc tag starts with ("1/2" is 1).
int leading(const std::string& text) {
    return std::atoi(text.c_str());
}

class ConverterTest : public ::testing::Test {
protected:
    test::Drives drives{{{'E', 1}}};
    fs::path root = drives.root('E');
    Converter converter{drives.services()};

    // The source in `format` below Music, tagged; an empty path (and a skip reason) when it
    // cannot be made.
    fs::path source(SourceFormat format, test::Signal signal, std::string& why,
                    const std::string& stem = "song") {
        const fs::path path = root / "Music" / (stem + test::ExtensionOf(format));
        if (!test::MakeSource(format, signal, path, why))
            return {};
        if (!test::WriteTags(path, sourceTags)) {
            why = std::string("TagLib cannot tag the ") + test::NameOf(format) + " file";
            return {};
        }
        return path;
    }
};

TEST_F(ConverterTest, EachSourceIntoEachTargetDecodesAtItsLengthBitrateAndTags) {
    for (const SourceFormat format : allSources) {
        std::string why;
        const fs::path src = source(format, test::Signal::Noise, why);
        if (src.empty())
            GTEST_SKIP() << why;
        const test::Decoded original = test::DecodeFile(src);
        ASSERT_TRUE(original.ok) << test::NameOf(format);
        for (const TargetCase& target : targets) {
            SCOPED_TRACE(std::string(test::NameOf(format)) + " into " + target.name);
            const std::string name = std::string("Out/") + test::NameOf(format) + "-" +
                                     target.codec + "-" +
                                     std::to_string(target.settings.EffectiveKbps());
            const std::u16string out = programPath(name) + target.settings.Extension();
            const fs::path outFile =
                root / (name + fs::path(std::u16string(target.settings.Extension())).string());
            fs::create_directories(outFile.parent_path());
            const auto converted = converter.Convert(
                programPath("Music/song") + fs::path(test::ExtensionOf(format)).u16string(), out,
                target.settings);
            ASSERT_TRUE(converted.ok()) << fs::path(converted.error().message).string();

            const test::Decoded result = test::DecodeFile(outFile);
            ASSERT_TRUE(result.ok);
            EXPECT_EQ(result.codec, target.codec);
            EXPECT_NEAR(result.durationMs(), original.durationMs(), 50.0);
            const int64_t bytes = int64_t(fs::file_size(outFile));
            EXPECT_EQ(converted.value().bytes, bytes);
            const double kbps = bytes * 8.0 / result.durationMs();
            EXPECT_NEAR(kbps, target.settings.EffectiveKbps(),
                        target.settings.EffectiveKbps() * 0.10);
            // The estimate, which the device's budget charges, is never below the real size.
            EXPECT_GE(EstimatedSize(int64_t(original.durationMs()), target.settings, 1024), bytes);

            const auto tags = test::TagsOf(outFile);
            auto tag = [&](const char* key) {
                const auto found = tags.find(key);
                return found == tags.end() ? std::string() : found->second;
            };
            EXPECT_EQ(tag("ARTIST"), sourceTags.artist);
            EXPECT_EQ(tag("ALBUMARTIST"), sourceTags.albumArtist);
            EXPECT_EQ(tag("ALBUM"), sourceTags.album);
            EXPECT_EQ(tag("TITLE"), sourceTags.title);
            EXPECT_EQ(tag("GENRE"), sourceTags.genre);
            EXPECT_EQ(leading(tag("TRACKNUMBER")), 3);
            EXPECT_EQ(leading(tag("DISCNUMBER")), 1);
            EXPECT_EQ(tag("DATE").substr(0, 4), "2001");
            // Only the tags are carried: nothing of the source's coding.
            EXPECT_EQ(tag("REPLAYGAIN_TRACK_GAIN"), "");
        }
    }
}

// FFmpeg opens the source by its system path, and TagLib reads the tags that FFmpeg leaves out
// (a WAV file's ID3v2 tag) by it: names beyond ASCII must reach both whole, on every system.
TEST_F(ConverterTest, SourcesAndDestinationsNamedBeyondAsciiConvertWithTheirTags) {
    const std::u16string stem = u"Bj\u00f6rk \u2013 \u6771\u4eac \u00e9t\u00e9";
    for (const SourceFormat format : {SourceFormat::Flac, SourceFormat::Wav}) {
        for (const TargetCodec codec : {TargetCodec::Mp3, TargetCodec::Aac, TargetCodec::Opus}) {
            const ConversionSettings settings{codec};
            SCOPED_TRACE(std::string(test::NameOf(format)) + " into " +
                         fs::path(settings.Extension()).string());
            std::string why;
            const std::u16string extension = fs::path(test::ExtensionOf(format)).u16string();
            const fs::path src = root / "Music" / (stem + extension);
            if (!test::MakeSource(format, test::Signal::Noise, src, why))
                GTEST_SKIP() << why;
            ASSERT_TRUE(test::WriteTags(src, sourceTags));
            fs::remove_all(root / "Out");
            fs::create_directories(root / "Out");
            const std::u16string out = stem + settings.Extension();
            const auto converted =
                converter.Convert(u"E:\\Music\\" + stem + extension, u"E:\\Out\\" + out, settings);
            ASSERT_TRUE(converted.ok()) << Utf16ToUtf8(converted.error().message);

            // The file is under its whole name, and nothing else is beside it.
            ASSERT_EQ(test::EntriesOf(root / "Out").size(), 1u);
            const fs::path outFile = root / "Out" / out;
            ASSERT_TRUE(fs::exists(outFile));
            const test::Decoded result = test::DecodeFile(outFile);
            ASSERT_TRUE(result.ok);
            EXPECT_NEAR(result.durationMs(), 3000, 50.0);
            const auto tags = test::TagsOf(outFile);
            const auto artist = tags.find("ARTIST");
            ASSERT_NE(artist, tags.end());
            EXPECT_EQ(artist->second, sourceTags.artist);
        }
    }
}

TEST_F(ConverterTest, ResamplesAndMixesDownWhereAskedOrWhereTheEncoderNeedsIt) {
    std::string why;
    const fs::path src = source(SourceFormat::Flac, test::Signal::Surround, why);
    if (src.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char* name;
        ConversionSettings settings;
        int rate;
        int channels;
    };
    ConversionSettings aacAsIs{TargetCodec::Aac, 256};
    ConversionSettings aacLimited{TargetCodec::Aac, 256};
    aacLimited.maxSampleRate = 44100;
    aacLimited.stereo = true;
    ConversionSettings mp3Vbr{TargetCodec::Mp3};
    mp3Vbr.vbrQuality = 2;
    ConversionSettings opusStereo{TargetCodec::Opus};
    opusStereo.stereo = true;
    const Case cases[] = {
        // MP3 holds at most two channels and 48 kHz.
        {"MP3 as it must be", {TargetCodec::Mp3, 192}, 48000, 2},
        {"MP3 at a VBR quality", mp3Vbr, 48000, 2},
        {"AAC keeps what it can", aacAsIs, 96000, 6},
        {"AAC limited to 44.1 kHz and stereo", aacLimited, 44100, 2},
        // Opus always codes at 48 kHz.
        {"Opus in stereo", opusStereo, 48000, 2},
    };
    const test::Decoded original = test::DecodeFile(src);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string out = u"E:\\" + fs::path(c.name).u16string() + c.settings.Extension();
        const auto converted = converter.Convert(u"E:\\Music\\song.flac", out, c.settings);
        ASSERT_TRUE(converted.ok()) << fs::path(converted.error().message).string();
        const test::Decoded result =
            test::DecodeFile(root / (c.name + fs::path(c.settings.Extension()).string()));
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.sampleRate, c.rate);
        EXPECT_EQ(result.channels, c.channels);
        EXPECT_EQ(converted.value().sampleRate, c.rate);
        EXPECT_NEAR(result.durationMs(), original.durationMs(), 50.0);
    }
}

TEST_F(ConverterTest, CarriesTheFrontCoverScaledDownWhenAsked) {
    std::string why;
    const fs::path src = source(SourceFormat::Flac, test::Signal::Noise, why);
    if (src.empty())
        GTEST_SKIP() << why;
    const auto jpeg = test::MakeJpeg(600, 400);
    if (!jpeg)
        GTEST_SKIP() << "ffmpeg cannot make a JPEG";
    ASSERT_TRUE(test::AddFlacCover(src, *jpeg));
    struct Case {
        bool cover;
        int pixels;
        int width, height; // 0: no cover
    };
    const Case cases[] = {
        {true, 0, 600, 400}, {true, 200, 200, 133}, {true, 800, 600, 400}, {false, 0, 0, 0}};
    for (const TargetCodec codec : {TargetCodec::Mp3, TargetCodec::Aac, TargetCodec::Opus}) {
        for (const Case& c : cases) {
            ConversionSettings settings{codec};
            settings.cover = c.cover;
            settings.coverPixels = c.pixels;
            const std::string name = "cover-" + std::to_string(int(codec)) + "-" +
                                     std::to_string(c.cover) + "-" + std::to_string(c.pixels);
            SCOPED_TRACE(name);
            const auto converted = converter.Convert(
                u"E:\\Music\\song.flac", programPath(name) + settings.Extension(), settings);
            ASSERT_TRUE(converted.ok()) << fs::path(converted.error().message).string();
            const test::Decoded result =
                test::DecodeFile(root / (name + fs::path(settings.Extension()).string()));
            ASSERT_TRUE(result.ok);
            EXPECT_EQ(result.coverWidth, c.width);
            EXPECT_EQ(result.coverHeight, c.height);
            // The estimate that counts the source's cover is never below the real size.
            EXPECT_GE(
                EstimatedSize(int64_t(result.durationMs()), settings, 1024, int64_t(jpeg->size())),
                converted.value().bytes);
        }
    }
}

TEST_F(ConverterTest, EvenLoudnessAppliesTheTaggedOrMeasuredGainWithoutClipping) {
    struct Case {
        const char* name;
        test::Signal signal;
        const char* gain; // the REPLAYGAIN_TRACK_GAIN tag; nullptr for none
        bool peakTagged;  // REPLAYGAIN_TRACK_PEAK tagged with the source's true peak
        // The output's level against the source's, in dB; NAN: as far as the source's peak
        // reaches full scale. Levels, not peaks, are compared: the encoder moves a lone peak
        // sample by up to a decibel, the level by hardly anything.
        double lowestGainDb, highestGainDb;
    };
    const Case cases[] = {
        {"tagged down 6 dB", test::Signal::Noise, "-6.00 dB", false, -6.5, -5.5},
        // The tagged peak limits the gain to what reaches full scale.
        {"tagged up 20 dB with its peak", test::Signal::Noise, "+20.00 dB", true, NAN, NAN},
        // A quiet song with no ReplayGain is measured and lifted.
        {"measured quiet", test::Signal::Quiet, nullptr, false, 10, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const fs::path src = root / "Music" / "loud.flac";
        if (!test::MakeSource(SourceFormat::Flac, c.signal, src, why))
            GTEST_SKIP() << why;
        const test::Decoded original = test::DecodeFile(src);
        test::WrittenTags tags = sourceTags;
        if (c.gain)
            tags.properties["REPLAYGAIN_TRACK_GAIN"] = c.gain;
        if (c.peakTagged)
            tags.properties["REPLAYGAIN_TRACK_PEAK"] = std::to_string(original.peak);
        ASSERT_TRUE(test::WriteTags(src, tags));
        const double toFullScale = -20 * std::log10(original.peak);
        const double lowest = std::isnan(c.lowestGainDb) ? toFullScale - 0.7 : c.lowestGainDb;
        const double highest = std::isnan(c.highestGainDb) ? toFullScale + 0.5 : c.highestGainDb;
        ConversionSettings settings{TargetCodec::Aac, 192};
        settings.evenLoudness = true;
        fs::remove(root / "loud.m4a");
        const auto converted =
            converter.Convert(u"E:\\Music\\loud.flac", u"E:\\loud.m4a", settings);
        ASSERT_TRUE(converted.ok()) << fs::path(converted.error().message).string();
        const test::Decoded result = test::DecodeFile(root / "loud.m4a");
        ASSERT_TRUE(result.ok);
        // The gain the converter says it applied, and the level the output has: AAC barely moves
        // the level, though it moves a lone sample by up to a decibel.
        const double applied = converted.value().gainDb;
        EXPECT_GE(applied, lowest);
        EXPECT_LE(applied, highest);
        const double gainDb = 20 * std::log10(result.rms / original.rms);
        EXPECT_GE(gainDb, lowest) << "level " << result.rms << " from " << original.rms;
        EXPECT_LE(gainDb, highest) << "level " << result.rms << " from " << original.rms;
        // The encoder's own overshoot of a lone sample, at most a decibel, and no more: a gain
        // that clips lifts the level above too.
        EXPECT_LE(result.peak, 1.12);
    }
}

TEST_F(ConverterTest, ASourceThatDoesNotDecodeIsAnErrorAndLeavesNothing) {
    std::string why;
    const fs::path good = source(SourceFormat::Flac, test::Signal::Noise, why, "good");
    if (good.empty())
        GTEST_SKIP() << why;
    std::string flac = test::ReadNative(good);
    // Its stream info and tags kept, every frame after them made noise.
    std::string scrambled = flac;
    for (size_t i = scrambled.size() / 4; i < scrambled.size(); ++i)
        scrambled[i] = char((i * 7919) >> 3);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.flac", ""},
        {"text.mp3", "these are not the bytes of a song\n"},
        {"scrambled.flac", scrambled},
        {"header-only.flac", flac.substr(0, 64)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drives.temp().writeFile(std::string("drive-E/Bad/") + c.name, c.bytes);
        fs::create_directories(root / "Out");
        const auto converted =
            converter.Convert(u"E:\\Bad\\" + fs::path(c.name).u16string(), u"E:\\Out\\bad.mp3",
                              ConversionSettings{TargetCodec::Mp3});
        ASSERT_FALSE(converted.ok());
        EXPECT_EQ(converted.error().code, std::make_error_code(SourceUndecodable))
            << fs::path(converted.error().message).string();
        EXPECT_TRUE(test::EntriesOf(root / "Out").empty());
    }
}

TEST_F(ConverterTest, AStopOrAnOccupiedDestinationLeavesNoOutputAndNoTemporary) {
    std::string why;
    const fs::path src = source(SourceFormat::Flac, test::Signal::Noise, why);
    if (src.empty())
        GTEST_SKIP() << why;
    fs::create_directories(root / "Out");
    std::atomic<bool> stop{true};
    ConvertOptions stopped;
    stopped.stop = &stop;
    const auto converted = converter.Convert(u"E:\\Music\\song.flac", u"E:\\Out\\song.mp3",
                                             ConversionSettings{}, stopped);
    ASSERT_FALSE(converted.ok());
    EXPECT_EQ(converted.error().code, std::make_error_code(ConversionStopped));
    EXPECT_TRUE(test::EntriesOf(root / "Out").empty());

    // A stop asked for in the middle, once some of the audio is encoded, ends it there.
    stop = false;
    std::vector<int64_t> encoded;
    stopped.progress = [&](int64_t ms) {
        encoded.push_back(ms);
        if (ms >= 1000)
            stop = true;
    };
    const auto halfway = converter.Convert(u"E:\\Music\\song.flac", u"E:\\Out\\song.mp3",
                                           ConversionSettings{}, stopped);
    ASSERT_FALSE(halfway.ok());
    EXPECT_EQ(halfway.error().code, std::make_error_code(ConversionStopped));
    ASSERT_FALSE(encoded.empty());
    EXPECT_TRUE(std::is_sorted(encoded.begin(), encoded.end()));
    EXPECT_GE(encoded.back(), 1000);
    EXPECT_LT(encoded.back(), 2000) << "the conversion went on after the stop";
    EXPECT_TRUE(test::EntriesOf(root / "Out").empty());

    // A file already there is the user's unless the caller says it may be replaced.
    drives.temp().writeFile("drive-E/Out/song.mp3", "the user's own");
    const auto refused =
        converter.Convert(u"E:\\Music\\song.flac", u"E:\\Out\\song.mp3", ConversionSettings{});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, std::make_error_code(std::errc::file_exists));
    EXPECT_EQ(test::ReadNative(root / "Out" / "song.mp3"), "the user's own");
    EXPECT_EQ(test::EntriesOf(root / "Out"), std::vector<std::string>{"song.mp3"});

    ConvertOptions replacing;
    replacing.replace = true;
    ASSERT_TRUE(converter.Convert(u"E:\\Music\\song.flac", u"E:\\Out\\song.mp3",
                                  ConversionSettings{}, replacing));
    EXPECT_TRUE(test::DecodeFile(root / "Out" / "song.mp3").ok);
    EXPECT_EQ(test::EntriesOf(root / "Out"), std::vector<std::string>{"song.mp3"});
}

} // namespace
} // namespace tl
