// FFmpeg's failures worded once, with the path of the file they concern.
#include "convert/FFmpegParts.h"

#include "base/Text.h"

namespace tl::convert {

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

Error AvFailure(std::errc code, const std::u16string& what, const std::u16string& path,
                int avError) {
    std::u16string message = what + u" " + path;
    if (avError < 0)
        message += u": " + Utf8ToUtf16(AvErrorText(avError));
    return Error{std::make_error_code(code), std::move(message)};
}

Result<InputPtr> OpenInput(const std::u16string& nativePath, const std::u16string& path) {
    AVFormatContext* raw = nullptr;
    const std::string native = Utf16ToUtf8(nativePath);
    int rc = avformat_open_input(&raw, native.c_str(), nullptr, nullptr);
    if (rc < 0) {
        // A file that is not there or cannot be read is the system's failure; anything else is
        // bytes that are no audio file FFmpeg knows.
        const bool system = rc == AVERROR(ENOENT) || rc == AVERROR(EACCES) || rc == AVERROR(EIO);
        return AvFailure(system ? std::errc(-rc) : std::errc::illegal_byte_sequence, u"cannot open",
                         path, rc);
    }
    InputPtr input(raw);
    rc = avformat_find_stream_info(input.get(), nullptr);
    if (rc < 0)
        return AvFailure(std::errc::illegal_byte_sequence, u"cannot read the streams of", path, rc);
    return input;
}

} // namespace tl::convert
