// Covers come from FFmpeg's attached-picture streams (ID3v2 APIC, FLAC and Ogg pictures, MP4
// covr) and go back as one (MP3, MP4) or as a picture comment (Ogg Opus, whose muxer takes no
// picture stream).
#include "convert/CoverArt.h"

extern "C" {
#include <libavutil/base64.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <vector>

namespace tl::convert {

// The first attached picture is taken provisionally, and one labelled "Cover (front)" replaces it
// and ends the search. With a back cover first and a front cover second, the front one wins; with
// no label at all, the first stays. That label is FFmpeg's name for picture type 3.
std::optional<CoverImage> FrontCover(const AVFormatContext& input) {
    const AVStream* chosen = nullptr;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream* stream = input.streams[i];
        if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) || stream->attached_pic.size <= 0)
            continue;
        const AVDictionaryEntry* comment = av_dict_get(stream->metadata, "comment", nullptr, 0);
        const bool front = comment && std::string_view(comment->value) == "Cover (front)";
        if (!chosen || front)
            chosen = stream;
        if (front)
            break;
    }
    if (!chosen)
        return std::nullopt;
    // The format is tested on the chosen picture only. Other formats than JPEG and PNG yield no
    // cover.
    const AVCodecID codec = chosen->codecpar->codec_id;
    if (codec != AV_CODEC_ID_MJPEG && codec != AV_CODEC_ID_PNG)
        return std::nullopt;
    CoverImage cover;
    // The bytes are copied, so the cover stays valid after the input is closed.
    cover.bytes.assign(reinterpret_cast<const char*>(chosen->attached_pic.data),
                       static_cast<size_t>(chosen->attached_pic.size));
    cover.codec = codec;
    cover.width = chosen->codecpar->width;
    cover.height = chosen->codecpar->height;
    return cover;
}

namespace {

// Decodes the picture to raw pixels for FitCover, returning null on any failure.
FramePtr decodeImage(const CoverImage& cover) {
    const AVCodec* codec = avcodec_find_decoder(cover.codec);
    if (!codec)
        return nullptr;
    CodecPtr decoder(avcodec_alloc_context3(codec));
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!decoder || !packet || !frame || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;
    if (av_new_packet(packet.get(), static_cast<int>(cover.bytes.size())) < 0)
        return nullptr;
    std::copy(cover.bytes.begin(), cover.bytes.end(), packet->data);
    if (avcodec_send_packet(decoder.get(), packet.get()) < 0)
        return nullptr;
    // The null packet marks the end of input, so a decoder that holds frames back delivers its
    // single image now.
    avcodec_send_packet(decoder.get(), nullptr);
    if (avcodec_receive_frame(decoder.get(), frame.get()) < 0)
        return nullptr;
    return frame;
}

} // namespace

// Returns the original bytes where no shrinking is needed, and otherwise a new JPEG, even from a
// PNG. An empty result means the picture could not be processed. A cover of unknown size (0) is
// decoded to find out its dimensions.
std::optional<CoverImage> FitCover(CoverImage cover, int pixels) {
    if (pixels <= 0 ||
        (cover.width <= pixels && cover.height <= pixels && cover.width > 0 && cover.height > 0))
        return cover;
    FramePtr image = decodeImage(cover);
    if (!image || image->width <= 0 || image->height <= 0)
        return std::nullopt;
    // The longer side decides: 1400x1000 fitted to 500 gives a scale of about 0.357 and a size of
    // 500x357. The lower limit of 1 matters for extreme shapes: 3000x2 would round to a height of
    // 0.
    const double scale = std::min(1.0, double(pixels) / std::max(image->width, image->height));
    const int width = std::max(1, int(image->width * scale + 0.5));
    const int height = std::max(1, int(image->height * scale + 0.5));
    // Reached when the stream gave no size, or a larger one than the image has. The picture
    // already fits, so its bytes stay and only the dimensions are corrected.
    if (scale >= 1.0) {
        cover.width = image->width;
        cover.height = image->height;
        return cover;
    }
    const AVCodec* jpeg = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!jpeg)
        return std::nullopt;
    CodecPtr encoder(avcodec_alloc_context3(jpeg));
    FramePtr scaled(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!encoder || !scaled || !packet)
        return std::nullopt;
    // Full-range 4:2:0, the form the JPEG encoder is opened with. The frame, the scaler's output
    // and the encoder must agree on it.
    scaled->format = AV_PIX_FMT_YUVJ420P;
    scaled->width = width;
    scaled->height = height;
    if (av_frame_get_buffer(scaled.get(), 0) < 0)
        return std::nullopt;
    ScalerPtr scaler(sws_getContext(image->width, image->height, AVPixelFormat(image->format),
                                    width, height, AV_PIX_FMT_YUVJ420P, SWS_BICUBIC, nullptr,
                                    nullptr, nullptr));
    if (!scaler || sws_scale(scaler.get(), image->data, image->linesize, 0, image->height,
                             scaled->data, scaled->linesize) <= 0)
        return std::nullopt;
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
    // A still image has no timing, but the encoder does not open without a time base.
    encoder->time_base = {1, 25};
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    // Fixed quality 3 on a scale where lower is better, in lambda units. It is set on the frame as
    // well, since in this mode the encoder reads the quality from there.
    encoder->global_quality = FF_QP2LAMBDA * 3;
    if (avcodec_open2(encoder.get(), jpeg, nullptr) < 0)
        return std::nullopt;
    scaled->quality = encoder->global_quality;
    if (avcodec_send_frame(encoder.get(), scaled.get()) < 0 ||
        avcodec_receive_packet(encoder.get(), packet.get()) < 0)
        return std::nullopt;
    CoverImage fitted;
    fitted.bytes.assign(reinterpret_cast<const char*>(packet->data),
                        static_cast<size_t>(packet->size));
    fitted.codec = AV_CODEC_ID_MJPEG;
    fitted.width = width;
    fitted.height = height;
    return fitted;
}

// Builds a FLAC picture block and encodes it as base64, the form Ogg comments use for covers. The
// field order is fixed by that format. An empty text reports failure.
std::string PictureComment(const CoverImage& cover) {
    const std::string mime = cover.codec == AV_CODEC_ID_PNG ? "image/png" : "image/jpeg";
    std::vector<uint8_t> block;
    // Numbers are stored with the highest byte first, so 3 becomes 0, 0, 0, 3.
    auto put32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            block.push_back(static_cast<uint8_t>(v >> shift));
    };
    put32(3); // front cover
    put32(static_cast<uint32_t>(mime.size()));
    block.insert(block.end(), mime.begin(), mime.end());
    put32(0); // no description
    put32(static_cast<uint32_t>(cover.width));
    put32(static_cast<uint32_t>(cover.height));
    put32(24); // colour depth
    put32(0);  // not indexed
    put32(static_cast<uint32_t>(cover.bytes.size()));
    block.insert(block.end(), cover.bytes.begin(), cover.bytes.end());
    // AV_BASE64_SIZE includes the terminating zero, which the resize below removes. A 3000-byte
    // JPEG makes a block of 3042 bytes (32 of numbers, 10 of MIME type), so 4057 characters are
    // reserved and 4056 remain.
    std::string text(AV_BASE64_SIZE(block.size()), '\0');
    if (!av_base64_encode(text.data(), static_cast<int>(text.size()), block.data(),
                          static_cast<int>(block.size())))
        return {};
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

} // namespace tl::convert
