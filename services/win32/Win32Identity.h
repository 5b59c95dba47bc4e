// Where entries lie on their volumes: the identities of files and folders, the real parents of a
// folder, and modification times, all read through a handle to the entry.
#pragma once

#include "base/Result.h"
#include "services/FileServices.h"

#include <string>
#include <vector>
#include <windows.h>

namespace tl::win32 {

// What identifies the entry at `path` on its volume, with its times. Backup semantics open a
// folder too, and without FILE_FLAG_OPEN_REPARSE_POINT a link gives what it leads to, so a
// link back up the tree shows the identity of the folder it leads to.
Result<BY_HANDLE_FILE_INFORMATION> identityOf(const std::u16string& path);

inline uint64_t fileIndexOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// The operations of the same names of FileServices.
Result<FolderId> FolderIdentity(const std::u16string& path);
Result<FileId> FileIdentity(const std::u16string& path);
Result<std::vector<FolderId>> FolderAncestry(const std::u16string& path);
Result<int64_t> ModificationTime(const std::u16string& path);

} // namespace tl::win32
