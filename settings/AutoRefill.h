// The profiles that are refilled by themselves when their device is connected: an option of
// each profile in the options file beside the settings, so that tumbleload.ini keeps its bytes.
#pragma once

#include "base/Result.h"
#include "settings/SetPar.h"

#include <set>
#include <string>

namespace tl {

class Services;

// The names of `state`'s profiles that have the option. A missing options file means none has;
// a damaged one is an Error that says so.
Result<std::set<std::u16string>> LoadAutoRefill(Services& services, const SetParState& state);

// Gives the option to exactly the profiles of `state` with these names, keeping every other
// option, and writes the options file atomically.
Status SaveAutoRefill(Services& services, const SetParState& state,
                      const std::set<std::u16string>& names);

} // namespace tl
