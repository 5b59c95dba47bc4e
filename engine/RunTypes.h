// The values that a run's stages share and that it reports to the front ends: what the stages
// read and write (RunContext) and what a run did to each device (RunReport).
#pragma once

#include "engine/RunDisplay.h"
#include "engine/RunObserver.h"
#include "engine/RunState.h"
#include "engine/SelectionAlbums.h"
#include "settings/SetPar.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tl {

class Clock;
class Services;

// Everything the stages of a run read and write.
struct RunContext {
    const SetParState& settings; // each profile brings its own options
    Services& services;
    RunDisplay& display;
    Clock& clock;
    RunState& run;
    // Optional: file counts and bytes for a front end that shows more than the labels.
    RunObserver* observer = nullptr;

    RunObserver& Observer() const { return observer ? *observer : SilentRunObserver(); }
};

// Why a present device was left untouched; the windows word each reason.
enum class SkipReason {
    NoMatchingLibraryFile, // nothing to refill it with, so nothing is deleted either
    NegativeCapacity,      // a capacity below 0, only possible from an old settings file
    // The device folder is the library folder, or lies in it or in a folder that the walk
    // entered: its files are the library's own, perhaps their only copy.
    InsideLibrary,
    ContainsLibrary, // the device folder holds the library folder
    // Where the device folder or the library folder really lies could not be read, so it
    // cannot be ruled out that one holds the other.
    PlaceUnknown,
    // A folder of the profile's name on a volume other than the profile's remembered one.
    OtherVolume,
};

// A present device that the run left untouched, and why.
struct DeviceSkip {
    std::u16string name;   // the profile's name
    std::u16string folder; // the device folder it was found at
    SkipReason reason = SkipReason::NoMatchingLibraryFile;
    // The library folder for InsideLibrary and ContainsLibrary, the failure for PlaceUnknown.
    std::u16string detail;
};

// What applying a plan did to its device.
struct DeviceOutcome {
    std::u16string name;
    std::u16string folder;
    // The profile's place in the run's list (from 0), its stored destination, and the identity
    // of the volume its device was found on ("" when unknown).
    int32_t profile = -1;
    std::u16string destPath;
    std::u16string volume;
    int32_t deleted = 0;
    int32_t copied = 0;
    int64_t copiedBytes = 0;
    // The copies that landed, in copy order (their device paths).
    std::vector<std::u16string> copies;
    // The selection entries copied, in copy order.
    std::vector<int32_t> copiedEntries;
    // For a profile that fills with whole albums: the albums on the device after the run, each
    // with the tracks and bytes of the album as drawn.
    std::vector<SelectionAlbum> albums;
    bool stopped = false; // a stop request ended it between two files
    // The device went during its turn (its drive, its media or its folder): the rest of its
    // deletions and copies were not tried, and copiesPlanned says how many copies were to come.
    bool removed = false;
    int64_t copiesPlanned = 0;
    // Its copies are on the device itself, not only in the system's write cache: false when
    // the flush failed or the device went.
    bool flushed = false;
};

struct RunReport {
    int16_t devicesDone = 0;
    std::vector<RunFailure> failures;
    // Set when the library folder itself could not be listed; then no device was touched.
    std::optional<RunFailure> libraryUnreadable;
    // Present devices that were neither emptied nor refilled (nothing in the library matches
    // their extensions, a negative capacity from an old settings file, ...).
    std::vector<DeviceSkip> skipped;
    // What the run did to each device it refilled, in order.
    std::vector<DeviceOutcome> devices;
    // A stop request ended the run; the devices after the last one listed were not touched.
    bool stopped = false;
};

} // namespace tl
