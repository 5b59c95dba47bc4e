// A profile's options: the remembered volume, the fill modes' words and the playlist name rule.
#include "settings/ProfileOptions.h"

namespace tl {

bool ProfileOptions::RememberVolume(const std::u16string& identity) {
    if (identity.empty() || identity == volume)
        return false;
    volume = identity;
    return true;
}

std::string_view FillText(FillMode mode) {
    return mode == FillMode::Albums ? "albums" : "songs";
}

bool ReadFillText(std::string_view text, FillMode& mode) {
    for (FillMode m : {FillMode::Songs, FillMode::Albums})
        if (text == FillText(m)) {
            mode = m;
            return true;
        }
    return false;
}

bool IsPlaylistName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (char16_t c : name)
        if (c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' ||
            c == u'"' || c == u'<' || c == u'>' || c == u'|')
            return false;
    return true;
}

} // namespace tl
