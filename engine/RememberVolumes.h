// Keeping, per profile, the volume its device was refilled on.
#pragma once

#include "engine/RunTypes.h"
#include "settings/SetPar.h"

namespace tl {

// Remembers in the options of `now`'s profiles the volume that each device of `report` was
// refilled on, so that a later search on other letters takes that volume only. A device belongs
// to the profile at its place in `now` when that profile still has the name and destination it
// had in the run (the list may have been edited meanwhile), else to every profile of that name
// and destination (a run of some of the profiles only). True when an option changed.
bool RememberVolumes(const RunReport& report, SetParState& now);

} // namespace tl
