// CopyFileWith of the POSIX backend: what the destination's file system refuses is refused up
// front, then the file is copied through a temporary file and renamed into place.
#pragma once

#include "base/Result.h"
#include "services/FileServices.h"
#include "services/posix/PosixDrives.h"
#include "services/posix/RefusedCalls.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace tl::posix {

// Copies the file `from` (program path `source`) into the folder `folder` (program path
// `destFolder`) under `rules`, as CopyFileWith of FileServices does; `from` names a file. The
// kernel calls that `refused` knows the two volumes refuse are not tried again. `sourceVolume`
// gets the volume the source lies on (0 when it could not be read). A copy of at least
// `headStartFrom` bytes starts going to the device at once (CallMemory).
Result<int64_t> CopyToFolder(const Target& from, const Target& folder, const std::u16string& source,
                             const std::u16string& destFolder, const CopyRules& rules,
                             RefusedCalls& refused, uint64_t headStartFrom, dev_t& sourceVolume);

} // namespace tl::posix
