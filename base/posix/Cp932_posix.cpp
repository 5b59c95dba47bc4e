// Code page 932 through iconv's "CP932" (not "SHIFT_JIS", which maps 0x5C to the yen sign).
#include "base/Cp932Backend.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace tl {

namespace {

// Encodes and decodes by running a whole text through one iconv descriptor, which Converter opens
// for a single call and closes with it. UTF-16 passes through iconv as little-endian bytes, so the
// helpers after the class split and join the code units around the conversion. A descriptor that
// could not be opened and input that does not convert both end as an empty optional.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        // iconv_open reports failure as -1, not as null, and such a value must not be closed.
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `in`; false on any byte that does not convert.
    bool run(std::string_view in, std::string& out) {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            return false;
        out.clear();
        // iconv takes a non-const pointer but only reads the input through it.
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buffer[4096];
        while (true) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            const size_t rc = iconv(m_cd, srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
            // Appended before the result is looked at, because a call that stops on a full buffer
            // has already written valid output and moved src forward.
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (rc != static_cast<size_t>(-1)) {
                if (srcLeft == 0)
                    break;
                continue;
            }
            // E2BIG means a full buffer, so the loop goes on where src stopped; a bad or cut-off
            // sequence fails.
            if (errno != E2BIG)
                return false;
        }
        return true;
    }

private:
    iconv_t m_cd;
};

std::string utf16leBytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        // Low byte first on any machine, as UTF-16LE asks: U+3042 becomes 42 30.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::u16string fromUtf16le(const std::string& bytes) {
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                        (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return text;
}

} // namespace

std::optional<std::string> cp932::Encode(std::u16string_view text) {
    Converter conv("CP932", "UTF-16LE");
    std::string out;
    if (!conv.run(utf16leBytes(text), out))
        return std::nullopt;
    return out;
}

std::optional<std::u16string> cp932::Decode(std::string_view bytes) {
    Converter conv("UTF-16LE", "CP932");
    std::string out;
    if (!conv.run(bytes, out))
        return std::nullopt;
    return fromUtf16le(out);
}

} // namespace tl
