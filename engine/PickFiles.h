// The random selection of library files that fits a device's capacity.
#pragma once

#include "engine/RunTypes.h"
#include "settings/ProfileOptions.h"

#include <cstdint>

namespace tl {

// Draws a random selection of LibFiles that fits `capacityMB` into Selection. A file whose name
// is, as the file system of DevicePath compares names, that of a file already selected is passed
// over (the device folder is flat: its copy would replace the other's).
void PickFiles(RunContext& context, int32_t capacityMB);

// The selection for a profile with `options`: with whole albums, favoured or minimum ratings or
// kept folders, the draw of DrawUnits; without any of them exactly the draw above, which reads
// nothing of the songs.
void PickFiles(RunContext& context, int32_t capacityMB, const ProfileOptions& options);

} // namespace tl
