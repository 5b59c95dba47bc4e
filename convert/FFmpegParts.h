// Owners of FFmpeg's objects and its failures as the core's Error values, for the converter's
// files only.
#pragma once

#include "base/Result.h"

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace tl::convert {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ResamplerFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFree {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct GraphFree {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFree>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoFree>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFree>;
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFree>;

// FFmpeg's description of a failure code.
std::string AvErrorText(int code);

// An Error of `code` whose message is `what`, the path (program form) and FFmpeg's reason.
Error AvFailure(std::errc code, const std::u16string& what, const std::u16string& path,
                int avError);

// Opens `nativePath` (the system's own path; FFmpeg takes UTF-8 and widens it on Windows) and
// reads its streams' parameters.
Result<InputPtr> OpenInput(const std::u16string& nativePath, const std::u16string& path);

} // namespace tl::convert
