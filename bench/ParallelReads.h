// What the machine gives readers that share nothing: the same tags read by one single-threaded
// process per core, all at once. On a virtual machine whose cores share physical ones, or one
// that others use too, that is less than the cores times one reader's rate; it is the most any
// program's threads can reach there.
#pragma once

#include <filesystem>
#include <vector>

namespace tl::bench {

// Runs `processes` children of `self`, each reading its share of the native paths in
// `pathsFile` (one a line) on one thread, all at once; the seconds until the last one ends.
double ParallelReadSeconds(const char* self, const std::filesystem::path& pathsFile, long files,
                           unsigned processes);

// Child mode: reads lines [from, to) of `pathsFile` on one thread; 0 when every read returned.
int ParallelReadChild(const std::filesystem::path& pathsFile, long from, long to);

} // namespace tl::bench
