// Checks that the cross-built FFmpeg, LAME and Opus link statically into a Windows program and
// do the work that converting songs needs: it encodes a second of a sine into MP3 (LAME), AAC in
// .m4a and Opus, decodes each back and checks its codec and length, decodes a FLAC and a WAV
// file made by the host's encoders, and scales and encodes a cover as JPEG and PNG. It also asks
// for every component the converter uses by name, so that one left out of the build fails here
// and not in a user's conversion. Exits 0 when all is well, else 1 with what failed.
//   tumbleload_ffmpeg_smoke          the audio folder comes from TUMBLELOAD_TEST_AUDIO
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int failures = 0;

void fail(const std::string& what) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures;
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A failed FFmpeg call: says which and why, and gives false.
bool ok(int code, const std::string& call) {
    if (code >= 0)
        return true;
    fail(call + ": " + errorText(code));
    return false;
}

constexpr int kRate = 44100;

// One second of a 440 Hz sine at half scale, the same on both channels of interleaved 16-bit
// stereo (a mono source would be spread over the two at -3 dB).
std::vector<int16_t> sine() {
    std::vector<int16_t> samples(2 * kRate);
    for (size_t i = 0; i < kRate; ++i)
        samples[2 * i] = samples[2 * i + 1] = static_cast<int16_t>(
            16384 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / kRate));
    return samples;
}

void checkComponents() {
    for (const char* name : {"flac", "alac", "wavpack", "mp3", "mp3float", "vorbis", "opus", "aac",
                             "mjpeg", "png", "pcm_s16le", "pcm_s24le", "pcm_s32le", "pcm_f32le",
                             "pcm_s16be", "pcm_s24be", "pcm_s32be", "pcm_f32be"})
        if (!avcodec_find_decoder_by_name(name))
            fail(std::string("no decoder ") + name);
    for (const char* name : {"libmp3lame", "aac", "libopus", "mjpeg", "png"})
        if (!avcodec_find_encoder_by_name(name))
            fail(std::string("no encoder ") + name);
    for (const char* name : {"flac", "wav", "aiff", "mov,mp4,m4a,3gp,3g2,mj2", "wv", "mp3", "ogg",
                             "aac", "image2", "jpeg_pipe", "png_pipe"}) {
        bool found = false;
        void* state = nullptr;
        while (const AVInputFormat* format = av_demuxer_iterate(&state))
            found = found || std::string(format->name) == name;
        if (!found)
            fail(std::string("no demuxer ") + name);
    }
    for (const char* name : {"mp3", "ipod", "mp4", "ogg", "opus"})
        if (!av_guess_format(name, nullptr, nullptr))
            fail(std::string("no muxer ") + name);
    for (const char* name : {"abuffer", "abuffersink", "aformat", "aresample", "ebur128", "volume",
                             "anull", "buffer", "buffersink", "format", "scale"})
        if (!avfilter_get_by_name(name))
            fail(std::string("no filter ") + name);
    // Every thread-safety of FFmpeg rests on its threads.
    if (std::string(avcodec_configuration()).find("--enable-w32threads") == std::string::npos)
        fail("FFmpeg is built without threads");
}

