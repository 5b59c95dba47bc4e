// One WAV per signal made by sox, each format encoded from it once per test program (sox,
// flac, lame, oggenc, opusenc; ffmpeg for ALAC, WavPack and AAC), kept in a folder of the program's
// own.
#include "ConvertAudio.h"

#include "EncodedAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/tpropertymap.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tl::test {

namespace fs = std::filesystem;

namespace {

// Makes the audio that the conversion tests read, and measures what comes out. MakeSource turns a
// signal into a wav file, encodes that and copies the result to where a test wants it; the
// intermediate files are kept by name and used again, while a folder of premade audio takes the
// place of the tools when there is one. DecodeFile runs a file through FFmpeg and gathers its
// format, length and level, and TagLib reads the tags and adds covers.
const char* signalName(Signal signal) {
    switch (signal) {
    case Signal::Noise:
        return "noise";
    case Signal::Surround:
        return "surround";
    case Signal::Quiet:
        return "quiet";
    case Signal::Long:
        return "long";
    }
    return "";
}

// OUT marks where the output path goes, as sox wants the format before it and the effects after
// it. The signals last 3 seconds, Long 30, so a decoded length tells them apart. Quiet has the
// format of Noise at a volume of 0.03 against 0.5, about 24 dB lower.
std::string soxArguments(Signal signal) {
    switch (signal) {
    case Signal::Noise:
        return "-r 44100 -c 2 -b 16 OUT synth 3 pinknoise vol 0.5";
    case Signal::Surround:
        return "-r 96000 -c 6 -b 24 OUT synth 3 pinknoise vol 0.5";
    case Signal::Quiet:
        return "-r 44100 -c 2 -b 16 OUT synth 3 pinknoise vol 0.03";
    case Signal::Long:
        return "-r 44100 -c 2 -b 16 OUT synth 30 pinknoise vol 0.5";
    }
    return "";
}

// The command that encodes the wav file in `format`.
const char* encoderCommand(SourceFormat format) {
    // {in} and {out} stand for the paths, since the tools disagree on their order: flac and oggenc
    // take the output first, lame and opusenc last.
    switch (format) {
    case SourceFormat::Wav:
        return "cp {in} {out}";
    case SourceFormat::Aiff:
        return "sox {in} {out}";
    case SourceFormat::WavPack:
        return "ffmpeg -v error -i {in} -c:a wavpack {out}";
    case SourceFormat::Aac:
        return "ffmpeg -v error -i {in} -c:a aac -b:a 256k {out}";
    case SourceFormat::Opus:
        return "opusenc --quiet --bitrate 160 {in} {out}";
    case SourceFormat::Flac:
        return "flac --silent -o {out} {in}";
    case SourceFormat::Alac:
        return "ffmpeg -v error -i {in} -c:a alac {out}";
    case SourceFormat::Mp3:
        return "lame --quiet -b 256 {in} {out}";
    case SourceFormat::Ogg:
        return "oggenc -Q -q 6 -o {out} {in}";
    }
    return "";
}

} // namespace

const char* NameOf(SourceFormat format) {
    switch (format) {
    case SourceFormat::Flac:
        return "FLAC";
    case SourceFormat::Wav:
        return "WAV";
    case SourceFormat::Aiff:
        return "AIFF";
    case SourceFormat::Aac:
        return "AAC";
    case SourceFormat::WavPack:
        return "WavPack";
    case SourceFormat::Opus:
        return "Opus";
    case SourceFormat::Alac:
        return "ALAC";
    case SourceFormat::Mp3:
        return "MP3";
    case SourceFormat::Ogg:
        return "Ogg Vorbis";
    }
    return "";
}

// The dot is included because the result is appended to a bare name. It matters to the tools as
// well: ffmpeg and sox choose the container from the extension of the output.
const char* ExtensionOf(SourceFormat format) {
    switch (format) {
    case SourceFormat::Flac:
        return ".flac";
    case SourceFormat::Wav:
        return ".wav";
    case SourceFormat::Aiff:
        return ".aiff";
    case SourceFormat::Aac:
        return ".m4a";
    case SourceFormat::WavPack:
        return ".wv";
    case SourceFormat::Opus:
        return ".opus";
    case SourceFormat::Alac:
        return ".m4a";
    case SourceFormat::Mp3:
        return ".mp3";
    case SourceFormat::Ogg:
        return ".ogg";
    }
    return "";
}

