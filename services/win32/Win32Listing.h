// Folder listings: the one walk over a folder's entries that both ListFolder and ReadFolder
// make, and the walk's listing with kinds and lengths.
#pragma once

#include "base/Result.h"
#include "services/FileServices.h"

#include <functional>
#include <string>
#include <windows.h>

namespace tl::win32 {

// Calls `visit` with the name and the find data of each entry of a folder that a listing shows,
// in the system's order: neither "." nor "..", nor entries with the hidden or system attribute.
// `pattern` is the folder's native search pattern (its native path, "\" and "*"), `folder` its
// program path with its backslash, and `named` the path that errors name. An empty drive root,
// which has no entry at all (not even "." and ".."), gives no entry and no failure.
Status ForEachEntry(
    const std::u16string& pattern, const std::u16string& folder, const std::u16string& named,
    const std::function<void(const std::u16string& name, const WIN32_FIND_DATAW& data)>& visit);

// ReadFolder of FileServices for the folder `path`: one walk gives each entry's kind and
// length, which the path-based default would ask for again, so the walk needs no second
// listing and the selection no stat.
Result<FolderContents> ReadFolder(const std::u16string& path);

// FileStamps of FileServices: one listing of each folder gives the lengths and times of its
// files; a link is followed (FileLength, ModificationTime).
std::vector<FileStamp> FileStamps(const std::vector<FolderFile>& files);

} // namespace tl::win32