// Sends a frame (or the end, with nullptr) to the encoder and writes what comes out.
bool encodeFrame(AVCodecContext* codec, AVFrame* frame, AVFormatContext* format, AVStream* stream) {
    if (!ok(avcodec_send_frame(codec, frame), "avcodec_send_frame"))
        return false;
    AVPacket* packet = av_packet_alloc();
    bool good = true;
    for (;;) {
        const int got = avcodec_receive_packet(codec, packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            break;
        if (!ok(got, "avcodec_receive_packet")) {
            good = false;
            break;
        }
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (!ok(av_interleaved_write_frame(format, packet), "av_interleaved_write_frame")) {
            good = false;
            break;
        }
    }
    av_packet_free(&packet);
    return good;
}

// Encodes the sine as stereo at the encoder's rate into path with the muxer named.
bool encode(const fs::path& path, const char* encoderName, const char* muxer, int rate) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder)
        return false;
    const std::string name = path.string();
    AVFormatContext* format = nullptr;
    if (!ok(avformat_alloc_output_context2(&format, nullptr, muxer, name.c_str()),
            "avformat_alloc_output_context2"))
        return false;
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    codec->sample_rate = rate;
    av_channel_layout_default(&codec->ch_layout, 2);
    codec->sample_fmt = encoder->sample_fmts[0];
    codec->bit_rate = 128000;
    codec->time_base = AVRational{1, rate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    SwrContext* resampler = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = av_frame_alloc();
    bool good =
        ok(avcodec_open2(codec, encoder, nullptr), std::string("avcodec_open2 ") + encoderName) &&
        ok(avcodec_parameters_from_context(stream->codecpar, codec),
           "avcodec_parameters_from_context") &&
        ok(avio_open(&format->pb, name.c_str(), AVIO_FLAG_WRITE), "avio_open " + name) &&
        ok(avformat_write_header(format, nullptr), "avformat_write_header") &&
        ok(swr_alloc_set_opts2(&resampler, &codec->ch_layout, codec->sample_fmt, rate, &stereo,
                               AV_SAMPLE_FMT_S16, kRate, 0, nullptr),
           "swr_alloc_set_opts2") &&
        ok(swr_init(resampler), "swr_init");
    if (good) {
        // Resampled all at once, then cut into the encoder's frames.
        const std::vector<int16_t> input = sine();
        const int frames = static_cast<int>(input.size() / 2);
        const int room = swr_get_out_samples(resampler, frames);
        fifo = av_audio_fifo_alloc(codec->sample_fmt, 2, room);
        uint8_t** converted = nullptr;
        av_samples_alloc_array_and_samples(&converted, nullptr, 2, room, codec->sample_fmt, 0);
        const auto* in = reinterpret_cast<const uint8_t*>(input.data());
        int made = swr_convert(resampler, converted, room, &in, frames);
        if (made > 0)
            av_audio_fifo_write(fifo, reinterpret_cast<void**>(converted), made);
        made = swr_convert(resampler, converted, room, nullptr, 0);
        if (made > 0)
            av_audio_fifo_write(fifo, reinterpret_cast<void**>(converted), made);
        av_freep(&converted[0]);
        av_freep(&converted);
        int64_t pts = 0;
        while (good && av_audio_fifo_size(fifo) > 0) {
            const int samples = std::min(av_audio_fifo_size(fifo), codec->frame_size);
            av_frame_unref(frame);
            frame->nb_samples = samples;
            frame->format = codec->sample_fmt;
            frame->sample_rate = rate;
            av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
            good = ok(av_frame_get_buffer(frame, 0), "av_frame_get_buffer");
            if (!good)
                break;
            av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), samples);
            frame->pts = pts;
            pts += samples;
            good = encodeFrame(codec, frame, format, stream);
        }
        good = good && encodeFrame(codec, nullptr, format, stream) &&
               ok(av_write_trailer(format), "av_write_trailer");
    }
    if (format->pb)
        avio_closep(&format->pb);
    av_audio_fifo_free(fifo);
    av_frame_free(&frame);
    swr_free(&resampler);
    avcodec_free_context(&codec);
    avformat_free_context(format);
    if (!good)
        fail(std::string("encoding with ") + encoderName);
    return good;
}

struct Decoded {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int64_t samples = 0; // per channel, at kRate
    float peak = 0;
};

