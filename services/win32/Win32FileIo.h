// Whole files: reading one, replacing one atomically, and the temporary files that copies and
// saves are written to before they are moved into place.
#pragma once

#include "base/Result.h"

#include <cstddef>
#include <string>
#include <windows.h>

namespace tl::win32 {

// The whole content of the regular file at `path`, at most `limit` bytes (a longer file fails
// with ERROR_FILE_TOO_LARGE). A folder or a device is refused without being read.
Result<std::string> readWhole(const std::u16string& path, size_t limit);

// ReadWholeFile, ReadFileStart and WriteFileAtomic of FileServices.
Result<std::string> ReadWholeFile(const std::u16string& path);
Result<std::string> ReadFileStart(const std::u16string& path, size_t count);
Status WriteFileAtomic(const std::u16string& path, const std::string& bytes);
// WriteFileWith of FileServices (the byte limit checked by the caller): flushed before it is
// renamed into place, and without `replace` renamed only where no entry has the name.
Result<int64_t> WriteFileWith(const std::u16string& path, const std::string& bytes, bool replace);

// Removes a temporary file whatever attributes a copy gave it.
void discard(const std::u16string& native);

// A name for a temporary file in `folder` (a native folder with its backslash), which lives
// during one copy or save. Wine also hides it for its leading dot.
std::u16string temporaryName(const std::u16string& folder);

// Moves the finished temporary file over `target`. A read-only file there is replaced like
// any other, and gets its read-only bit back if the move fails, so that it stays exactly
// as it was. `existing` is the attributes of what is at `target` (INVALID_FILE_ATTRIBUTES for
// nothing); `programPath` names the target in errors.
Status moveOver(const std::u16string& temp, const std::u16string& target, DWORD existing,
                const std::u16string& programPath);

} // namespace tl::win32
