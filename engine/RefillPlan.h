// What a refill decides before it touches a device, so that the same decision can be applied or
// shown: the command line and the windows both print a RunPlan.
#pragma once

#include "engine/RunTypes.h"
#include "engine/SelectionAlbums.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tl {

// One present device's refill as decided: the run state holds its lists (DevFiles and DevKeep,
// Selection and OnDevice); this holds what the decision added to them and its counts.
struct DevicePlan {
    std::u16string name;   // the profile's name
    std::u16string folder; // the device folder it was found at
    std::u16string volume; // the identity of the volume it is on, "" when unknown
    int32_t capacityMB = 0;
    int64_t capacityBytes = 0;
    // For each selection entry, the index of the device file that is its earlier copy and
    // stays, or -1. An earlier copy stays only when its entry lands.
    std::vector<int32_t> landed;
    int64_t keptBytes = 0;
    // The selection entries from this one on do not land: the device ends with what a refill
    // that deleted every earlier copy and copied it again would land, no more.
    int32_t landingEnd = 0;

    // The counts, which the run matches wherever the free space does not decide.
    int32_t deleteCount = 0;
    int64_t deleteBytes = 0;
    bool deleteBytesMeasured = false; // deleteBytes holds the files' lengths
    int32_t stayCount = 0;            // matching device files that stay
    int32_t selectedCount = 0;        // the whole selection, earlier copies included
    int32_t copyCount = 0;
    int64_t copyBytes = 0;
    // Of the copies, those converted on their way, and their estimated size (in copyBytes too).
    int32_t convertCount = 0;
    int64_t convertBytes = 0;
    // The device's free space as it is now, when it could be read.
    std::optional<int64_t> freeSpace;
    // What the copies may take: the capacity less the earlier copies, within today's free space
    // plus what the deletions release.
    int64_t budget = 0;
    // For a profile that fills with whole albums: the albums that land, in copy order.
    std::vector<SelectionAlbum> albums;
};

// A whole run as it would go, device by device, with nothing changed.
struct RunPlan {
    std::optional<RunFailure> libraryUnreadable;
    std::vector<DevicePlan> devices;
    std::vector<DeviceSkip> skipped;
    // Profiles whose device is not there now.
    std::vector<std::u16string> absent;
    std::vector<RunFailure> failures;
};

// Decides the refill of `devicePath` from the run state's selection and device files: which
// device files stay (the selected files already there, and the earlier copies of the selected
// files that land) and which are deleted. Reads the device, changes nothing.
DevicePlan DecideRefill(RunContext& context, const std::u16string& devicePath, int32_t capacityMB);

// The copies that `plan` makes within its budget and its landing entries, as the run makes them
// when every copy succeeds: their selection indices in copy order.
std::vector<int32_t> PlannedCopies(const RunState& run, const DevicePlan& plan, int64_t budget);

// Fills the plan's estimate: today's free space, the budget and the copies it allows.
void EstimateCopies(RunContext& context, DevicePlan& plan);

// Applies `plan`: deletes, then copies within the budget read after the deletions, file by
// file with the status texts and yields; a stop request read at a yield ends it there.
DeviceOutcome ApplyRefill(RunContext& context, const DevicePlan& plan);

// The run as it would go now, with nothing changed on any device. The clock seeds the
// selection as a run's does, so a run on the same clock and library selects the same files.
RunPlan PreviewRun(RunContext& context);

// The whole percentage of `done` out of `count`, as the display shows it.
int16_t Percentage(int64_t done, int64_t count);

} // namespace tl
