// The messages that the windows build from what the core reports, and the shared fixed ones.
#pragma once

#include "base/Result.h"
#include "engine/RefillPlan.h"
#include "engine/RunState.h"
#include "engine/StartRun.h"
#include "settings/Func.h"

#include <QString>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace tl {

inline QString Q(const std::u16string& text) {
    return QString::fromStdU16String(text);
}
inline std::u16string U(const QString& text) {
    return text.toStdU16String();
}

// A count as the `n` of a translation with plural forms (%n), which Qt takes as an int.
inline int Count(int64_t n) {
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// Asked before the first save over a settings file that start-up could not read or keep a
// copy of.
QString ReplaceUnreadFileText(const std::u16string& file);

// What the platform had to tell at start-up, such as remembered drive letters that could not
// be read and were begun anew.
QString PlatformNoticesText(const std::vector<std::u16string>& notices);

// A second start whose request to the running program could not be made.
QString AlreadyRunningText();

// A run refused because no lock on the settings file could be had; `reason` says why.
QString NoRunText(const std::u16string& reason);

// Asked after a failed save that may be the last one before the program ends.
QString SaveRetryText();

// A field holds a character that the settings file (code page 932) cannot store, nor, for a
// path, the options file beside it: the character is named with its code point.
QString UnstorableText(const QString& field, const std::u16string& character);

// A folder picked in the system's dialog lies on no drive that has a letter.
QString NoLetteredDriveText(const QString& folder);

// The settings file could not be written; the settings stay in memory.
QString SaveFailureText(const Error& error);

// What start-up recovered from a damaged or unreadable settings file, and where the damaged
// copy went.
QString DamagedSettingsText(const LoadReport& report);

// The file operations that failed during a run: their count and the first few, each path and
// reason once with the number of times it failed.
QString RunFailuresText(const std::vector<RunFailure>& failures);

// The library folder could not be listed, so the run touched no device.
QString LibraryUnreadableText(const RunFailure& failure);

// The present devices that a run left as they were, each with its reason.
QString SkippedDevicesText(const std::vector<DeviceSkip>& skipped);

// What a run would do now: per present device its folder, the files it would delete and copy
// and the free space; the devices it would leave alone and why; the devices not found.
QString PreviewText(const RunPlan& plan);

// A stop request ended the run: what it did before it stopped.
QString StoppedText(const RunReport& report);

// The options file beside the settings file could not be read, in part or at all; what could
// not be read gives the defaults, and `copy` (when not empty) keeps the file as it was.
QString DamagedOptionsText(const std::u16string& problem, const std::u16string& copy = {});

// The name of a drive kind, as the device lines show it.
QString DriveKindName(int16_t code);

// The capacity typed into the device settings dialog is more than the whole device holds.
QString CapacityAboveDeviceText(int32_t capacityMB, int64_t deviceBytes);

// The file explorer could not be started.
QString ExplorerFailureText(const Error& error);

// A missing destination folder could not be created.
QString MakeFolderFailureText(const Error& error);

} // namespace tl
