// Locating a device's destination folder, on its stored drive or on another letter.
#pragma once

#include "settings/SetPar.h"

#include <string>

namespace tl {

class Services;

// The stored DestPath when its drive is ready and the folder exists; otherwise, with re-search
// on, letter + ":\" + DestSubPath on the first ready drive from A to Z of the profile's kind
// that holds it; otherwise "".
std::u16string FindDevice(Services& services, const DeviceProfile& profile);

} // namespace tl
