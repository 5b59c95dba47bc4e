// Decoder -> resampler (to planar float at the encoder's rate and channels) -> even-loudness
// gain -> a FIFO cut into the encoder's frame size -> encoder -> muxer into memory -> the whole
// file landed through the platform layer as a copy lands.
#include "convert/Converter.h"

#include "convert/AudioSource.h"
#include "convert/CarriedTags.h"
#include "convert/CoverArt.h"
#include "convert/Loudness.h"
#include "convert/MemoryOutput.h"
#include "services/Services.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <vector>

namespace tl {

using namespace convert;

namespace {

// The FFmpeg names and sample format that one codec needs. The strings go to
// avcodec_find_encoder_by_name and avformat_alloc_output_context2, so they must match FFmpeg's
// registered names exactly.
struct Target {
    const char* encoder;
    const char* muxer;
    AVSampleFormat format; // what we hand the encoder
};

// "ipod" is FFmpeg's MP4 variant for .m4a files. Opus differs in taking interleaved samples, which
// is why encodeFrames has a second path. A value outside the enum gets an empty encoder name, for
// which open finds no encoder and fails with not_supported.
Target targetOf(TargetCodec codec) {
    switch (codec) {
    case TargetCodec::Mp3:
        return {"libmp3lame", "mp3", AV_SAMPLE_FMT_FLTP};
    case TargetCodec::Aac:
        return {"aac", "ipod", AV_SAMPLE_FMT_FLTP};
    case TargetCodec::Opus:
        return {"libopus", "opus", AV_SAMPLE_FMT_FLT};
    }
    return {"", "", AV_SAMPLE_FMT_NONE};
}

// The highest rate the encoder takes that is no higher than the source's (and the settings'
// limit); Opus always codes at 48 kHz.
int chooseRate(const AVCodec& encoder, int sourceRate, const ConversionSettings& settings) {
    if (settings.codec == TargetCodec::Opus)
        return 48000;
    int wanted = sourceRate;
    if (settings.maxSampleRate > 0)
        wanted = std::min(wanted, settings.maxSampleRate);
    // An encoder without a rate list sets no limit here, so the wanted rate goes through
    // unchanged.
    if (!encoder.supported_samplerates)
        return wanted;
    // The list ends with a 0 and need not be sorted, so the loop goes through all of it. With
    // 44100, 48000 and 32000 on offer, a wanted 96000 gives 48000 and a wanted 46000 gives 44100.
    // A wanted 22050 lies below all three, leaves best at 0 and falls back to the lowest, 32000.
    int best = 0;
    int lowest = INT_MAX;
    for (const int* rate = encoder.supported_samplerates; *rate; ++rate) {
        if (*rate <= wanted && *rate > best)
            best = *rate;
        lowest = std::min(lowest, *rate);
    }
    return best ? best : lowest;
}

// A missing list means the encoder names no restriction. Otherwise the list ends at an entry with
// zero channels, and av_channel_layout_compare returns 0 for equal layouts, 1 for different ones
// and a negative value on error.
bool encoderTakes(const AVCodec& encoder, const AVChannelLayout& layout) {
    if (!encoder.ch_layouts)
        return true;
    for (const AVChannelLayout* l = encoder.ch_layouts; l->nb_channels; ++l)
        if (av_channel_layout_compare(l, &layout) == 0)
            return true;
    return false;
}

// Some sources give only a channel count with no speaker positions. Such a count gets FFmpeg's
// default layout, so two unspecified channels become stereo, and a count of 0 or less is treated
// as mono.
void layoutOf(const AVChannelLayout& given, AVChannelLayout& layout) {
    if (given.order == AV_CHANNEL_ORDER_UNSPEC || given.nb_channels <= 0)
        av_channel_layout_default(&layout, std::max(1, given.nb_channels));
    else
        av_channel_layout_copy(&layout, &given);
}

// The source's channels, at most two where asked or where MP3 allows no more; a layout the
// encoder does not take becomes the usual one of that count, else stereo.
void chooseLayout(const AVCodec& encoder, const AVChannelLayout& source,
                  const ConversionSettings& settings, AVChannelLayout& layout) {
    int channels = std::max(1, source.nb_channels);
    // This only ever lowers the count: six channels become two, while mono stays mono.
    if (settings.stereo || settings.codec == TargetCodec::Mp3)
        channels = std::min(channels, 2);
    // With the count unchanged the source's own speaker layout is kept if it can be. After a
    // reduction it no longer fits, so the default layout for the new count takes its place.
    if (channels == source.nb_channels)
        layoutOf(source, layout);
    else
        av_channel_layout_default(&layout, channels);
    if (encoderTakes(encoder, layout))
        return;
    av_channel_layout_uninit(&layout);
    av_channel_layout_default(&layout, channels);
    if (encoderTakes(encoder, layout))
        return;
    av_channel_layout_uninit(&layout);
    av_channel_layout_default(&layout, 2);
}

// FFmpeg's own messages would go to the program's standard error; its failures come back as
// values instead.
void quietFFmpeg() {
    // The log level is global to the process, and converters may be constructed on several
    // threads, so it is set exactly once.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The linear gain of even loudness: the tagged ReplayGain, else the measured one, no higher than
// the peak allows; `gainDb` is set to the gain applied.
Result<double> loudnessGain(const std::u16string& native, const std::u16string& path,
                            const AVDictionary* tags, const std::atomic<bool>* stop,
                            double& gainDb) {
    // The reported gain is worked back from the factor SafeGain returns, not from the wanted gain,
    // so it shows what is really applied: a factor of 0.5 is reported as about -6.02 dB.
    const auto applied = [&](double wantedDb, double peak) {
        const double factor = SafeGain(wantedDb, peak);
        gainDb = 20 * std::log10(factor);
        return factor;
    };
    // A tagged gain saves a whole decoding pass, since measuring has to read the song through
    // before the conversion itself starts.
    if (const auto tagged = TaggedReplayGain(tags))
        return applied(tagged->gainDb, tagged->peak);
    // Measuring opens the file a second time with its own decoder, so the source the caller has
    // already opened is not read forward by it.
    auto source = OpenAudioSource(native, path);
    if (!source)
        return source.error();
    auto measured = MeasureLoudness(source.value(), stop);
    if (!measured)
        return measured.error();
    // Silence measures as -70 LUFS or less; it stays as it is rather than being lifted.
    if (measured.value().integratedLufs <= -69)
        return 1.0;
    // The wanted gain is the distance from the measured loudness to the reference, held between
    // -30 and +24 dB: a song 40 dB too quiet is raised by 24 dB at most, and the peak can lower
    // that further.
    return applied(std::clamp(ReferenceLufs - measured.value().integratedLufs, -30.0, 24.0),
                   measured.value().peak);
}

// One conversion's encoder, output and buffers.
class Encoding {
public:
    // Calls go in a fixed order: open, setGain, add for each decoded frame, then finish once. The
    // path is kept only to name the source in failures.
    Encoding(const std::u16string& path) : m_path(path) {}
    // m_output is a raw pointer and is freed by hand. The destructor's body runs before the
    // members are destroyed, so the format context goes while the MemoryOutput its pb points to
    // still exists.
    ~Encoding() {
        if (m_output)
            avformat_free_context(m_output);
        av_channel_layout_uninit(&m_layout);
    }

    // Sets up encoder, muxer and FIFO in an order FFmpeg depends on: the encoder is opened before
    // its parameters are copied to the stream, and streams and metadata are in place before the
    // header is written. On failure the members made so far are left to the destructor.
    Status open(const AudioSource& source, const ConversionSettings& settings,
                const AVDictionary* tags, const std::optional<CoverImage>& cover) {
        const Target target = targetOf(settings.codec);
        const AVCodec* codec = avcodec_find_encoder_by_name(target.encoder);
        if (!codec)
            return failure(std::errc::not_supported, u"no encoder for", 0);
        m_format = target.format;
        m_rate = chooseRate(*codec, source.decoder->sample_rate, settings);
        chooseLayout(*codec, source.decoder->ch_layout, settings, m_layout);
        m_encoder.reset(avcodec_alloc_context3(codec));
        if (!m_encoder)
            return failure(std::errc::not_enough_memory, u"cannot encode", AVERROR(ENOMEM));
        int rc = avformat_alloc_output_context2(&m_output, nullptr, target.muxer, nullptr);
        if (rc < 0)
            return failure(std::errc::not_supported, u"cannot encode", rc);
        AVCodecContext& e = *m_encoder;
        e.sample_fmt = m_format;
        e.sample_rate = m_rate;
        av_channel_layout_copy(&e.ch_layout, &m_layout);
        // One tick is one sample, which lets encodeFrames use the running sample count as the
        // timestamp.
        e.time_base = {1, m_rate};
        // The encoder works on a single thread; conversions run in parallel when callers use
        // ConvertNativeToBytes from several threads.
        e.thread_count = 1;
        if (settings.Vbr()) {
            // FFmpeg passes a VBR quality in lambda units, so LAME's quality is multiplied by
            // FF_QP2LAMBDA, and the encoder's wrapper divides it out again. The bit rate is set
            // only in the constant case.
            e.flags |= AV_CODEC_FLAG_QSCALE;
            e.global_quality = FF_QP2LAMBDA * std::clamp(settings.vbrQuality, 0, 9);
        } else {
            e.bit_rate = int64_t(settings.EffectiveKbps()) * 1000;
        }
        // Containers such as MP4 keep the codec's setup data in their header instead of in the
        // packets. The encoder must know this before avcodec_open2, which is when it produces that
        // data.
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* encoderOptions = nullptr;
        // Opus's constrained VBR keeps each file near its bitrate, which the size estimate
        // and the device's budget count on.
        if (settings.codec == TargetCodec::Opus)
            av_dict_set(&encoderOptions, "vbr", "constrained", 0);
        rc = avcodec_open2(m_encoder.get(), codec, &encoderOptions);
        // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed
        // whether opening worked or not.
        av_dict_free(&encoderOptions);
        if (rc < 0)
            return failure(std::errc::not_supported, u"cannot encode", rc);
        // A frame size of 0 means the encoder accepts varying sizes; 1024 samples then serve as
        // the cutting size.
        m_frameSize = e.frame_size > 0 ? e.frame_size : 1024;

        // The audio stream is created first and so has index 0, with the picture, if there is one,
        // at index 1. writePackets and the cover packet below use these numbers directly.
        AVStream* audio = avformat_new_stream(m_output, nullptr);
        if (!audio)
            return failure(std::errc::not_enough_memory, u"cannot encode", AVERROR(ENOMEM));
        avcodec_parameters_from_context(audio->codecpar, m_encoder.get());
        audio->time_base = e.time_base;
        CarryTags(tags, &m_output->metadata);
        if (cover) {
            if (settings.codec == TargetCodec::Opus) {
                // An empty text means the picture could not be encoded; the file is then made
                // without a cover instead of failing.
                const std::string comment = PictureComment(*cover);
                if (!comment.empty())
                    av_dict_set(&m_output->metadata, "METADATA_BLOCK_PICTURE", comment.c_str(), 0);
            } else {
                AVStream* picture = avformat_new_stream(m_output, nullptr);
                if (!picture)
                    return failure(std::errc::not_enough_memory, u"cannot encode", AVERROR(ENOMEM));
                picture->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
                picture->codecpar->codec_id = cover->codec;
                picture->codecpar->width = cover->width;
                picture->codecpar->height = cover->height;
                // This disposition marks the video stream as a still cover, so the muxer stores it
                // as artwork and not as a video track.
                picture->disposition = AV_DISPOSITION_ATTACHED_PIC;
                picture->time_base = {1, 90000};
                av_dict_set(&picture->metadata, "comment", "Cover (front)", 0);
                // Points into the caller's optional, which has to outlive the call to open; the
                // pointer is read only within it.
                m_cover = &*cover;
            }
        }
        if (!m_memory.context())
            return failure(std::errc::not_enough_memory, u"cannot encode", AVERROR(ENOMEM));
        // The muxer writes through this context from the header on, so it must be attached before
        // avformat_write_header.
        m_output->pb = m_memory.context();
        rc = avformat_write_header(m_output, nullptr);
        if (rc < 0)
            return failure(std::errc::not_supported, u"cannot write", rc);
        if (m_cover) {
            // MP3's muxer holds the audio back until every picture has come: it goes first.
            PacketPtr packet(av_packet_alloc());
            if (!packet || av_new_packet(packet.get(), int(m_cover->bytes.size())) < 0)
                return failure(std::errc::not_enough_memory, u"cannot encode", AVERROR(ENOMEM));
            std::copy(m_cover->bytes.begin(), m_cover->bytes.end(), packet->data);
            packet->stream_index = 1;
            packet->flags |= AV_PKT_FLAG_KEY;
            packet->pts = packet->dts = 0;
            rc = av_write_frame(m_output, packet.get());
            if (rc < 0)
                return failure(std::errc::not_supported, u"cannot write", rc);
        }
        // The FIFO holds planar float for all codecs, matching the resampler's output. One encoder
        // frame is just its starting size, since av_audio_fifo_write enlarges it when needed.
        m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_layout.nb_channels, m_frameSize));
        if (!m_fifo)
            return failure(std::errc::not_enough_memory, u"cannot encode", AVERROR(ENOMEM));
        return {};
    }

