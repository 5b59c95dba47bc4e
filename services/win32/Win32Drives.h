// Drive letters: which exist and are ready, their kinds, free space and volume serials. Each is
// the operation of the same name of DriveServices.
#pragma once

#include "base/Result.h"

#include <cstdint>
#include <string>

namespace tl::win32 {

bool DriveExists(char16_t letter);
bool IsReady(char16_t letter);
int16_t DriveType(char16_t letter);
Result<int64_t> FreeSpace(char16_t letter);
Result<std::u16string> VolumeIdentity(char16_t letter);
// The volume label of a ready drive; empty when it has none or is not ready.
std::u16string VolumeLabel(char16_t letter);

} // namespace tl::win32
