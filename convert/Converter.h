// Converts one source file into one output file of the settings' form: decoded with FFmpeg,
// resampled and mixed down where asked or where the encoder needs it, encoded as MP3 (LAME),
// AAC in .m4a or Opus, its tags and front cover carried, optionally at even loudness.
#pragma once

#include "base/Result.h"
#include "convert/ConversionSettings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace tl {

class Services;

// How a conversion treats its surroundings.
struct ConvertOptions {
    // Replace a file already at the destination. Without it such a file stays as it is and the
    // conversion fails with std::errc::file_exists.
    bool replace = false;
    // Read between packets: once true, the conversion ends with std::errc::operation_canceled
    // and leaves nothing behind.
    const std::atomic<bool>* stop = nullptr;
    // Called as the audio is encoded, with the milliseconds of it encoded so far.
    std::function<void(int64_t encodedMs)> progress;
};

// What a finished conversion made.
struct Converted {
    int64_t bytes = 0;      // the output file's size
    int64_t durationMs = 0; // the audio's length, as encoded
    int sampleRate = 0;
    int channels = 0;
    double gainDb = 0; // the even-loudness gain applied
};

// The failure codes a caller tells apart (others are the system's, with the path in the
// message): a stop, and a source that cannot be decoded (nothing is made of it).
inline constexpr std::errc ConversionStopped = std::errc::operation_canceled;
inline constexpr std::errc SourceUndecodable = std::errc::illegal_byte_sequence;

class Converter {
public:
    explicit Converter(Services& services);

    // Converts `source` into `destination` (program paths). The file is made whole in memory
    // and landed as a copy lands (FileServices::WriteFileWith): under a temporary name beside
    // the destination, renamed into place, so the destination's name never holds a partial
    // file, and a failure or a stop leaves nothing; FlushFiles makes it durable with the
    // copies. It asks the services, which serve one thread at a time.
    Result<Converted> Convert(const std::u16string& source, const std::u16string& destination,
                              const ConversionSettings& settings,
                              const ConvertOptions& options = {}) const;

    // The converted bytes alone, for callers that place the file themselves.
    Result<std::string> ConvertToBytes(const std::u16string& source,
                                       const ConversionSettings& settings,
                                       const std::atomic<bool>* stop, Converted& facts,
                                       const std::function<void(int64_t)>& progress = {}) const;
    // As ConvertToBytes, from the source's native path (NativePathText of `source`, which names
    // it in messages). It asks the services nothing, so several threads may convert at once
    // while another uses the services.
    Result<std::string>
    ConvertNativeToBytes(const std::u16string& native, const std::u16string& source,
                         const ConversionSettings& settings, const std::atomic<bool>* stop,
                         Converted& facts, const std::function<void(int64_t)>& progress = {}) const;

private:
    Services& m_services;
};

} // namespace tl