    // Linear factor applied in resampled. Set it before the first add, or the samples already
    // encoded keep the old gain.
    void setGain(double factor) { m_gain = factor; }

    // Resamples one decoded frame into the FIFO and encodes every whole encoder frame.
    Status add(const AVFrame& frame) {
        // The resampler is made on the first frame, whose sample format, layout and rate become
        // its input side.
        if (!m_resampler) {
            if (Status made = makeResampler(frame); !made)
                return made;
        }
        // An upper bound on the samples this frame can yield, counting those the resampler still
        // holds from earlier frames. It sizes the output buffers.
        const int room = swr_get_out_samples(m_resampler.get(), frame.nb_samples);
        if (room < 0)
            return failure(std::errc::not_supported, u"cannot resample", room);
        return resampled(frame.extended_data, frame.nb_samples, room);
    }

    // The resampler's and encoder's last samples, the trailer; then the whole file.
    Result<std::string> finish() {
        // No resampler means no frame ever arrived, so there is nothing to drain. Otherwise a call
        // with null input makes it give up the samples its filter was holding back.
        if (m_resampler) {
            const int room = swr_get_out_samples(m_resampler.get(), 0);
            if (room > 0)
                if (Status drained = resampled(nullptr, 0, room); !drained)
                    return drained.error();
        }
        // Draining the resampler encodes whole frames only, so the short remainder is sent here,
        // before the null frame tells the encoder that no more input follows.
        if (Status rest = encodeFrames(true); !rest)
            return rest.error();
        int rc = avcodec_send_frame(m_encoder.get(), nullptr);
        if (rc < 0)
            return failure(std::errc::not_supported, u"cannot encode", rc);
        // After the null frame the encoder releases its delayed packets until it reports end of
        // file. They must be written before the trailer closes the output.
        if (Status packets = writePackets(); !packets)
            return packets.error();
        rc = av_write_trailer(m_output);
        if (rc < 0)
            return failure(std::errc::not_supported, u"cannot write", rc);
        // The AVIO context buffers its writes, so without this flush the last bytes could be
        // missing from the text. The bytes are then moved out, which is why finish can be called
        // only once.
        avio_flush(m_memory.context());
        return std::move(m_memory.bytes());
    }

