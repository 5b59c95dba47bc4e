// ebur128 reports the running integrated loudness on each frame it passes (metadata=1); the
// last frame's value is the song's.
#include "convert/Loudness.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <charconv>
#include <cmath>
#include <cstring>

namespace tl::convert {

namespace {

// Text that does not parse gives the fallback too, because from_chars leaves its target unchanged
// on an error. It also ignores the locale, so a decimal point reads the same everywhere.
double numberOf(const AVDictionaryEntry* entry, double fallback) {
    if (!entry || !entry->value)
        return fallback;
    double value = fallback;
    const char* text = entry->value;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

} // namespace

// A gain of +6 dB is a factor of about 1.995. With a peak of 0.8 that would reach 1.6, so the
// factor becomes 1 / 0.8 = 1.25. A peak already above 1 lowers the factor even at 0 dB: 1.2 gives
// 0.833.
double SafeGain(double gainDb, double peak) {
    double factor = std::pow(10.0, gainDb / 20.0);
    if (peak > 0 && factor * peak > 1.0)
        factor = 1.0 / peak;
    return factor;
}

// Builds a graph of three filters (source, meter, sink), pushes each decoded frame in at one end
// and reads the meter's metadata off the frames at the other. The audio that comes out is dropped.
Result<Loudness> MeasureLoudness(AudioSource& source, const std::atomic<bool>* stop) {
    const AVCodecContext& decoder = *source.decoder;
    GraphPtr graph(avfilter_graph_alloc());
    if (!graph)
        return AvFailure(std::errc::not_enough_memory, u"cannot measure", source.path,
                         AVERROR(ENOMEM));
    AVChannelLayout layout;
    if (decoder.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, decoder.ch_layout.nb_channels);
    else
        av_channel_layout_copy(&layout, &decoder.ch_layout);
    char layoutText[128] = {};
    av_channel_layout_describe(&layout, layoutText, sizeof layoutText);
    av_channel_layout_uninit(&layout);
    const AVRational timeBase = source.input->streams[source.streamIndex]->time_base;
    // The source filter must know the exact format of its frames before the first one arrives, so
    // the decoder's parameters are spelled out here.
    const std::string sourceArgs = "time_base=" + std::to_string(timeBase.num) + "/" +
                                   std::to_string(timeBase.den) +
                                   ":sample_rate=" + std::to_string(decoder.sample_rate) +
                                   ":sample_fmt=" + av_get_sample_fmt_name(decoder.sample_fmt) +
                                   ":channel_layout=" + layoutText;
    // The graph owns these three filters and frees them with itself, so the pointers hold only
    // while `graph` lives.
    AVFilterContext* in = nullptr;
    AVFilterContext* meter = nullptr;
    AVFilterContext* out = nullptr;
    // Each step runs only if the one before succeeded, so the single check below reports the first
    // failure.
    int rc = avfilter_graph_create_filter(&in, avfilter_get_by_name("abuffer"), "in",
                                          sourceArgs.c_str(), nullptr, graph.get());
    if (rc >= 0)
        rc = avfilter_graph_create_filter(&meter, avfilter_get_by_name("ebur128"), "meter",
                                          "metadata=1:peak=sample", nullptr, graph.get());
    if (rc >= 0)
        rc = avfilter_graph_create_filter(&out, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                          nullptr, graph.get());
    if (rc >= 0)
        rc = avfilter_link(in, 0, meter, 0);
    if (rc >= 0)
        rc = avfilter_link(meter, 0, out, 0);
    if (rc >= 0)
        rc = avfilter_graph_config(graph.get(), nullptr);
    if (rc < 0)
        return AvFailure(std::errc::not_supported, u"cannot measure the loudness of", source.path,
                         rc);

    Loudness loudness;
    FramePtr measured(av_frame_alloc());
    // Reads every frame the sink has ready. EAGAIN (the meter wants more input) and the end of the
    // stream are both a normal finish.
    auto take = [&]() -> Status {
        for (;;) {
            const int got = av_buffersink_get_frame(out, measured.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return {};
            if (got < 0)
                return AvFailure(std::errc::not_supported, u"cannot measure the loudness of",
                                 source.path, got);
            const AVDictionary* tags = measured->metadata;
            // Each frame overwrites the last value, and a frame without the tag keeps the earlier
            // one.
            loudness.integratedLufs =
                numberOf(av_dict_get(tags, "lavfi.r128.I", nullptr, 0), loudness.integratedLufs);
            const AVDictionaryEntry* peak = nullptr;
            // The key is matched as a prefix, so entries that only start with it count as well.
            // The loop keeps the highest over all matches and all frames.
            while (
                (peak = av_dict_get(tags, "lavfi.r128.sample_peak", peak, AV_DICT_IGNORE_SUFFIX)))
                loudness.peak = std::max(loudness.peak, numberOf(peak, 0));
            av_frame_unref(measured.get());
        }
    };
    // The source filter takes over the reference it is given and resets the frame, while the
    // decoder's frame is const here. So a clone is handed in, which shares the sample data.
    Status decoded = DecodeAll(source, stop, [&](const AVFrame& frame) -> Status {
        FramePtr copy(av_frame_clone(&frame));
        if (!copy)
            return AvFailure(std::errc::not_enough_memory, u"cannot measure", source.path,
                             AVERROR(ENOMEM));
        const int added = av_buffersrc_add_frame(in, copy.get());
        if (added < 0)
            return AvFailure(std::errc::not_supported, u"cannot measure the loudness of",
                             source.path, added);
        return take();
    });
    if (!decoded)
        return decoded.error();
    // A null frame marks the end of the audio, so the meter passes on what it still holds; the
    // last take() below reads it.
    if (const int ended = av_buffersrc_add_frame(in, nullptr); ended < 0)
        return AvFailure(std::errc::not_supported, u"cannot measure the loudness of", source.path,
                         ended);
    if (Status taken = take(); !taken)
        return taken.error();
    return loudness;
}

} // namespace tl::convert
