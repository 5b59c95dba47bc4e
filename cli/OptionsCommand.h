// The command line's --fill, --keep-folders, --favour-rated, --min-rating, the conversion options
// and --list-options: the profiles' options that the options file keeps, changed and shown as the
// windows change them.
#pragma once

#include "cli/CommandLine.h"
#include "cli/Refill.h"
#include "settings/SetPar.h"

namespace tl {
class Services;
} // namespace tl

namespace tl::cli {

// With the settings file's lock held: gives the --profile profiles of `state` the options that
// `options` set, keeping every other option, writes the options file and shows their options.
// A name that matches no profile, or an options file that cannot be read whole, changes nothing.
int ChangeProfileOptions(const Options& options, const SetParState& state, Services& services,
                         const Streams& streams);

// Shows the options of the --profile profiles of `state`, or of every profile.
int ListProfileOptions(const Options& options, const SetParState& state, Services& services,
                       const Streams& streams);

} // namespace tl::cli
