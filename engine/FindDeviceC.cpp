// Device location.
#include "engine/FindDeviceC.h"

#include "services/Services.h"

namespace tl {

namespace {

// A failed query gives an empty identity, which can never equal a remembered volume that is not
// empty.
std::u16string volumeOf(Services& services, char16_t letter) {
    auto identity = services.VolumeIdentity(letter);
    return identity ? identity.value() : std::u16string();
}

} // namespace

DeviceLocation LocateDevice(Services& services, const DeviceProfile& profile,
                            std::u16string_view rememberedVolume) {
    DeviceLocation location;
    if (!profile.DestPath.empty()) {
        const char16_t letter = profile.DestPath[0];
        // The profile's own path wins over the search whatever volume it is on; the remembered
        // volume is not compared here. The drive is tested before the folder, so a drive that is
        // absent or not ready is not asked for its entries.
        if (services.DriveExists(letter) && services.IsReady(letter) &&
            services.EntryExists(profile.DestPath, true)) {
            location.folder = profile.DestPath;
            location.volume = volumeOf(services, letter);
            return location;
        }
    }
    if (profile.ReSearch == 0)
        return location;
    // The first fitting letter wins. If E: and F: both hold the folder and F: is the remembered
    // volume, E:'s path goes to otherVolumes, F: is returned and G: is not looked at.
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        if (!services.DriveExists(letter) || !services.IsReady(letter) ||
            services.DriveType(letter) != profile.DriveKind)
            continue;
        std::u16string candidate = std::u16string(1, letter) + u":\\" + profile.DestSubPath;
        if (!services.EntryExists(candidate, true))
            continue;
        std::u16string volume = volumeOf(services, letter);
        // A volume that cannot be told apart is not taken for the remembered one.
        if (!rememberedVolume.empty() && volume != rememberedVolume) {
            location.otherVolumes.push_back(std::move(candidate));
            continue;
        }
        location.folder = std::move(candidate);
        location.volume = std::move(volume);
        return location;
    }
    // Not found: the folder is empty, but otherVolumes may list candidates.
    return location;
}

std::u16string FindDevice(Services& services, const DeviceProfile& profile,
                          std::u16string_view rememberedVolume) {
    return LocateDevice(services, profile, rememberedVolume).folder;
}

bool DeviceGone(Services& services, const std::u16string& folder) {
    // No folder means no device was located, so none can have gone.
    if (folder.empty())
        return false;
    const char16_t letter = folder[0];
    return !services.DriveExists(letter) || !services.IsReady(letter) ||
           !services.EntryExists(folder, true);
}

} // namespace tl
