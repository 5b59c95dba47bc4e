// The converter's rows: conversion throughput on all cores, the Converter on a pool of one
// thread per core against `xargs -P <cores> ffmpeg` with the same codec settings.
#pragma once

#include <filesystem>

namespace tl::bench {

struct ConvertBenchOptions {
    long files = 200;           // tagged FLAC files of music-like noise
    int seconds = 10;           // the length of each
    int repeats = 1;            // best of
    std::filesystem::path work; // a folder of its own, removed afterwards
};

// Measures and prints the rows; 0, or 1 when the set-up could not be made.
int RunConvertRows(const ConvertBenchOptions& options);

} // namespace tl::bench
