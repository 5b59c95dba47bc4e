// Writes land at the position, growing the buffer; seeks move the position (the MP4 muxer goes
// back to fill in its boxes' sizes).
#include "convert/MemoryOutput.h"

#include <cstring>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

namespace tl::convert {

namespace {
constexpr int bufferSize = 64 * 1024;
}

MemoryOutput::MemoryOutput() {
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    if (!buffer)
        return;
    m_context = avio_alloc_context(buffer, bufferSize, 1, this, nullptr, &MemoryOutput::write,
                                   &MemoryOutput::seek);
    if (!m_context)
        av_free(buffer);
}

MemoryOutput::~MemoryOutput() {
    if (m_context) {
        av_freep(&m_context->buffer);
        avio_context_free(&m_context);
    }
}

#if LIBAVFORMAT_VERSION_MAJOR < 61
int MemoryOutput::write(void* opaque, uint8_t* data, int size) {
#else
int MemoryOutput::write(void* opaque, const uint8_t* data, int size) {
#endif
    auto* self = static_cast<MemoryOutput*>(opaque);
    const size_t end = self->m_position + static_cast<size_t>(size);
    if (end > self->m_bytes.size())
        self->m_bytes.resize(end);
    std::memcpy(self->m_bytes.data() + self->m_position, data, static_cast<size_t>(size));
    self->m_position = end;
    return size;
}

int64_t MemoryOutput::seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<MemoryOutput*>(opaque);
    const int64_t size = static_cast<int64_t>(self->m_bytes.size());
    int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = static_cast<int64_t>(self->m_position) + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    self->m_position = static_cast<size_t>(target);
    return target;
}

} // namespace tl::convert
