// A seekable output in memory for FFmpeg's muxers: the converted file is made whole here and
// only then written to its place in one atomic write, so no partial file ever has its name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/version.h>
}

struct AVIOContext;

namespace tl::convert {

class MemoryOutput {
public:
    MemoryOutput();
    ~MemoryOutput();
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;

    // The context to hang on an output format context's pb; nullptr when it could not be made.
    AVIOContext* context() { return m_context; }
    // Everything written so far (after the context is flushed).
    std::string& bytes() { return m_bytes; }

private:
    // FFmpeg before 7 hands the written bytes over as non-const.
#if LIBAVFORMAT_VERSION_MAJOR < 61
    static int write(void* opaque, uint8_t* data, int size);
#else
    static int write(void* opaque, const uint8_t* data, int size);
#endif
    static int64_t seek(void* opaque, int64_t offset, int whence);
    AVIOContext* m_context = nullptr;
    std::string m_bytes;
    size_t m_position = 0;
};

} // namespace tl::convert