    // Samples per channel handed to the encoder, at the output's rate.
    int64_t samples() const { return m_samplesSent; }
    int rate() const { return m_rate; }
    int channels() const { return m_layout.nb_channels; }

private:
    Error failure(std::errc code, const std::u16string& what, int rc) const {
        return AvFailure(code, what, m_path, rc);
    }

    Status makeResampler(const AVFrame& frame) {
        AVChannelLayout in;
        layoutOf(frame.ch_layout, in);
        SwrContext* raw = nullptr;
        // Rate change, downmixing and the change to planar float are all done by this one context.
        // Its output side matches the FIFO, not the encoder's format.
        int rc = swr_alloc_set_opts2(&raw, &m_layout, AV_SAMPLE_FMT_FLTP, m_rate, &in,
                                     AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        m_resampler.reset(raw);
        if (rc >= 0)
            rc = swr_init(m_resampler.get());
        if (rc < 0)
            return failure(std::errc::not_supported, u"cannot resample", rc);
        return {};
    }

    // Shared by add and finish: converts the input, applies the gain, stores the result in the
    // FIFO and encodes whatever whole frames that makes. A null input with a count of 0 drains the
    // resampler. `room` is the capacity per channel, and `got` is how much was really produced.
    Status resampled(uint8_t* const* input, int count, int room) {
        const int channels = m_layout.nb_channels;
        m_planes.resize(size_t(channels));
        std::vector<uint8_t*> pointers(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            m_planes[size_t(c)].resize(size_t(std::max(room, 1)));
            pointers[size_t(c)] = reinterpret_cast<uint8_t*>(m_planes[size_t(c)].data());
        }
        const int got = swr_convert(m_resampler.get(), pointers.data(), room,
                                    const_cast<const uint8_t**>(input), count);
        if (got < 0)
            return failure(std::errc::not_supported, u"cannot resample", got);
        // The gain follows resampling and downmixing, and results are limited to full scale: a
        // sample of 0.8 at a factor of 1.5 would be 1.2 and becomes 1.0. A factor of exactly 1.0
        // skips the loop and its limiting.
        if (m_gain != 1.0)
            for (auto& plane : m_planes)
                for (int i = 0; i < got; ++i)
                    plane[size_t(i)] = std::clamp(float(plane[size_t(i)] * m_gain), -1.0f, 1.0f);
        if (got > 0 &&
            av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(pointers.data()), got) < got)
            return failure(std::errc::not_enough_memory, u"cannot encode", AVERROR(ENOMEM));
        return encodeFrames(false);
    }

