// Measuring many files at once, on several threads.
#pragma once

#include "services/Services.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tl::posix {

// Files of one native folder: files[first] .. files[first + count - 1] of a batch.
struct MeasureGroup {
    std::string folder;
    size_t first = 0;
    size_t count = 0;
};

// The length of each file of `files` that a group names, looked up by its bare name in the
// group's folder: -1 for a file that is missing, is no plain file, has a name that is no bare
// name, or could not be measured, and for every file that no group names. A large batch is
// shared out among threads; those that cannot be started leave their share to the others.
std::vector<int64_t> MeasureFiles(const std::vector<MeasureGroup>& groups,
                                  const std::vector<FolderFile>& files);

// The same, with each file's modification time beside its length (a length of -1 as above).
std::vector<FileStamp> StampFiles(const std::vector<MeasureGroup>& groups,
                                  const std::vector<FolderFile>& files);

} // namespace tl::posix
