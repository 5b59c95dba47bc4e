// The converting refill's rows: a refill whose conversions all come from the cache against a
// plain refill of the same bytes, and the time to the first landed file of a converting refill
// against its whole time (the copies start while later files are still being converted).
#pragma once

#include <filesystem>

namespace tl::bench {

struct ConvertRefillOptions {
    long files = 48;            // FLAC sources of 30 s each
    int repeats = 3;            // best of
    long turns = 0;             // then as many more of each side taking turns, for medians
    std::filesystem::path work; // a folder of its own, removed by the caller
};

// Measures and prints the rows; 0, or 1 when the set-up could not be made.
int RunConvertRefillRows(const ConvertRefillOptions& options);

} // namespace tl::bench