    // Encoder frames out of the FIFO: whole ones, and at the end what is left.
    Status encodeFrames(bool last) {
        // With 3000 samples queued and frames of 1152, two frames leave and 696 samples wait for
        // more input. Only with `last` set do those 696 go out, as one short frame, which encoders
        // accept only at the end of the stream.
        while (av_audio_fifo_size(m_fifo.get()) >= m_frameSize ||
               (last && av_audio_fifo_size(m_fifo.get()) > 0)) {
            const int count = std::min(m_frameSize, av_audio_fifo_size(m_fifo.get()));
            // A new frame and buffer are allocated each round because the encoder may keep a
            // reference to the one it was sent.
            FramePtr frame(av_frame_alloc());
            if (!frame)
                return failure(std::errc::not_enough_memory, u"cannot encode", AVERROR(ENOMEM));
            frame->nb_samples = count;
            frame->format = m_format;
            frame->sample_rate = m_rate;
            av_channel_layout_copy(&frame->ch_layout, &m_layout);
            if (av_frame_get_buffer(frame.get(), 0) < 0)
                return failure(std::errc::not_enough_memory, u"cannot encode", AVERROR(ENOMEM));
            if (m_format == AV_SAMPLE_FMT_FLTP) {
                av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), count);
            } else {
                // Interleaved float (Opus): read planar, then weave the channels together.
                const int channels = m_layout.nb_channels;
                m_weave.resize(size_t(channels));
                std::vector<float*> planes(static_cast<size_t>(channels));
                for (int c = 0; c < channels; ++c) {
                    m_weave[size_t(c)].resize(size_t(count));
                    planes[size_t(c)] = m_weave[size_t(c)].data();
                }
                av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(planes.data()), count);
                // For two channels the result runs left 0, right 0, left 1, right 1, all in the
                // frame's first plane.
                auto* out = reinterpret_cast<float*>(frame->data[0]);
                for (int i = 0; i < count; ++i)
                    for (int c = 0; c < channels; ++c)
                        out[i * channels + c] = planes[size_t(c)][i];
            }
            // The timestamp is the position of the frame's first sample, so the counter moves on
            // only after it is assigned.
            frame->pts = m_samplesSent;
            m_samplesSent += count;
            const int rc = avcodec_send_frame(m_encoder.get(), frame.get());
            if (rc < 0)
                return failure(std::errc::not_supported, u"cannot encode", rc);
            // Packets are collected after each frame sent; an encoder whose output is left waiting
            // would in time refuse more input.
            if (Status written = writePackets(); !written)
                return written;
        }
        return {};
    }

    // Takes out the packets the encoder has ready. Both normal ends count as success: EAGAIN means
    // it wants more input, and end of file comes once finish has sent the null frame.
    Status writePackets() {
        PacketPtr packet(av_packet_alloc());
        if (!packet)
            return failure(std::errc::not_enough_memory, u"cannot encode", AVERROR(ENOMEM));
        for (;;) {
            int rc = avcodec_receive_packet(m_encoder.get(), packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return {};
            if (rc < 0)
                return failure(std::errc::not_supported, u"cannot encode", rc);
            packet->stream_index = 0;
            // The muxer may replace the stream's time base when it writes the header, so
            // timestamps are converted from the encoder's ticks to the stream's.
            av_packet_rescale_ts(packet.get(), m_encoder->time_base,
                                 m_output->streams[0]->time_base);
            rc = av_write_frame(m_output, packet.get());
            // av_write_frame leaves the packet with its caller. It is released before the result
            // is checked, so the same packet can be filled again.
            av_packet_unref(packet.get());
            if (rc < 0)
                return failure(std::errc::not_supported, u"cannot write", rc);
        }
    }

    std::u16string m_path;
    AVSampleFormat m_format = AV_SAMPLE_FMT_NONE;
    int m_rate = 0;
    AVChannelLayout m_layout{};
    int m_frameSize = 1024;
    double m_gain = 1.0;
    int64_t m_samplesSent = 0;
    CodecPtr m_encoder;
    AVFormatContext* m_output = nullptr;
    const CoverImage* m_cover = nullptr;
    MemoryOutput m_memory;
    ResamplerPtr m_resampler;
    FifoPtr m_fifo;
    // Resampler output, one buffer per channel, kept between calls so that its memory is reused.
    std::vector<std::vector<float>> m_planes;
    // Per-channel scratch space, used only when the encoder takes interleaved samples.
    std::vector<std::vector<float>> m_weave;
};

} // namespace