// Returns the path on success; if a tool or a premade file is missing, returns nothing and leaves
// the reason in why, which the tests show when they skip. Failures of the filesystem calls throw
// instead.
std::optional<fs::path> MakeSource(SourceFormat format, Signal signal, const fs::path& path,
                                   std::string& why) {
    // Held for the whole call, so two threads cannot encode the same file at once or copy one that
    // is half written.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // ALAC and AAC share their extension.
    const std::string base = std::string(signalName(signal)) +
                             (format == SourceFormat::Aac ? "-aac" : "") + ExtensionOf(format);
    fs::path encoded = EncodedFolder() / base;
    if (const auto premade = PremadeAudioFolder()) {
        encoded = *premade / base;
        // A gap in the premade folder ends the call, with no fallback to the encoders.
        if (!fs::exists(encoded)) {
            why = "no " + base + " in TUMBLELOAD_TEST_AUDIO";
            return std::nullopt;
        }
    }
#ifdef _WIN32
    else {
        why = NoPremadeAudioFolder;
        return std::nullopt;
    }
#endif
    // A premade file exists by now, so no tool is run for it.
    if (!fs::exists(encoded)) {
        // Named after the signal alone, so the formats of one signal are encoded from the same
        // samples.
        const fs::path wav = EncodedFolder() / (std::string(signalName(signal)) + ".wav");
        if (!fs::exists(wav)) {
            std::string args = soxArguments(signal);
            // The format string must contain OUT: without it find gives npos and replace throws.
            args.replace(args.find("OUT"), 3, Quoted(wav));
            if (!RunTool("sox", "sox -n " + args, wav, "make a wav file", why))
                return std::nullopt;
        }
        if (!Encode(encoderCommand(format), wav, encoded, why))
            return std::nullopt;
    }
    // Tests name folders such as Music that need not exist yet.
    fs::create_directories(path.parent_path());
    // MinGW's copy_file refuses to replace a file even when told to: it goes first.
    fs::remove(path);
    fs::copy_file(encoded, path);
    return path;
}

// Returns the bytes of a test picture of the given size, or nothing if it is neither there nor can
// be made.
std::optional<std::string> MakeJpeg(int width, int height) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // The size is part of the name, so pictures of different sizes do not replace each other.
    const std::string name =
        "cover-" + std::to_string(width) + "x" + std::to_string(height) + ".jpg";
    const auto premade = PremadeAudioFolder();
    const fs::path jpeg = (premade ? *premade : EncodedFolder()) / name;
    // ffmpeg runs only without a premade folder and only if the file is not there yet. A picture
    // absent from the premade folder is found out by the failed open below.
    if (!premade && !fs::exists(jpeg) &&
        (!HaveTool("ffmpeg") ||
         RunQuietly("ffmpeg -v error -f lavfi -i testsrc=s=" + std::to_string(width) + "x" +
                    std::to_string(height) + " -frames:v 1 " + Quoted(jpeg)) != 0))
        return std::nullopt;
    std::ifstream file(jpeg, std::ios::binary);
    if (!file)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// ok stays false on each early return, though fields filled before it keep their values. A file
