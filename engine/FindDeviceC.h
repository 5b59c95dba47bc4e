// Locating a device's destination folder, on its stored drive or on another letter.
#pragma once

#include "settings/SetPar.h"

#include <string>
#include <string_view>
#include <vector>

namespace tl {

class Services;

// Where a profile's device folder is now.
struct DeviceLocation {
    std::u16string folder; // "" when the device is not there
    // The identity of the volume that holds it (Services::VolumeIdentity), "" when unknown.
    std::u16string volume;
    // Folders of the profile's name that the re-search found on a volume other than the one
    // remembered for the profile: another person's card, which is never taken for this one.
    std::vector<std::u16string> otherVolumes;
};

// The stored DestPath when its drive is ready and the folder exists, whatever volume that
// drive holds (the user chose it); otherwise, with re-search on, letter + ":\" + DestSubPath on
// the first ready drive from A to Z of the profile's kind that holds it and is the volume
// `rememberedVolume` names (any volume when it is empty); otherwise no folder.
DeviceLocation LocateDevice(Services& services, const DeviceProfile& profile,
                            std::u16string_view rememberedVolume);

// True when the device whose folder was found at `folder` is no longer there: its drive, its
// media or the folder itself has gone. Asked after an operation on the device failed.
bool DeviceGone(Services& services, const std::u16string& folder);

// LocateDevice's folder alone.
std::u16string FindDevice(Services& services, const DeviceProfile& profile,
                          std::u16string_view rememberedVolume = {});

} // namespace tl
