// A converting profile's turn: which library files are converted on their way to the device,
// what each is charged, the names the converted copies take, and where a converted file comes
// from (the cache of converted files, or a conversion stored there).
#pragma once

#include "base/Result.h"
#include "convert/ConversionCache.h"
#include "convert/ConversionSettings.h"
#include "engine/RunTypes.h"
#include "settings/ProfileOptions.h"

#include <string>
#include <string_view>

namespace tl {

// What a text tag block adds to a converted file, as the estimate charges it: the index keeps
// the tags' texts but not their sizes in the file.
inline constexpr int64_t kEstimatedTagBytes = 1024;

// The converter's settings of a profile's options.
ConversionSettings ConversionSettingsOf(const ProfileOptions& options);

// `name` with its extension (from its last dot on) replaced by `extension`.
std::u16string ConvertedName(std::u16string_view name, std::u16string_view extension);

// Decides for each of LibFiles whether the profile converts it (run.Convert), from the songs'
// facts (NoteLibrarySongs) and the profile's extension table (ExtTable must hold the profile's
// extensions, not the source extensions): in lossless mode the files the index finds lossless,
// otherwise those whose extension is not among the profile's. A profile that does not convert
// leaves run.Convert off and empty.
void NoteConversions(RunContext& context, const ProfileOptions& options);

// Gives each selection entry the name its converted copy takes, after the draw.
void NameConversions(RunState& run);

// The converted file of the selection entry whose source is `source`: from the cache, or
// converted now and stored there. A source that cannot be decoded fails with
// SourceUndecodable.
Result<CacheEntry> ObtainConverted(RunContext& context, const std::u16string& source);

// Reads the device's records of its converted files (run.Convert.recorded keeps those still
// true) and adds each recorded file that the extension filter did not list to the device's
// files, so that it is deleted unless it stays. After CollectDeviceFiles and NoteConversions.
void NoteConvertedRecords(RunContext& context);

// The recorded converted copy on the device of selection entry `entry` (source `source`): one
// of its landing name whose source is this one with its size and modification time of now,
// converted with the profile's settings. Its index in run.Convert.recorded, or -1.
int32_t RecordedCopyOf(RunContext& context, size_t entry, const std::u16string& source);

// Writes the device's records after its refill: the converted files that are on it now.
void RecordConversions(RunContext& context, const std::u16string& deviceFolder,
                       const std::vector<int32_t>& landed, const DeviceOutcome& outcome);

// Lets go of the run's cache of converted files.
void CloseConversions(RunState& run);

} // namespace tl
