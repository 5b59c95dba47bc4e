// Whole refills by tumbleload-cli, run as a user runs it, against what a user would script
// instead: the shell pipeline, cp onto an exFAT card, rsync for a second refill.
#pragma once

#include <filesystem>
#include <string>

namespace tl::bench {

struct EndToEndOptions {
    double scale = 1.0;         // of the files and bytes of every set-up
    int repeats = 3;            // runs of each side; the rows give the medians
    std::filesystem::path work; // a folder of its own, removed afterwards
    std::filesystem::path cli;  // tumbleload-cli
    bool keep = false;          // leave the libraries, settings and drive tables in `work`
    std::string only;           // when not empty: only the rows whose title holds this text
};

// Measures and prints the rows. Gives 0, or 1 when a row failed (a side that did not end
// well, a set-up that could not be made); a row the machine cannot give is skipped with its
// reason. Whatever was made in `work` (unless `keep`), mounted or attached is removed, also on
// failure.
int RunEndToEnd(const EndToEndOptions& options);

} // namespace tl::bench
