// The library folder walk and the scans of the library and the device folder.
#pragma once

#include "engine/RunTypes.h"

#include <string>

namespace tl {

// Makes the library folder the only entry of Folders, as a walk starts.
void BeginFolders(RunContext& context, const std::u16string& libraryPath);

// Appends every folder below `folder` to Folders: the subfolders of one folder together in
// listing order, the groups in depth-first order of their parents. A folder already entered
// (through a link back into the tree) is not entered again.
void CollectFolders(RunContext& context, std::u16string folder);

// Rebuilds LibFiles and Picked from the plain files of every folder that pass the filter.
void CollectLibraryFiles(RunContext& context);

// Rebuilds DevFiles and DevKeep from the plain files of DevicePath (no subfolders) that pass
// the filter.
void CollectDeviceFiles(RunContext& context);

} // namespace tl
