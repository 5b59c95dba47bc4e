// What a converting profile's turn knows of its conversions: which library files are converted
// on their way to the device, what the draw charges each, and the names their copies take.
#pragma once

#include "convert/ConversionSettings.h"
#include "engine/DeviceRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tl {

class ConversionCache;

struct ConversionPlan {
    bool on = false;
    ConversionSettings settings;
    // Per LibFiles entry: the bare name its converted copy takes on the device, or "" for a
    // file that is copied as it is.
    std::vector<std::u16string> libNames;
    // Per LibFiles entry: what the draw charges a converted file (its estimated size), or -1
    // where it is charged its length (a copied file, or one whose duration is not known).
    std::vector<int64_t> charge;
    // Per selection entry: the converted copy's bare name, or "" for a plain copy.
    std::vector<std::u16string> names;
    // The device's records of the converted files it holds, as far as they are still true: the
    // file is there with its recorded size and modification time.
    std::vector<ConvertedFile> recorded;
    RecordsFile recordsFile = RecordsFile::Absent;
    // The records as the device holds them: as read, then as last written in this turn (each
    // converted copy is recorded before it lands), and whether a failure to write them was
    // reported.
    std::vector<ConvertedFile> written;
    bool writeReported = false;
    // The run's cache of converted files, opened by the first turn that converts.
    std::shared_ptr<ConversionCache> cache;
    // Conversions made (not taken from the cache) in this run.
    int64_t made = 0;

    bool Converts(size_t entry) const { return entry < names.size() && !names[entry].empty(); }
};

} // namespace tl
