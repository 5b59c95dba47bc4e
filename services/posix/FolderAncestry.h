// Where a folder really lies: its identity and those of its real parents up to "/".
#pragma once

#include "base/Result.h"
#include "services/FileServices.h"

#include <string>
#include <vector>

namespace tl::posix {

// FolderAncestry of FileServices for the folder at `native` (`path` names it in errors).
Result<std::vector<FolderId>> FolderAncestryAt(const std::string& native,
                                               const std::u16string& path);

} // namespace tl::posix
