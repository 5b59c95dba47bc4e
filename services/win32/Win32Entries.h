// One entry at a time: whether it is there, its length, its attributes and kind, hiding it,
// deleting it, and making a folder. Each is the operation of the same name of FileServices.
#pragma once

#include "base/Result.h"
#include "services/FileServices.h"

#include <cstdint>
#include <string>

namespace tl::win32 {

bool EntryExists(const std::u16string& path, bool foldersCount);
Result<int64_t> FileLength(const std::u16string& path);
Status DeleteFile(const std::u16string& path);
Status MakeFolder(const std::u16string& path);
Result<bool> RemoveEmptyFolder(const std::u16string& path);
Result<uint16_t> Attributes(const std::u16string& path);
Result<EntryKind> EntryKindOf(const std::u16string& path);
Status HideFile(const std::u16string& path);
Status SetAttributes(const std::u16string& path, uint16_t attributes);

} // namespace tl::win32
