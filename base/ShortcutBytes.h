// What the parts of the shortcut reader share: the bounded little-endian reader of the file's
// bytes and the text helpers. Only base/Shortcut*.cpp include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tl::shortcut {

// A bounded piece of the file with little-endian readers: a read that does not lie wholly
// inside gives nothing.
class Bytes {
public:
    explicit Bytes(std::string_view data) : m_data(data) {}

    size_t size() const { return m_data.size(); }

    std::optional<uint8_t> u8(size_t at) const {
        if (!fits(at, 1))
            return std::nullopt;
        return byte(at);
    }
    std::optional<uint16_t> u16(size_t at) const {
        if (!fits(at, 2))
            return std::nullopt;
        return static_cast<uint16_t>(byte(at) | byte(at + 1) << 8);
    }
    std::optional<uint32_t> u32(size_t at) const {
        if (!fits(at, 4))
            return std::nullopt;
        return static_cast<uint32_t>(byte(at)) | static_cast<uint32_t>(byte(at + 1)) << 8 |
               static_cast<uint32_t>(byte(at + 2)) << 16 |
               static_cast<uint32_t>(byte(at + 3)) << 24;
    }
    bool equals(size_t at, const unsigned char (&expected)[16]) const {
        if (!fits(at, 16))
            return false;
        for (size_t i = 0; i < 16; ++i)
            if (byte(at + i) != expected[i])
                return false;
        return true;
    }
    std::optional<Bytes> slice(size_t at, size_t length) const {
        if (!fits(at, length))
            return std::nullopt;
        return Bytes(m_data.substr(at, length));
    }
    // Bytes from `at` up to a zero byte, which must lie inside.
    std::optional<std::string_view> narrowString(size_t at) const {
        if (at >= m_data.size())
            return std::nullopt;
        const size_t end = m_data.find('\0', at);
        if (end == std::string_view::npos)
            return std::nullopt;
        return m_data.substr(at, end - at);
    }
    // UTF-16LE units from `at` up to a zero unit, which must lie inside.
    std::optional<std::u16string> wideString(size_t at) const {
        std::u16string text;
        for (size_t i = at; fits(i, 2); i += 2) {
            const char16_t unit = *u16(i);
            if (unit == 0)
                return text;
            text.push_back(unit);
        }
        return std::nullopt;
    }
    // At most `count` UTF-16LE units from `at`, ending early at a zero unit.
    std::optional<std::u16string> wideChars(size_t at, size_t count) const {
        if (count > m_data.size() / 2 || !fits(at, count * 2))
            return std::nullopt;
        std::u16string text;
        for (size_t i = 0; i < count; ++i) {
            const char16_t unit = *u16(at + 2 * i);
            if (unit == 0)
                break;
            text.push_back(unit);
        }
        return text;
    }

private:
    bool fits(size_t at, size_t length) const {
        return at <= m_data.size() && length <= m_data.size() - at;
    }
    uint8_t byte(size_t at) const { return static_cast<uint8_t>(m_data[at]); }

    std::string_view m_data;
};

// Narrow strings are in the ANSI code page of the system that wrote the file; the users'
// shortcuts come from Japanese Windows, so that is code page 932.
std::optional<std::u16string> fromAnsi(std::string_view bytes);

// `base` and `suffix` joined by one backslash.
std::u16string joinPath(std::u16string base, std::u16string_view suffix);

} // namespace tl::shortcut
