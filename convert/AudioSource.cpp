// One decoder thread per file: the caller converts many files at once on a pool.
#include "convert/AudioSource.h"

namespace tl::convert {

// Opens one audio file through FFmpeg and pushes its decoded frames to a callback. OpenAudioSource
// finds the stream, sets up its decoder and returns both in an AudioSource, which DecodeAll then
// reads through to the end. DecodeAll feeds the decoder packet by packet and, after each, has
// drain empty it into the sink. The first failure from reading, decoding or the sink ends the loop
// and is returned as it is.
Error StoppedFailure(const std::u16string& path) {
    return Error{std::make_error_code(std::errc::operation_canceled),
                 u"conversion stopped: " + path};
}

Result<AudioSource> OpenAudioSource(const std::u16string& nativePath, const std::u16string& path) {
    auto input = OpenInput(nativePath, path);
    if (!input)
        return input.error();
    AudioSource source;
    source.input = std::move(input.value());
    source.path = path;
    const AVCodec* codec = nullptr;
    const int index =
        av_find_best_stream(source.input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    // The call gives a negative number when it finds no stream, and that number goes into the
    // Error as FFmpeg's own reason.
    if (index < 0 || !codec)
        return AvFailure(std::errc::illegal_byte_sequence, u"no audio stream to decode in", path,
                         index);
    source.streamIndex = index;
    source.decoder.reset(avcodec_alloc_context3(codec));
    if (!source.decoder)
        return AvFailure(std::errc::not_enough_memory, u"cannot decode", path, AVERROR(ENOMEM));
    AVStream* stream = source.input->streams[index];
    int rc = avcodec_parameters_to_context(source.decoder.get(), stream->codecpar);
    if (rc >= 0) {
        // Both fields must be set before avcodec_open2, which reads the context as it opens the
        // decoder. The time base tells the decoder in what unit the packets' timestamps count.
        source.decoder->thread_count = 1;
        source.decoder->pkt_timebase = stream->time_base;
        rc = avcodec_open2(source.decoder.get(), codec, nullptr);
    }
    if (rc < 0)
        return AvFailure(std::errc::illegal_byte_sequence, u"cannot decode", path, rc);
    // Only the audio stream is read; a cover is taken from the stream's attached picture.
    for (unsigned i = 0; i < source.input->nb_streams; ++i)
        if (int(i) != index)
            source.input->streams[i]->discard = AVDISCARD_ALL;
    return source;
}

namespace {

// Takes every frame the decoder has ready to the sink.
Status drain(AudioSource& source, AVFrame* frame,
             const std::function<Status(const AVFrame&)>& sink) {
    for (;;) {
        const int rc = avcodec_receive_frame(source.decoder.get(), frame);
        // EAGAIN means the decoder wants another packet, EOF that it is flushed and empty. Both
        // are the normal end of a drain.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return {};
        if (rc < 0)
            return AvFailure(std::errc::illegal_byte_sequence, u"cannot decode", source.path, rc);
        Status sunk = sink(*frame);
        // Released before the sink's status is looked at, so a failing sink leaves no buffers
        // held. A sink that needs the samples later must take its own reference or copy.
        av_frame_unref(frame);
        if (!sunk)
            return sunk;
    }
}

} // namespace

Status DecodeAll(AudioSource& source, const std::atomic<bool>* stop,
                 const std::function<Status(const AVFrame&)>& sink) {
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        return AvFailure(std::errc::not_enough_memory, u"cannot decode", source.path,
                         AVERROR(ENOMEM));
    int64_t decodedPackets = 0;
    for (;;) {
        // Relaxed order is enough, as the flag guards no other data.
        if (stop && stop->load(std::memory_order_relaxed))
            return StoppedFailure(source.path);
        int rc = av_read_frame(source.input.get(), packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            return AvFailure(std::errc::illegal_byte_sequence, u"cannot read", source.path, rc);
        if (packet->stream_index != source.streamIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        rc = avcodec_send_packet(source.decoder.get(), packet.get());
        // The decoder holds its own reference to what it needs, so the packet can be released at
        // once, whether the send succeeded or not.
        av_packet_unref(packet.get());
        if (rc < 0 && rc != AVERROR(EAGAIN))
            return AvFailure(std::errc::illegal_byte_sequence, u"cannot decode", source.path, rc);
        ++decodedPackets;
        if (Status drained = drain(source, frame.get(), sink); !drained)
            return drained;
    }
    if (decodedPackets == 0)
        return AvFailure(std::errc::illegal_byte_sequence, u"no audio to decode in", source.path,
                         0);
    // A null packet tells the decoder that the input is over, so that it gives out the frames it
    // still holds back. Without it the end of the song could be lost.
    avcodec_send_packet(source.decoder.get(), nullptr);
    return drain(source, frame.get(), sink);
}

} // namespace tl::convert
