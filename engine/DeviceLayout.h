// Where on the device a selected library file lands: side by side in the device folder, or, for
// a profile that keeps folders, in a subfolder of it that the program makes.
#pragma once

#include "engine/RunState.h"
#include "settings/ProfileOptions.h"

#include <string>

namespace tl {

// The subfolder of the device folder that library file `file` (an index of run.LibFiles) lands
// in, relative to the device folder with backslashes between its parts; "" for the device
// folder itself. Without keepFolders always "". With it: for whole albums, the album's name
// ("Artist - Album" from run.AlbumTags, or for an untagged album its library folder's path);
// for songs, the file's folder relative to the library folder.
std::u16string DeviceSubfolder(const RunState& run, const ProfileOptions& options, size_t file);

} // namespace tl
