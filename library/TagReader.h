// One audio file's tags and stream facts, read with TagLib.
#pragma once

#include "library/SongTags.h"

#include <cstdint>
#include <string>

namespace tl {

// Reads the file at `nativePath` (the system's own path, as DriveServices::NativePathText gives
// it: UTF-16 that is made UTF-8 on POSIX and handed to TagLib wide on Windows). A file TagLib
// cannot open or take apart gives tags with readable false; nothing throws. Safe to call on
// several threads at once for different files.
SongTags ReadSongTags(const std::u16string& nativePath);

// How many files ReadSongTags has been asked to read in this process, so that a caller can
// show that a run which needs no tags read none.
uint64_t TagReadCount();

} // namespace tl
