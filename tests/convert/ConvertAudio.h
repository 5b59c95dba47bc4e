// Sources for the converter's tests, made at test time with the system's encoders, and what a
// converted file holds, decoded with FFmpeg and read with TagLib.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tl::test {

enum class SourceFormat { Flac, Wav, Aiff, Alac, WavPack, Mp3, Aac, Ogg, Opus };

// The signal a source holds: a few seconds of music-like noise, so that a bitrate means
// something.
enum class Signal {
    Noise,    // 3 s of stereo pink noise at 44.1 kHz
    Surround, // 3 s of six channels at 96 kHz
    Quiet,    // 3 s of stereo pink noise, 30 dB down
    Long,     // 30 s of stereo pink noise, for a conversion to be killed in the middle of
};

const char* NameOf(SourceFormat format);
const char* ExtensionOf(SourceFormat format);

// A fresh copy of the signal in `format` at `path`, encoded once per test program; nothing
// (and the reason in `why`) when a tool is missing. TUMBLELOAD_TEST_AUDIO may name a folder of
// files made beforehand ("noise.flac", "noise-aac.m4a" ...), where the tools cannot run.
std::optional<std::filesystem::path>
MakeSource(SourceFormat format, Signal signal, const std::filesystem::path& path, std::string& why);

// A JPEG of width x height made with ffmpeg (or TUMBLELOAD_TEST_AUDIO's "cover-600x400.jpg"
// ...), nothing when ffmpeg is missing.
std::optional<std::string> MakeJpeg(int width, int height);

// What decoding a whole file gave.
struct Decoded {
    bool ok = false;
    std::string codec; // FFmpeg's name: "mp3", "aac", "opus" ...
    std::string container;
    int sampleRate = 0;
    int channels = 0;
    int64_t samples = 0;
    double peak = 0;    // the highest sample, 1 = full scale
    double rms = 0;     // the root mean square of every sample, 1 = full scale
    int coverWidth = 0; // 0 when it holds no picture
    int coverHeight = 0;
    double durationMs() const { return sampleRate ? samples * 1000.0 / sampleRate : 0; }
};
Decoded DecodeFile(const std::filesystem::path& path);

// The file's tags as TagLib's property map gives them, each key's first value.
std::map<std::string, std::string> TagsOf(const std::filesystem::path& path);

// Embeds `jpeg` as the FLAC file's front cover.
bool AddFlacCover(const std::filesystem::path& path, const std::string& jpeg);

} // namespace tl::test
