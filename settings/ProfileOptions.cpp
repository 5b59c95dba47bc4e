// A profile's options: the remembered volume and the playlist name rule.
#include "settings/ProfileOptions.h"

namespace tl {

bool ProfileOptions::RememberVolume(const std::u16string& identity) {
    if (identity.empty() || identity == volume)
        return false;
    volume = identity;
    return true;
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
