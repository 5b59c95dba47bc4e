// The library index's rows: the first index of a tagged library against TagLib's own rate on
// one thread times the cores and against as many one-thread readers in processes of their own,
// a refresh of an unchanged library against the plain walk, and
// the memory per indexed file.
#pragma once

#include <filesystem>

namespace tl::bench {

struct IndexBenchOptions {
    long files = 100000;        // tagged MP3 files, 100 to a folder
    int repeats = 3;            // best of
    std::filesystem::path work; // a folder of its own, removed afterwards unless `reuse`
    bool reuse = false;         // `work` is kept, and its library is made only once
    const char* self = nullptr; // this program, for the memory child
};

// Measures and prints the rows; 0, or 1 when the set-up could not be made.
int RunIndexRows(const IndexBenchOptions& options);

// Child mode: one refresh of the unchanged index below `work`, then the memory it took per file.
int IndexMemoryChild(const std::filesystem::path& work, long files);

} // namespace tl::bench