// Decodes the first audio stream of path through a filter graph that resamples it to kRate,
// halves its volume and gives floats, counting the samples (per channel) and the peak.
bool decode(const fs::path& path, Decoded& result) {
    const std::string name = path.string();
    AVFormatContext* format = nullptr;
    if (!ok(avformat_open_input(&format, name.c_str(), nullptr, nullptr), "open " + name))
        return false;
    AVCodecContext* codec = nullptr;
    AVFilterGraph* graph = avfilter_graph_alloc();
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* filtered = av_frame_alloc();
    const AVCodec* decoder = nullptr;
    int index = -1;
    bool good = ok(avformat_find_stream_info(format, nullptr), "avformat_find_stream_info") &&
                ok(index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0),
                   "av_find_best_stream " + name);
    if (good) {
        const AVStream* stream = format->streams[index];
        result.codec = stream->codecpar->codec_id;
        codec = avcodec_alloc_context3(decoder);
        good = ok(avcodec_parameters_to_context(codec, stream->codecpar),
                  "avcodec_parameters_to_context") &&
               ok(avcodec_open2(codec, decoder, nullptr), "avcodec_open2 decoder");
    }
    if (good) {
        // A WAV file without a channel mask says only how many channels it has: the usual
        // layout for that many.
        if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int channels = codec->ch_layout.nb_channels;
            av_channel_layout_uninit(&codec->ch_layout);
            av_channel_layout_default(&codec->ch_layout, channels);
        }
        char layout[64] = {};
        av_channel_layout_describe(&codec->ch_layout, layout, sizeof layout);
        const std::string arguments = "time_base=1/" + std::to_string(codec->sample_rate) +
                                      ":sample_rate=" + std::to_string(codec->sample_rate) +
                                      ":sample_fmt=" + av_get_sample_fmt_name(codec->sample_fmt) +
                                      ":channel_layout=" + layout;
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        good = ok(avfilter_graph_create_filter(&source, avfilter_get_by_name("abuffer"), "in",
                                               arguments.c_str(), nullptr, graph),
                  "abuffer " + arguments) &&
               ok(avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out",
                                               nullptr, nullptr, graph),
                  "abuffersink");
        if (good) {
            outputs->name = av_strdup("in");
            outputs->filter_ctx = source;
            inputs->name = av_strdup("out");
            inputs->filter_ctx = sink;
            const std::string chain =
                "aresample=" + std::to_string(kRate) + ",volume=0.5,aformat=sample_fmts=flt";
            good = ok(avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr),
                      "avfilter_graph_parse_ptr") &&
                   ok(avfilter_graph_config(graph, nullptr), "avfilter_graph_config");
        }
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
    }
    // Takes what the graph has ready.
    auto drain = [&] {
        while (av_buffersink_get_frame(sink, filtered) >= 0) {
            const auto* samples = reinterpret_cast<const float*>(filtered->data[0]);
            const int values = filtered->nb_samples * filtered->ch_layout.nb_channels;
            for (int i = 0; i < values; ++i)
                result.peak = std::max(result.peak, std::fabs(samples[i]));
            result.samples += filtered->nb_samples;
            av_frame_unref(filtered);
        }
    };
    // Takes what the decoder has ready into the graph.
    auto receive = [&] {
        int got;
        while ((got = avcodec_receive_frame(codec, frame)) >= 0) {
            if (!ok(av_buffersrc_add_frame(source, frame), "av_buffersrc_add_frame"))
                return false;
            drain();
        }
        return got == AVERROR(EAGAIN) || got == AVERROR_EOF || ok(got, "avcodec_receive_frame");
    };
    while (good && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index)
            good =
                ok(avcodec_send_packet(codec, packet), "avcodec_send_packet " + name) && receive();
        av_packet_unref(packet);
    }
    if (good) {
        good = ok(avcodec_send_packet(codec, nullptr), "avcodec_send_packet end") && receive() &&
               ok(av_buffersrc_add_frame(source, nullptr), "av_buffersrc_add_frame end");
        drain();
    }
    av_frame_free(&filtered);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avfilter_graph_free(&graph);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return good;
}

// Checks a decoded file: its codec, its length within 50 ms and a sine's peak, halved.
void checkDecoded(const fs::path& path, AVCodecID codec, int64_t samples, float peak) {
    Decoded decoded;
    if (!decode(path, decoded))
        return fail("decoding " + path.string());
    const std::string what = path.filename().string() + ": ";
    if (decoded.codec != codec)
        fail(what + "codec " + avcodec_get_name(decoded.codec) + ", not " +
             avcodec_get_name(codec));
    if (std::llabs(decoded.samples - samples) > kRate / 20)
        fail(what + std::to_string(decoded.samples) + " samples, not about " +
             std::to_string(samples));
    if (std::fabs(decoded.peak - peak) > 0.15f * peak)
        fail(what + "peak " + std::to_string(decoded.peak) + ", not about " + std::to_string(peak));
    std::printf("%s%s, %lld samples at %d Hz, peak %.3f\n", what.c_str(),
                avcodec_get_name(decoded.codec), static_cast<long long>(decoded.samples), kRate,
                decoded.peak);
}