Converter::Converter(Services& services) : m_services(services) {
    quietFFmpeg();
}

Result<std::string> Converter::ConvertToBytes(const std::u16string& source,
                                              const ConversionSettings& settings,
                                              const std::atomic<bool>* stop, Converted& facts,
                                              const std::function<void(int64_t)>& progress) const {
    // The path lookup is the only use of the services here; the remaining work needs just the
    // native path.
    const std::optional<std::u16string> native = m_services.NativePathText(source);
    if (!native)
        return Error{std::make_error_code(std::errc::no_such_device), u"no drive holds " + source};
    return ConvertNativeToBytes(*native, source, settings, stop, facts, progress);
}

Result<std::string>
Converter::ConvertNativeToBytes(const std::u16string& nativePath, const std::u16string& source,
                                const ConversionSettings& settings, const std::atomic<bool>* stop,
                                Converted& facts,
                                const std::function<void(int64_t)>& progress) const {
    // The order matters: tags and cover are read from the open source, the gain is settled, the
    // encoder and header are set up, and only then is the audio decoded, encoded and finished.
    auto opened = OpenAudioSource(nativePath, source);
    if (!opened)
        return opened.error();
    AudioSource& audio = opened.value();
    AVDictionary* tags = SourceTags(*audio.input, audio.streamIndex);
    FillMissingTags(nativePath, &tags);
    // The cover is optional throughout: a source without a usable picture, or one that cannot be
    // scaled, still converts, just without artwork.
    std::optional<CoverImage> cover;
    if (settings.cover)
        if (auto front = FrontCover(*audio.input))
            cover = FitCover(std::move(*front), settings.coverPixels);

    // Cleared before the loudness step, which writes gainDb. Clearing it later would lose that
    // value, and for silence it leaves the gain at 0 dB.
    facts = {};
    double gain = 1.0;
    if (settings.evenLoudness) {
        auto factor = loudnessGain(nativePath, source, tags, stop, facts.gainDb);
        if (!factor) {
            // The tag dictionary is owned by hand, so this early return frees it too; the normal
            // path frees it right after open, which has carried the tags over by then.
            av_dict_free(&tags);
            return factor.error();
        }
        gain = factor.value();
    }

    Encoding encoding(source);
    Status opened2 = encoding.open(audio, settings, tags, cover);
    av_dict_free(&tags);
    if (!opened2)
        return opened2.error();
    encoding.setGain(gain);
    Status decoded = DecodeAll(audio, stop, [&](const AVFrame& frame) {
        Status added = encoding.add(frame);
        // Progress counts samples already sent to the encoder, so it trails the decoder by what
        // still waits in the resampler and FIFO.
        if (added && progress && encoding.rate() > 0)
            progress(encoding.samples() * 1000 / encoding.rate());
        return added;
    });
    if (!decoded)
        return decoded.error();
    auto bytes = encoding.finish();
    if (!bytes)
        return bytes.error();
    facts.bytes = int64_t(bytes.value().size());
    facts.sampleRate = encoding.rate();
    facts.channels = encoding.channels();
    // The length comes from the encoded samples, not from the source's header: 441000 samples at
    // 44100 Hz give 10000 ms.
    facts.durationMs = encoding.rate() > 0 ? encoding.samples() * 1000 / encoding.rate() : 0;
    return bytes;
}

Result<Converted> Converter::Convert(const std::u16string& source,
                                     const std::u16string& destination,
                                     const ConversionSettings& settings,
                                     const ConvertOptions& options) const {
    // Checked before decoding, so an occupied destination costs no conversion work. The same rule
    // goes along with the write below.
    if (!options.replace) {
        auto kind = m_services.EntryKindOf(destination);
        if (!kind)
            return kind.error();
        if (kind.value() != EntryKind::Missing)
            return Error{std::make_error_code(std::errc::file_exists),
                         u"a file is already at " + destination};
    }
    Converted facts;
    auto bytes = ConvertToBytes(source, settings, options.stop, facts, options.progress);
    if (!bytes)
        return bytes.error();
    // A stop requested while the encoder was being finished is still honoured here, the last point
    // before anything is written.
    if (options.stop && options.stop->load())
        return StoppedFailure(source);
    CopyRules rules;
    rules.replace = options.replace;
    if (auto written = m_services.WriteFileWith(destination, bytes.value(), rules); !written)
        return written.error();
    return facts;
}

} // namespace tl
