// A converting profile's turn: which library files are converted on their way to the device,
// what each is charged, the names the converted copies take, and where a converted file comes
// from (the cache of converted files, or a conversion stored there).
#pragma once

#include "base/Result.h"
#include "convert/ConversionCache.h"
#include "convert/ConversionSettings.h"
#include "engine/RunTypes.h"
#include "settings/ProfileOptions.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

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

// The converted files of a refill's copies, made ahead on a pool of threads (one per core) while
// the copies go on in their order: the copy of an entry waits only for that entry's conversion.
// Each comes from the cache of converted files, or is converted and stored there when its copy
// asks for it. Destroying the pool stops the conversions under way and waits for them.
class ConversionsAhead {
public:
    // `entries`: the selection entries that are converted, in copy order.
    ConversionsAhead(RunContext& context, const std::vector<int32_t>& entries);
    ~ConversionsAhead();
    ConversionsAhead(const ConversionsAhead&) = delete;
    ConversionsAhead& operator=(const ConversionsAhead&) = delete;

    // The converted file of `entry`, one of `entries`, once its conversion is done. A source
    // that cannot be decoded fails with SourceUndecodable. Conversions run ahead of the last
    // entry asked for by at most a few per thread.
    Result<CacheEntry> Take(int32_t entry);
    // The entries whose converted files the cache held already, with those files.
    std::vector<std::pair<int32_t, CacheEntry>> Cached() const;

private:
    struct Job;
    void work();

    RunContext& m_context;
    std::vector<std::unique_ptr<Job>> m_jobs;
    std::unordered_map<int32_t, size_t> m_jobOf;
    std::optional<Error> m_unavailable;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_next = 0;   // the next job a worker takes
    size_t m_cursor = 0; // jobs before it were asked for
    size_t m_window = 0;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_workers;
};

// Reads the device's records of its converted files (run.Convert.recorded keeps those still
// true) and adds each recorded file that the extension filter did not list to the device's
// files, so that it is deleted unless it stays: whether or not the profile converts now, so a
// profile that no longer converts (or converts to another target) takes away what it made.
// After CollectDeviceFiles and NoteConversions.
void NoteConvertedRecords(RunContext& context);

// The recorded converted copy on the device of selection entry `entry` (source `source`): one
// of its landing name whose source is this one with its size and modification time of now,
// converted with the profile's settings. Its index in run.Convert.recorded, or -1.
int32_t RecordedCopyOf(RunContext& context, size_t entry, const std::u16string& source);

// Records the converted copy of `entry` that is about to land from the cache's `converted`, so
// that a copy that lands and is then cut off by a kill is still known as the program's.
void RecordBeforeCopy(RunContext& context, const std::u16string& deviceFolder, size_t entry,
                      const CacheEntry& converted);

// The same for many copies at once, with one write of the records.
void RecordBeforeCopies(RunContext& context, const std::u16string& deviceFolder,
                        const std::vector<std::pair<int32_t, CacheEntry>>& ready);

// Writes the device's records after its refill: the converted files that are on it now. A
// profile that does not convert writes them only where they were read whole, shortened.
void RecordConversions(RunContext& context, const std::u16string& deviceFolder,
                       const std::vector<int32_t>& landed, const DeviceOutcome& outcome);

// Lets go of the run's cache of converted files.
void CloseConversions(RunState& run);

} // namespace tl
