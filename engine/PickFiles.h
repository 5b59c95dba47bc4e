// The random selection of library files that fits a device's capacity.
#pragma once

#include "engine/RunTypes.h"

#include <cstdint>

namespace tl {

// Draws a random selection of LibFiles that fits `capacityMB` into Selection. A file whose name
// is, as the file system of DevicePath compares names, that of a file already selected is passed
// over (the device folder is flat: its copy would replace the other's).
void PickFiles(RunContext& context, int32_t capacityMB);

} // namespace tl
