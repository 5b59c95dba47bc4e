// Packed little-endian readers and writers for the settings file.
#include "settings/SettingsCodec.h"

#include "base/Cp932.h"
#include "base/Helpers.h"
#include "base/Text.h"

#include <bit>
#include <cstdint>
#include <optional>

namespace tl {

namespace {

class Writer {
public:
    void u16(uint16_t v) {
        m_out.push_back(static_cast<char>(v & 0xFF));
        m_out.push_back(static_cast<char>(v >> 8));
    }
    void u32(uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            m_out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    Status text(const std::u16string& value, const std::u16string& field) {
        auto bytes = ToCp932(value);
        if (!bytes)
            return Error{bytes.error().code,
                         field + u": " + U16("コードページ932で保存できない文字が含まれています")};
        if (bytes.value().size() > 0xFFFF)
            return Error{std::make_error_code(std::errc::value_too_large),
                         field + u": " + U16("文字列が長すぎます")};
        u16(static_cast<uint16_t>(bytes.value().size()));
        m_out += bytes.value();
        return {};
    }
    std::string take() { return std::move(m_out); }

private:
    std::string m_out;
};

// Reads fields in order and reports a short read instead of reading past the end.
class Reader {
public:
    explicit Reader(std::string_view data) : m_data(data) {}

    std::optional<uint16_t> u16() {
        if (m_data.size() - m_pos < 2)
            return std::nullopt;
        const auto b = [&](size_t k) { return static_cast<uint8_t>(m_data[m_pos + k]); };
        const uint16_t v = static_cast<uint16_t>(b(0) | (b(1) << 8));
        m_pos += 2;
        return v;
    }
    std::optional<uint32_t> u32() {
        if (m_data.size() - m_pos < 4)
            return std::nullopt;
        uint32_t v = 0;
        for (int k = 3; k >= 0; --k)
            v = (v << 8) | static_cast<uint8_t>(m_data[m_pos + k]);
        m_pos += 4;
        return v;
    }
    bool i16(int16_t& out) {
        auto v = u16();
        if (v)
            out = static_cast<int16_t>(*v);
        return v.has_value();
    }
    bool i32(int32_t& out) {
        auto v = u32();
        if (v)
            out = static_cast<int32_t>(*v);
        return v.has_value();
    }
    bool f32(float& out) {
        auto v = u32();
        if (v)
            out = std::bit_cast<float>(*v);
        return v.has_value();
    }
    // A counted code page 932 text. The count frames the text, so bytes that do not decode
    // are stepped over whole and only this text is lost.
    enum class Text { Read, Undecodable, Short };
    Text text(std::u16string& out) {
        auto count = u16();
        if (!count || m_data.size() - m_pos < *count)
            return Text::Short;
        auto decoded = FromCp932(m_data.substr(m_pos, *count));
        m_pos += *count;
        if (!decoded)
            return Text::Undecodable;
        out = std::move(decoded.value());
        return Text::Read;
    }

private:
    std::string_view m_data;
    size_t m_pos = 0;
};

std::u16string profileField(int index, const char* field) {
    return U16(field) + U16("（デバイス ") + NumText(index) + U16("）");
}

} // namespace

Result<std::string> EncodeSettings(const SettingsHeader& header, const DeviceList& devices) {
    Writer w;
    if (auto s = w.text(header.LibraryPath, U16("ライブラリの場所")); !s)
        return s.error();
    w.f32(header.WinLeft);
    w.f32(header.WinTop);
    w.i16(header.DeviceCount);
    for (int i = 1; i <= header.DeviceCount; ++i) {
        const DeviceProfile& p = devices(i);
        Status s = w.text(p.Name, profileField(i, "設定の名前"));
        if (s) {
            w.i16(p.DriveKind);
            s = w.text(p.DestPath, profileField(i, "転送先"));
        }
        if (s)
            s = w.text(p.DestSubPath, profileField(i, "転送先"));
        if (s)
            s = w.text(p.Extensions, profileField(i, "転送を許可する拡張子"));
        if (!s)
            return s.error();
        w.i32(p.CapacityMB);
        w.i16(p.ReSearch);
    }
    return w.take();
}

DecodedSettings DecodeSettings(std::string_view bytes) {
    using Text = Reader::Text;
    DecodedSettings out;
    Reader r(bytes);
    SettingsHeader h;
    const Text library = r.text(h.LibraryPath);
    if (library == Text::Short || !(r.f32(h.WinLeft) && r.f32(h.WinTop) && r.i16(h.DeviceCount))) {
        out.damaged = true;
        out.libraryPathLost = true;
        return out;
    }
    out.headerComplete = true;
    if (library == Text::Undecodable) {
        h.LibraryPath.clear();
        out.libraryPathLost = true;
        out.damaged = true;
    }
    out.header = h;
    out.announced = h.DeviceCount;
    if (h.DeviceCount < 1)
        out.damaged = true;
    // Records are appended as they complete, so an absurd count sizes nothing. A record with a
    // text that does not decode is dropped alone; the records after it are still read.
    for (int i = 1; i <= h.DeviceCount; ++i) {
        DeviceProfile p;
        bool readable = true;
        bool complete = true;
        const auto text = [&](std::u16string& field) {
            if (!complete)
                return;
            const Text t = r.text(field);
            complete = t != Text::Short;
            readable = readable && t == Text::Read;
        };
        const auto integer16 = [&](int16_t& field) {
            if (complete)
                complete = r.i16(field);
        };
        text(p.Name);
        integer16(p.DriveKind);
        text(p.DestPath);
        text(p.DestSubPath);
        text(p.Extensions);
        if (complete)
            complete = r.i32(p.CapacityMB);
        integer16(p.ReSearch);
        if (!complete) {
            out.damaged = true;
            break;
        }
        if (!readable) {
            out.damaged = true;
            ++out.recordsUnreadable;
            continue;
        }
        out.devices.push_back(std::move(p));
    }
    return out;
}

bool IsFirstRunDefaults(std::string_view bytes) {
    const DecodedSettings decoded = DecodeSettings(bytes);
    if (decoded.damaged || decoded.devices.size() != 1)
        return false;
    // Made for the folders that the file itself names (the program's folder for both, or the
    // user's music folder and a removable drive): a program folder that was moved or copied
    // elsewhere still holds defaults that nobody confirmed.
    SetParState defaults;
    SetFirstRunDefaults(defaults, decoded.header.LibraryPath, decoded.devices(1).DestPath);
    const auto expected = EncodeSettings(defaults.Header, defaults.Devices);
    return expected && expected.value() == bytes;
}

} // namespace tl
