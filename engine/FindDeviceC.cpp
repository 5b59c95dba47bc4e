// Device location.
#include "engine/FindDeviceC.h"

#include "services/Services.h"

namespace tl {

std::u16string FindDevice(Services& services, const DeviceProfile& profile) {
    if (!profile.DestPath.empty()) {
        const char16_t letter = profile.DestPath[0];
        if (services.DriveExists(letter) && services.IsReady(letter) &&
            services.EntryExists(profile.DestPath, true))
            return profile.DestPath;
    }
    if (profile.ReSearch == 0)
        return u"";
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        if (!services.DriveExists(letter) || !services.IsReady(letter) ||
            services.DriveType(letter) != profile.DriveKind)
            continue;
        std::u16string candidate = std::u16string(1, letter) + u":\\" + profile.DestSubPath;
        if (services.EntryExists(candidate, true))
            return candidate;
    }
    return u"";
}

} // namespace tl
