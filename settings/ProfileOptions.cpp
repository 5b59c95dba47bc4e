// A profile's options: the remembered volume, the fill modes' words and the playlist name rule.
#include "settings/ProfileOptions.h"

namespace tl {

bool ProfileOptions::RememberVolume(const std::u16string& identity) {
    // An empty identity means the volume is unknown, so the one already remembered stays rather
    // than being cleared.
    if (identity.empty() || identity == volume)
        return false;
    volume = identity;
    return true;
}

std::string_view FillText(FillMode mode) {
    return mode == FillMode::Albums ? "albums" : "songs";
}

bool ReadFillText(std::string_view text, FillMode& mode) {
    // Comparing against FillText keeps one spelling for reading and writing. A new mode must join
    // this list too, or its word is written but not read back. The match is exact ("Albums"
    // fails), and a failure leaves `mode` as it was.
    for (FillMode m : {FillMode::Songs, FillMode::Albums})
        if (text == FillText(m)) {
            mode = m;
            return true;
        }
    return false;
}

std::string_view ConvertModeText(ConvertMode mode) {
    switch (mode) {
    case ConvertMode::Lossless:
        return "lossless";
    case ConvertMode::Unplayable:
        return "unplayable";
    case ConvertMode::Off:
        break;
    }
    // Reached for Off and for a value outside the enum, which thus reads as no conversion.
    return "off";
}

bool ReadConvertModeText(std::string_view text, ConvertMode& mode) {
    for (ConvertMode m : {ConvertMode::Off, ConvertMode::Lossless, ConvertMode::Unplayable})
        if (text == ConvertModeText(m)) {
            mode = m;
            return true;
        }
    return false;
}

std::string_view ConvertTargetText(ConvertTarget target) {
    switch (target) {
    case ConvertTarget::Aac:
        return "aac";
    case ConvertTarget::Opus:
        return "opus";
    case ConvertTarget::Mp3:
        break;
    }
    return "mp3";
}

bool ReadConvertTargetText(std::string_view text, ConvertTarget& target) {
    // Must list each target that ConvertTargetText names; `target` changes only on a match.
    for (ConvertTarget t : {ConvertTarget::Mp3, ConvertTarget::Aac, ConvertTarget::Opus})
        if (text == ConvertTargetText(t)) {
            target = t;
            return true;
        }
    return false;
}

int16_t DefaultKbps(ConvertTarget target) {
    return target == ConvertTarget::Opus ? 128 : 192;
}

// Takes an int, wider than the int16_t field, so that a value can be tested before it is narrowed:
// 65664 fails here but would narrow to 128.
bool IsConvertKbps(int value) {
    return value == 0 || (value >= kMinConvertKbps && value <= kMaxConvertKbps);
}

bool IsConvertVbr(int value) {
    // Here 0 is a real quality, so -1 stands for none.
    return value >= -1 && value <= kMaxConvertVbr;
}

bool IsConvertMaxRate(int value) {
    return value == 0 || value == 44100 || value == 48000;
}

bool IsCoverPixels(int value) {
    return value == 0 || (value >= kMinCoverPixels && value <= kMaxCoverPixels);
}

bool IsPlaylistName(std::u16string_view name) {
    // Both dot names mean folders, the current one and its parent.
    if (name.empty() || name == u"." || name == u"..")
        return false;
    // Separators and the colon would let the name lead out of the device folder; Windows file
    // names take none of the others.
    for (char16_t c : name)
        if (c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' ||
            c == u'"' || c == u'<' || c == u'>' || c == u'|')
            return false;
    return true;
}

} // namespace tl