// Encodes one frame of a picture and decodes it again; gives the decoded size.
bool roundTrip(const char* codecName, const AVFrame* picture, int& width, int& height) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(codecName);
    const AVCodec* decoder = avcodec_find_decoder_by_name(codecName);
    if (!encoder || !decoder)
        return false;
    AVCodecContext* enc = avcodec_alloc_context3(encoder);
    AVCodecContext* dec = avcodec_alloc_context3(decoder);
    enc->width = picture->width;
    enc->height = picture->height;
    enc->pix_fmt = static_cast<AVPixelFormat>(picture->format);
    enc->time_base = AVRational{1, 1};
    AVPacket* packet = av_packet_alloc();
    AVFrame* out = av_frame_alloc();
    bool good =
        ok(avcodec_open2(enc, encoder, nullptr), std::string("open encoder ") + codecName) &&
        ok(avcodec_send_frame(enc, picture), "send picture") &&
        ok(avcodec_receive_packet(enc, packet), "receive picture") &&
        ok(avcodec_open2(dec, decoder, nullptr), std::string("open decoder ") + codecName) &&
        ok(avcodec_send_packet(dec, packet), "send packet") &&
        ok(avcodec_receive_frame(dec, out), "receive frame");
    width = out->width;
    height = out->height;
    av_frame_free(&out);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    avcodec_free_context(&enc);
    return good;
}

// A cover as the converter makes one: an RGB picture scaled down, as JPEG and as PNG.
void checkCover() {
    AVFrame* rgb = av_frame_alloc();
    rgb->width = 64;
    rgb->height = 48;
    rgb->format = AV_PIX_FMT_RGB24;
    av_frame_get_buffer(rgb, 0);
    for (int y = 0; y < rgb->height; ++y)
        for (int x = 0; x < rgb->width * 3; ++x)
            rgb->data[0][y * rgb->linesize[0] + x] = static_cast<uint8_t>(x * 4 + y);
    AVFrame* small = av_frame_alloc();
    small->width = 32;
    small->height = 24;
    small->format = AV_PIX_FMT_YUVJ420P;
    av_frame_get_buffer(small, 0);
    SwsContext* scaler =
        sws_getContext(rgb->width, rgb->height, AV_PIX_FMT_RGB24, small->width, small->height,
                       AV_PIX_FMT_YUVJ420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler || sws_scale(scaler, rgb->data, rgb->linesize, 0, rgb->height, small->data,
                             small->linesize) != small->height)
        fail("scaling the cover");
    int width = 0;
    int height = 0;
    if (!roundTrip("mjpeg", small, width, height) || width != 32 || height != 24)
        fail("the JPEG cover is " + std::to_string(width) + "x" + std::to_string(height));
    if (!roundTrip("png", rgb, width, height) || width != 64 || height != 48)
        fail("the PNG cover is " + std::to_string(width) + "x" + std::to_string(height));
    sws_freeContext(scaler);
    av_frame_free(&small);
    av_frame_free(&rgb);
}

} // namespace

int main() {
    av_log_set_level(AV_LOG_ERROR);
    checkComponents();

    const fs::path folder = fs::temp_directory_path() / "tumbleload-ffmpeg-smoke";
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Encoded at 44.1 kHz (Opus at 48 kHz, its own rate), decoded back at 44.1 kHz.
    struct Target {
        const char* file;
        const char* encoder;
        const char* muxer;
        int rate;
        AVCodecID codec;
    };
    for (const Target& target : {Target{"sine.mp3", "libmp3lame", "mp3", kRate, AV_CODEC_ID_MP3},
                                 Target{"sine.m4a", "aac", "ipod", kRate, AV_CODEC_ID_AAC},
                                 Target{"sine.opus", "libopus", "opus", 48000, AV_CODEC_ID_OPUS}}) {
        const fs::path path = folder / target.file;
        if (encode(path, target.encoder, target.muxer, target.rate))
            checkDecoded(path, target.codec, kRate, 0.25f);
    }
    fs::remove_all(folder);

    // The host's files: 0.3 s of sox's 440 Hz sine (its peak at -3 dB), mono, 44.1 kHz.
    const char* audio = std::getenv("TUMBLELOAD_TEST_AUDIO");
    if (!audio || !*audio) {
        fail("TUMBLELOAD_TEST_AUDIO names no folder of encoded files (scripts/test-windows makes "
             "one)");
    } else {
        // A Linux path, which Wine's Z: drive reaches.
        const fs::path made =
            audio[0] == '/' ? fs::path(std::string("Z:") + audio) : fs::path(audio);
        checkDecoded(made / "sine.flac", AV_CODEC_ID_FLAC, kRate * 3 / 10, 0.3525f);
        checkDecoded(made / "sine.wav", AV_CODEC_ID_PCM_S16LE, kRate * 3 / 10, 0.3525f);
    }

    checkCover();
    if (failures) {
        std::fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    std::printf("FFmpeg %s with LAME and Opus: all checks passed\n", av_version_info());
    return 0;
}
