// The device side of a profile that keeps folders: its copies land in subfolders of the device
// folder that the program makes and records (FolderRecords.h), and only what it recorded is ever
// listed, kept, replaced or deleted there. A folder or file the user made is never touched.
//
// When the records are written. Before the first copy into a subfolder, the records are written
// with every folder about to be made and every file about to be copied, each with the length and
// modification time its copy will have (a copy keeps its source's time). After the copies and
// their flush, and after the emptied folders are removed, they are written again with only what
// is there. So a kill, a pulled card or a failure in between can leave records of files that
// never landed, which the next run passes over (they are not there, or not as recorded), but
// never a copy or a folder of the program's that is not recorded, which would be the user's
// from then on. A recorded file that is there with another length or time is the user's.
#pragma once

#include "engine/RunTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

struct DevicePlan;

// Reads the device folder's records into run.Kept (which must be on) and appends to DevFiles the
// recorded files that are still there as recorded and that the filter takes. Nothing below the
// device folder is listed when the records are not the program's own, whole.
void CollectKeptFiles(RunContext& context);

// Notes for each selection entry the subfolder it asks to land in.
void NoteWantedFolders(RunContext& context, const ProfileOptions& options);

// Decides, reading the device, where each selection entry lands: its wanted folder, made by the
// program or to be made, or beside a folder of that name that is not the program's, under the
// first free name "Name (2)", "Name (3)" ... (one that is the program's, or nothing yet).
void ResolveLandings(RunContext& context, const std::u16string& devicePath);

// The bare name the copy of selection entry `i` takes: its own, or its converted copy's.
std::u16string_view DeviceNameOf(const RunState& run, size_t i);
// Where selection entry `i` lands, relative to the device folder: its landing folder, "\" and
// its name, or its name alone. (A view of the run state's text.)
std::u16string_view LandingPathOf(const RunState& run, size_t i);
// The landing folder alone, "" for the device folder itself.
const std::u16string& LandingFolderOf(const RunState& run, size_t i);

// Before the copies `copies` (selection indices): records the folders they need made and the
// files they will be. False when that could not be written: then no copy goes into a subfolder
// (its failure is in run.Failures).
bool RecordIntent(RunContext& context, const DevicePlan& plan, const std::vector<int32_t>& copies);

// Makes the landing folder of entry `i` (and the folders above it that the program is to make)
// when it is not there yet.
Status MakeLandingFolder(RunContext& context, const DevicePlan& plan, size_t i);

// After the copies and their flush: removes the program's folders that are empty now (the
// deepest first; a folder holding anything stays, still recorded), then writes the records of
// what is there.
void FinishKeptFolders(RunContext& context, const DevicePlan& plan, const DeviceOutcome& outcome);

} // namespace tl
