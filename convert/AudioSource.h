// A source file opened for decoding: its container, its audio stream and the decoder, and the
// loop that hands each decoded frame on.
#pragma once

#include "convert/FFmpegParts.h"

#include <atomic>
#include <functional>

namespace tl::convert {

struct AudioSource {
    InputPtr input;
    int streamIndex = -1;
    CodecPtr decoder;
    std::u16string path; // program form, for messages
};

// Opens the file and its first audio stream's decoder. A file with no audio stream FFmpeg can
// decode is an Error of std::errc::illegal_byte_sequence.
Result<AudioSource> OpenAudioSource(const std::u16string& nativePath, const std::u16string& path);

// Decodes the whole stream, giving each frame to `sink` (which may fail the decoding with its
// own Error). `stop`, when set, is read between packets: a stop is std::errc::operation_canceled.
// Bytes that do not decode are std::errc::illegal_byte_sequence.
Status DecodeAll(AudioSource& source, const std::atomic<bool>* stop,
                 const std::function<Status(const AVFrame&)>& sink);

// The stopped conversion's Error.
Error StoppedFailure(const std::u16string& path);

} // namespace tl::convert
