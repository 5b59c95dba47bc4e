// The extension filter, the random selection and the synchronisation of a device folder.
#pragma once

#include "engine/RunTypes.h"

#include <string>
#include <string_view>

namespace tl {

// Appends the entries of an extension text such as ".mp3;.wma" to ExtTable from slot
// ExtLast + 1 on: at most ten, a single character after a last ";" dropped, blanks kept. An
// entry of more than 32,767 characters is stored empty.
void ParseExtensions(RunState& run, std::u16string_view text);

// True when the full path ends with one of the table's entries (case-sensitive). Empty
// entries match nothing, so that they never make every file a candidate.
bool MatchesExtension(const RunState& run, std::u16string_view path);
// The same test for the path folder + name, without joining them.
bool MatchesExtension(const RunState& run, std::u16string_view folder, std::u16string_view name);

// Draws a random selection of LibFiles that fits `capacityMB` into Selection. A file whose name
// is, as the file system of DevicePath compares names, that of a file already selected is passed
// over (the device folder is flat: its copy would replace the other's).
void PickFiles(RunContext& context, int32_t capacityMB);

// Deletes the matching device files that are not selected and copies the selection into
// `devicePath` within the capacity and the free space, showing the stage and a percentage.
void SyncDevice(RunContext& context, const std::u16string& devicePath, int32_t capacityMB);

// The whole percentage of `done` out of `count`, as the display shows it.
int16_t Percentage(int64_t done, int64_t count);

} // namespace tl
