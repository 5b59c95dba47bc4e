// Whether a device folder and the library folder overlap, by where they really lie: a device
// folder reached through a link, a junction or a bind mount is the folder it leads to.
#pragma once

#include "engine/RunTypes.h"

#include <optional>
#include <string>

namespace tl {

// Reads where the library folder lies, once per run after the walk.
void NoteLibraryPlace(RunContext& context);

// Why nothing may be deleted in `devicePath`: it is, or lies inside, the library folder or a
// folder that the walk entered (InsideLibrary); it holds the library folder (ContainsLibrary);
// or where one of them lies could not be read (PlaceUnknown). Nothing when they are apart.
// The skip's name and folder are left to the caller.
std::optional<DeviceSkip> LibraryOverlap(RunContext& context, const std::u16string& devicePath);

} // namespace tl
