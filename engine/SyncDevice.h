// Bringing a device folder into line with the selection in one step.
#pragma once

#include "engine/RunTypes.h"

#include <cstdint>
#include <string>

namespace tl {

// Removes what a killed earlier run left half-copied in `devicePath` (and in the subfolders the
// program made there, for a profile that keeps folders), before the free space is
// read, so that it counts as free. A failure is reported unless the folder already has one.
void RemoveLeftovers(RunContext& context, const std::u16string& devicePath);

// Deletes the matching device files that are not selected and copies the selection into
// `devicePath` within the capacity and the free space, showing the stage and a percentage.
void SyncDevice(RunContext& context, const std::u16string& devicePath, int32_t capacityMB);

} // namespace tl
