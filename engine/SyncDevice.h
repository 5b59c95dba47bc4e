// Bringing a device folder into line with the selection in one step.
#pragma once

#include "engine/RunTypes.h"

#include <cstdint>
#include <string>

namespace tl {

// Deletes the matching device files that are not selected and copies the selection into
// `devicePath` within the capacity and the free space, showing the stage and a percentage.
void SyncDevice(RunContext& context, const std::u16string& devicePath, int32_t capacityMB);

} // namespace tl