// that was cut short may still decode with ok set, so a test for completeness has to compare the
// length too.
Decoded DecodeFile(const fs::path& path) {
    Decoded decoded;
    AVFormatContext* input = nullptr;
    // FFmpeg takes UTF-8 on every system.
    const std::u8string utf8 = path.u8string();
    // On failure FFmpeg frees the context itself, so returning before the closer exists leaks
    // nothing.
    if (avformat_open_input(&input, reinterpret_cast<const char*>(utf8.c_str()), nullptr, nullptr) <
        0)
        return decoded;
    // Frees everything on each way out. It refers to input instead of copying it, so the caller's
    // pointer is cleared too, and FFmpeg's free functions accept the null codec of an early
    // return.
    struct Closer {
        AVFormatContext*& input;
        AVCodecContext* codec = nullptr;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        ~Closer() {
            av_frame_free(&frame);
            av_packet_free(&packet);
            avcodec_free_context(&codec);
            avformat_close_input(&input);
        }
    } closer{input};
    if (avformat_find_stream_info(input, nullptr) < 0)
        return decoded;
    // This is the name of FFmpeg's demuxer, which can be a list: for an M4A it is
    // "mov,mp4,m4a,3gp,3g2,mj2".
    decoded.container = input->iformat->name;
    // FFmpeg presents an embedded cover as a video stream with this flag. With several covers the
    // last one's size stays.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            decoded.coverWidth = input->streams[i]->codecpar->width;
            decoded.coverHeight = input->streams[i]->codecpar->height;
        }
    const AVCodec* codec = nullptr;
    // Also picks the decoder; a negative index means no audio stream or no decoder for it.
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0)
        return decoded;
    closer.codec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(closer.codec, input->streams[index]->codecpar);
    // Gives the decoder the unit of the packets' timestamps, which the codec parameters do not
    // carry.
    closer.codec->pkt_timebase = input->streams[index]->time_base;
    if (avcodec_open2(closer.codec, codec, nullptr) < 0)
        return decoded;
    decoded.codec = avcodec_get_name(codec->id);
    decoded.sampleRate = closer.codec->sample_rate;
    decoded.channels = closer.codec->ch_layout.nb_channels;
    double squares = 0;
    int64_t values = 0;
    // Takes all frames that are ready, until the decoder wants more input, is at its end or fails.
    // Emptying it after each packet keeps the next send from being refused because output is
    // waiting.
    auto take = [&] {
        while (avcodec_receive_frame(closer.codec, closer.frame) == 0) {
            const AVFrame& f = *closer.frame;
            // nb_samples counts per channel, so 3 seconds at 44,100 Hz give 132,300 for stereo and
            // mono alike.
            decoded.samples += f.nb_samples;
            const int channels = f.ch_layout.nb_channels;
            // Planar formats keep each channel in its own buffer, packed ones interleave them in
            // one. A stereo frame of 1152 samples is thus two planes of 1152 values or one of
            // 2304.
            const bool planar = av_sample_fmt_is_planar(AVSampleFormat(f.format));
            const int planes = planar ? channels : 1;
            const int perPlane = planar ? f.nb_samples : f.nb_samples * channels;
            for (int p = 0; p < planes; ++p)
                for (int i = 0; i < perPlane; ++i) {
                    double v = 0;
                    // Asking for the packed equivalent lets one case serve both layouts of a
                    // sample type. Integers are scaled to the range of the floats: -32768 becomes
                    // -1.0.
                    switch (av_get_packed_sample_fmt(AVSampleFormat(f.format))) {
                    case AV_SAMPLE_FMT_FLT:
                        v = reinterpret_cast<const float*>(f.extended_data[p])[i];
                        break;
                    case AV_SAMPLE_FMT_S16:
                        v = reinterpret_cast<const int16_t*>(f.extended_data[p])[i] / 32768.0;
                        break;
                    case AV_SAMPLE_FMT_S32:
                        v = reinterpret_cast<const int32_t*>(f.extended_data[p])[i] / 2147483648.0;
                        break;
                    case AV_SAMPLE_FMT_DBL:
                        v = reinterpret_cast<const double*>(f.extended_data[p])[i];
                        break;
                    default:
                        break;
                    }
                    // Peak and sum run over the values of all channels together, so the level is
                    // one figure for the whole file.
                    decoded.peak = std::max(decoded.peak, std::abs(v));
                    squares += v * v;
                    ++values;
                }
            av_frame_unref(closer.frame);
        }
    };
    while (av_read_frame(input, closer.packet) >= 0) {
        // Packets of other streams, such as a cover, are released without being decoded.
        if (closer.packet->stream_index == index) {
            if (avcodec_send_packet(closer.codec, closer.packet) < 0) {
                av_packet_unref(closer.packet);
                return decoded;
            }
            take();
        }
        av_packet_unref(closer.packet);
    }
    // A null packet tells the decoder that the input has ended, so it hands out frames it still
    // holds back; without it the length could come out short.
    avcodec_send_packet(closer.codec, nullptr);
    take();
    decoded.ok = decoded.samples > 0;
    // Divides by the values of all channels, not by samples, and gives 0 when nothing was decoded.
    decoded.rms = values ? std::sqrt(squares / double(values)) : 0;
    return decoded;
}

// Tags by property name in UTF-8, with only the first value of a tag that has several. A file that
// TagLib cannot open gives an empty map, just like one without tags.
std::map<std::string, std::string> TagsOf(const fs::path& path) {
    std::map<std::string, std::string> tags;
    TagLib::FileRef ref(path.c_str());
    if (ref.isNull())
        return tags;
    for (const auto& [key, values] : ref.file()->properties())
        if (!values.isEmpty())
            tags[key.to8Bit(true)] = values.front().to8Bit(true);
    return tags;
}

// Changes the file in place and keeps pictures it already has; false means that it is no valid
// FLAC file or could not be saved.
bool AddFlacCover(const fs::path& path, const std::string& jpeg) {
    TagLib::FLAC::File file(path.c_str());
    if (!file.isValid())
        return false;
    // Allocated with new and not deleted here because addPicture hands it over to the file object.
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/jpeg");
    picture->setData(TagLib::ByteVector(jpeg.data(), static_cast<unsigned>(jpeg.size())));
    file.addPicture(picture);
    return file.save();
}

} // namespace tl::test
