// The work of tumbleload-cli: finding and loading the settings under the program's lock, a
// refill, and the option of refilling when connected.
#pragma once

#include "cli/CommandLine.h"
#include "cli/Progress.h"
#include "engine/StartRun.h"
#include "settings/Options.h"
#include "settings/SetPar.h"
#include "settings/SettingsPlace.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tl {
class InstanceLock;
class Services;
} // namespace tl

namespace tl::cli {

// Where the output goes.
struct Streams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool terminal = false; // `out` is a terminal
    // The terminal's width in columns, read again at each redraw (it may be resized); none: no
    // limit.
    std::function<int()> columns;
};

// The settings file that `options` name (--settings), or else the one that the windows use, found
// by the same rule (FindSettingsPlace), with its lock and wake file, in the program's form; no
// result has been reported on `err`.
std::optional<SettingsPlace> SettingsPlaceFor(const Options& options, Services& services,
                                              std::FILE* err);

// Takes the settings file's lock, waiting up to `waitSeconds` while another program holds it.
// Not acquired when it stays held (said on `err`). When no lock can be had at all, it is
// acquired without a lock, and `noLock` says why: what only reads may go on, a refill or a
// change may not.
struct HeldLock {
    bool acquired = false;
    std::unique_ptr<InstanceLock> lock;
    std::u16string noLock;
};
HeldLock TakeLock(Services& services, const SettingsPlace& place, double waitSeconds,
                  std::FILE* err);

// Says on `err` that nothing that changes files is done without the lock, and why.
void SayNoLock(const HeldLock& held, std::FILE* err);

// With the lock held: removes the program's own temporary files that a killed save or a killed
// call left beside the settings file.
void RemoveStaleTemporaries(Services& services, const std::u16string& iniPath);

// Loads the settings at `iniPath` into `state` without any dialog: a missing, unreadable or
// damaged file is an error, said on `err`, and so are the untouched defaults of a first start.
enum class SettingsLoad { Loaded, Missing, Unreadable, Damaged, FirstRunDefaults };
SettingsLoad LoadForCommandLine(SetParState& state, Services& services,
                                const std::u16string& iniPath, std::FILE* err);

// Reads the options of all of `state`'s profiles into them and gives the program's; a damaged
// options file is said on `err` and its records that cannot be read give the defaults.
ProgramOptions LoadRunOptions(SetParState& state, Services& services, std::FILE* err);

// Only the profiles named in `names` (all when it is empty), each with its options; false (said
// on `err`) when a name matches no profile.
bool KeepProfiles(SetParState& state, const std::vector<std::string>& names, std::FILE* err);

// What one refill did, and the exit code it ends with.
struct RefillResult {
    int exitCode = ExitDone;
    RunReport report;
};

// Prints what a run of `state`'s profiles (with their options) would do and changes nothing: 0
// when some device would be refilled, 3 when none would (no device present, the library
// missing).
int PreviewOnce(const SetParState& state, Services& services, const Streams& streams);

// One refill of the profiles in `state`, with their options, with progress and summary.
RefillResult RefillOnce(const SetParState& state, Services& services, const Streams& streams);

// --run, --auto-on/--auto-off/--list-auto: the whole command; gives the exit code.
int RunCommand(const Options& options, Services& services, const Streams& streams);

} // namespace tl::cli
