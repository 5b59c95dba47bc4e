// A converting profile's turn: decisions, names, and the converted files.
#include "engine/Conversions.h"

#include "engine/DeviceFolders.h"
#include "engine/DrawParts.h"
#include "engine/ExtensionFilter.h"

#if TUMBLELOAD_CONVERTER
#include "convert/Converter.h"
#include "convert/EstimatedSize.h"
#endif

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace tl {

namespace {
// FAT keeps modification times in steps of two seconds.
constexpr int64_t sameTimeWithin = 2'000'000'000;

// The settings' key, in a build that converts (no other has a converting turn).
std::string keyOf(const ConversionPlan& plan) {
#if TUMBLELOAD_CONVERTER
    return plan.settings.Key();
#else
    (void)plan;
    return {};
#endif
}

// The cache's entries, and an entry stored; a build that does not convert has none.
std::vector<std::optional<CacheEntry>> lookUp(ConversionCache& cache,
                                              const std::vector<SourceIdentity>& sources,
                                              const ConversionSettings& settings) {
#if TUMBLELOAD_CONVERTER
    return cache.LookupAll(sources, settings);
#else
    (void)cache, (void)settings;
    // One empty slot per source, so that a caller can still index the answer by the source's
    // position.
    return std::vector<std::optional<CacheEntry>>(sources.size());
#endif
}
Result<CacheEntry> store(ConversionCache& cache, const SourceIdentity& source,
                         const ConversionSettings& settings, const std::string& bytes) {
#if TUMBLELOAD_CONVERTER
    return cache.Store(source, settings, bytes);
#else
    (void)cache, (void)source, (void)settings, (void)bytes;
    return Error{std::make_error_code(std::errc::not_supported),
                 u"this build of the program converts no files"};
#endif
}

// The lengths and times of the files at `paths`, in order, measured together with each
// folder's files side by side; a length of -1 where one was not measured so.
std::vector<FileStamp> stampsOf(Services& services, const std::vector<std::u16string>& paths) {
    // "D:\Music\a.flac" splits into "D:\Music" and "a.flac". Without a backslash the whole path is
    // the folder and the name is empty; both min calls keep substr within the string. The views
    // point into `paths`.
    const auto split = [&](size_t i) {
        const std::u16string_view path = paths[i];
        const size_t slash = std::min(path.rfind(u'\\'), path.size());
        return FolderFile{path.substr(0, slash), path.substr(std::min(slash + 1, path.size()))};
    };
    // The positions are sorted instead of the paths, so each answer can find its way back.
    std::vector<size_t> order(paths.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return split(a).folder < split(b).folder; });
    std::vector<FolderFile> files;
    files.reserve(order.size());
    for (size_t i : order)
        files.push_back(split(i));
    const std::vector<FileStamp> measured = services.FileStamps(files);
    std::vector<FileStamp> stamps(paths.size());
    // Answer k belongs to path order[k]. For B\1, A\2, B\3 the order is 1, 0, 2, so the first
    // answer goes to stamps[1]. Paths beyond a short answer keep the default stamp.
    for (size_t k = 0; k < order.size() && k < measured.size(); ++k)
        stamps[order[k]] = measured[k];
    return stamps;
}
} // namespace

ConversionSettings ConversionSettingsOf(const ProfileOptions& options) {
    ConversionSettings settings;
    switch (options.convertTo) {
    case ConvertTarget::Mp3:
        settings.codec = TargetCodec::Mp3;
        break;
    case ConvertTarget::Aac:
        settings.codec = TargetCodec::Aac;
        break;
    case ConvertTarget::Opus:
        settings.codec = TargetCodec::Opus;
        break;
    }
    settings.kbps = options.convertKbps;
    // Only MP3 takes the profile's VBR quality; the other codecs get -1 whatever the profile
    // holds.
    settings.vbrQuality = settings.codec == TargetCodec::Mp3 ? options.convertVbr : -1;
    settings.maxSampleRate = options.convertMaxRate;
    settings.stereo = options.convertStereo;
    settings.cover = options.convertCover;
    settings.coverPixels = options.convertCoverPixels;
    settings.evenLoudness = options.evenLoudness;
    return settings;
}

// "a.b.flac" with ".mp3" becomes "a.b.mp3", since only the last dot counts. A name whose only dot
// is its first character is kept whole: ".live" becomes ".live.mp3". The extension must bring its
// own dot.
std::u16string ConvertedName(std::u16string_view name, std::u16string_view extension) {
    const size_t dot = name.rfind(u'.');
    std::u16string converted(dot == std::u16string_view::npos || dot == 0 ? name
                                                                          : name.substr(0, dot));
    converted.append(extension);
    return converted;
}

// Decides for each library file whether it is converted, and fills libNames and charge side by
// side. NameConversions later carries the names over to the selection.
void NoteConversions(RunContext& context, const ProfileOptions& options) {
    RunState& run = context.run;
    ConversionPlan& plan = run.Convert;
    // Cleared before the mode is looked at, so a turn without conversion keeps nothing of the
    // previous one. The cache and the count of conversions made belong to the run and stay.
    plan.on = false;
    plan.libNames.clear();
    plan.charge.clear();
    plan.names.clear();
    if (options.convert == ConvertMode::Off)
        return;
#if !TUMBLELOAD_CONVERTER
    run.Failures.push_back({run.DevicePath, u"this build of the program converts no files: the "
                                            u"files are copied as they are"});
#else
    plan.on = true;
    plan.settings = ConversionSettingsOf(options);
    const std::u16string extension = plan.settings.Extension();
    // LibFileLast is the last used index, so an empty library's -1 gives a count of 0.
    const size_t count = static_cast<size_t>(run.LibFileLast + 1);
    // The song facts may be shorter than the file list. Without them the lossless mode converts
    // nothing, and no file gets an estimated charge.
    const bool facts = run.LibSongs.size() >= count;
    plan.libNames.assign(run.LibFiles.size(), std::u16string());
    plan.charge.assign(run.LibFiles.size(), -1);
    for (size_t i = 0; i < count; ++i) {
        const std::u16string_view name = BareName(run.LibFiles, i);
        // The lossless mode goes by the song's facts; any other mode converts the files that
        // MatchesExtension turns down.
        const bool converts = options.convert == ConvertMode::Lossless
                                  ? facts && run.LibSongs[i].lossless
                                  : !MatchesExtension(run, std::u16string_view(), name);
        if (!converts)
            continue;
        plan.libNames[i] = ConvertedName(name, extension);
        // Without a known duration nothing better than the source's length can be charged.
        if (facts && run.LibSongs[i].durationMs > 0)
            plan.charge[i] = EstimatedSize(run.LibSongs[i].durationMs, plan.settings,
                                           kEstimatedTagBytes, run.LibSongs[i].coverBytes);
    }
#endif
}

// Needs the finished selection and the libNames from NoteConversions. It must run again when the
// selection changes, because `names` is indexed by selection entry.
void NameConversions(RunState& run) {
    ConversionPlan& plan = run.Convert;
    plan.names.clear();
    if (!plan.on)
        return;
    plan.names.assign(run.Selection.size(), std::u16string());
    for (size_t e = 0; e < run.Selection.size(); ++e) {
        // An entry with no library index, or one beyond libNames, keeps the empty name and so
        // counts as a plain copy.
        const int32_t file = run.Selection.LibraryIndexOf(e);
        if (file >= 0 && static_cast<size_t>(file) < plan.libNames.size())
            plan.names[e] = plan.libNames[static_cast<size_t>(file)];
    }
}

// One entry's way to a cached file. The constructor fills it before any worker runs; after that
// only the worker that claimed it writes `failed`, `bytes` and `done`, under the mutex. Once
// `done` is set, the outcome is an error, a cache entry or the converted bytes.
struct ConversionsAhead::Job {
    int32_t entry = 0;
    std::u16string source;
    std::u16string native; // the source's native path, found before the workers start
    SourceIdentity identity;
    std::optional<CacheEntry> cached; // found in the cache before any conversion
    bool needed = false;              // a conversion is to be made
    bool done = false;
    std::optional<Error> failed;
    std::string bytes;
};

// Settles all it can without converting: measures the sources, asks the cache, and marks as done
// what is cached or has failed. Workers are started only for the rest. A general failure goes to
// m_unavailable, which Take then returns for every entry.
ConversionsAhead::ConversionsAhead(RunContext& context, const std::vector<int32_t>& entries)
    : m_context(context) {
    RunState& run = context.run;
    ConversionPlan& plan = run.Convert;
#if !TUMBLELOAD_CONVERTER
    m_unavailable = Error{std::make_error_code(std::errc::not_supported),
                          u"this build of the program converts no files"};
#else
    // The plan keeps the cache for the run, so a later turn finds it open and does not create a
    // second one.
    if (!plan.cache && !context.settings.ConvertedPath.empty())
        plan.cache =
            std::make_shared<ConversionCache>(context.services, context.settings.ConvertedPath);
    if (!plan.cache)
        m_unavailable = Error{std::make_error_code(std::errc::no_such_file_or_directory),
                              u"there is no folder for converted files"};
#endif
    if (m_unavailable || entries.empty())
        return;
    // What the cache holds is found here, before any thread starts: the cache and the services
    // are the copying thread's, and the workers only convert. The sources are measured at once,
    // then looked up at once.
    std::vector<std::u16string> sources;
    for (int32_t entry : entries) {
        auto job = std::make_unique<Job>();
        job->entry = entry;
        run.Selection.PathInto(static_cast<size_t>(entry), job->source);
        job->identity.path = job->source;
        sources.push_back(job->source);
        // Maps the entry to its job's position, which Take also uses to move the window along.
        m_jobOf.emplace(entry, m_jobs.size());
        m_jobs.push_back(std::move(job));
    }
    const std::vector<FileStamp> stamps = stampsOf(context.services, sources);
    std::vector<SourceIdentity> measured;
    std::vector<Job*> asked;
    for (size_t i = 0; i < m_jobs.size(); ++i) {
        Job& job = *m_jobs[i];
        FileStamp stamp = stamps[i];
        if (stamp.size < 0) {
            // Measured alone, for the reason it cannot be.
            auto length = context.services.FileLength(job.source);
            if (!length) {
                // A source that cannot be measured fails alone: its job is done with the reason,
                // and the other entries go on.
                job.failed = length.error();
                job.done = true;
                continue;
            }
            // A length without a readable time is still accepted; the time then counts as 0.
            stamp = {length.value(), context.services.ModificationTime(job.source).valueOr(0)};
        }
        job.identity.size = stamp.size;
        job.identity.modified = stamp.modified;
        measured.push_back(job.identity);
        asked.push_back(&job);
    }
    // The answers match `asked`, not m_jobs: sources that could not be measured were left out of
    // the question.
    std::vector<std::optional<CacheEntry>> cached = lookUp(*plan.cache, measured, plan.settings);
    for (size_t k = 0; k < asked.size(); ++k) {
        Job& job = *asked[k];
        job.cached = std::move(cached[k]);
        job.needed = !job.cached;
        // A cached job is done from the start, so Take returns it without waiting for a worker.
        job.done = !job.needed;
        if (!job.needed)
            continue;
        if (auto native = context.services.NativePathText(job.source)) {
            job.native = std::move(*native);
        } else {
            job.failed = Error{std::make_error_code(std::errc::no_such_device),
                               u"no drive holds " + job.source};
            job.needed = false;
            job.done = true;
        }
    }
    // hardware_concurrency may return 0 when the number is not known.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    size_t conversions = 0;
    for (const auto& job : m_jobs)
        conversions += job->needed ? 1 : 0;
    // No more threads than conversions: 8 cores and 3 conversions give 3 threads and a window of
    // 9. When everything is cached, no thread starts.
    const size_t threads = std::min<size_t>(cores, conversions);
    // Converted files wait in memory for their copies: a few per thread at most.
    m_window = threads * 3;
    // Started last, because the workers read the jobs and the window that are set up above.
    for (size_t t = 0; t < threads; ++t)
        m_workers.emplace_back([this] { work(); });
}

ConversionsAhead::~ConversionsAhead() {
    {
        // The flag is set under the mutex so that a worker between its check and its sleep cannot
        // miss the wake-up. A conversion under way is given the same flag.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    // The workers use this object's members, so they must have ended before those are destroyed.
    for (std::thread& worker : m_workers)
        worker.join();
}

// Each worker claims the next needed job within the window, converts it without holding the lock,
// then publishes the result and wakes both Take and the other workers.
void ConversionsAhead::work() {
#if TUMBLELOAD_CONVERTER
    const Converter converter(m_context.services);
    const ConversionSettings settings = m_context.run.Convert.settings;
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] {
                // Jobs that need no conversion are stepped over under the lock. m_next only grows,
                // so none is looked at twice.
                while (m_next < m_jobs.size() && !m_jobs[m_next]->needed)
                    ++m_next;
                // The window counts positions from m_cursor, cached jobs included. With a window
                // of 12 and the cursor at 0, jobs 0 to 11 may start; taking job 0 lets job 12
                // start.
                return m_stop || m_next >= m_jobs.size() || m_next < m_cursor + m_window;
            });
            if (m_stop || m_next >= m_jobs.size())
                return;
            // Claimed and advanced in one step under the lock, so no two workers get the same job.
            job = m_jobs[m_next++].get();
        }
        Converted facts;
        auto bytes =
            converter.ConvertNativeToBytes(job->native, job->source, settings, &m_stop, facts);
        {
            std::lock_guard lock(m_mutex);
            if (bytes)
                job->bytes = std::move(bytes.value());
            else
                job->failed = bytes.error();
            // Set in the same locked block as the result, so whoever sees `done` also sees the
            // bytes or the error.
            job->done = true;
        }
        m_changed.notify_all();
    }
#endif
}

// Waits for the entry's job and, if it was converted, stores the bytes in the cache on the calling
// thread. The bytes are released afterwards, so a converted entry is to be taken once.
Result<CacheEntry> ConversionsAhead::Take(int32_t entry) {
    if (m_unavailable)
        return *m_unavailable;
    const auto found = m_jobOf.find(entry);
    if (found == m_jobOf.end())
        return Error{std::make_error_code(std::errc::invalid_argument),
                     u"no conversion was planned for this file"};
    Job& job = *m_jobs[found->second];
    {
        std::unique_lock lock(m_mutex);
        // Moved before the wait: a job beyond the window would otherwise never start, and this
        // call would wait for ever. The max keeps an entry taken out of order from pulling the
        // window back.
        m_cursor = std::max(m_cursor, found->second + 1);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return job.done; });
    }
    if (job.failed)
        return *job.failed;
    if (job.cached)
        return *job.cached;
    ConversionPlan& plan = m_context.run.Convert;
    // Counted before the store, so a conversion whose storing fails is counted too.
    ++plan.made;
    auto stored = store(*plan.cache, job.identity, plan.settings, job.bytes);
    // The swap gives the memory back, which clear() need not do; the window's limit on waiting
    // files relies on it.
    std::string().swap(job.bytes);
    return stored;
}

void NoteConvertedRecords(RunContext& context) {
    RunState& run = context.run;
    ConversionPlan& plan = run.Convert;
    plan.recorded.clear();
    plan.written.clear();
    plan.writeReported = false;
    plan.recordsFile = RecordsFile::Absent;
    // Read whether or not the profile converts now: the files the program converted earlier
    // are its own to delete even when conversion is off or its target's extension is not one
    // of the profile's, which the listing alone would never find.
    DecodedConvertedRecords read = ReadConvertedRecords(context.services, run.DevicePath);
    plan.recordsFile = read.file;
    if (read.file != RecordsFile::Own)
        return;
    // What the device holds now, so that a record dropped below is dropped from the file too.
    plan.written = read.files;
    // These views point into DevFiles, which must not grow while they are in use. That is why new
    // paths are gathered in `added` and appended after the loop.
    std::unordered_set<std::u16string_view> listed(run.DevFiles.begin(),
                                                   run.DevFiles.begin() + (run.DevFileLast + 1));
    std::vector<std::u16string> added;
    for (ConvertedFile& file : read.files) {
        const std::u16string path = run.DevicePath + u"\\" + file.name;
        // A file changed since it was landed is no longer the program's. (A record made before
        // its copy has the time its copy was given, which FAT keeps in steps of two seconds.)
        auto size = context.services.FileLength(path);
        auto modified = context.services.ModificationTime(path);
        if (!size || !modified || size.value() != file.size ||
            std::llabs(modified.value() - file.modified) > sameTimeWithin)
            continue;
        // The device's own time replaces the recorded one, so RecordConversions can later compare
        // exactly. A record of 11 s whose file reads 10 s is within the two seconds and is kept as
        // 10 s.
        file.modified = modified.value();
        if (listed.count(path) == 0)
            added.push_back(path);
        plan.recorded.push_back(std::move(file));
    }
    for (std::u16string& path : added) {
        // The path, its keep mark and the last index grow together, as the lists are read by the
        // same index.
        run.DevFiles.push_back(std::move(path));
        run.DevKeep.push_back(0);
        ++run.DevFileLast;
    }
}

// Gives the index in plan.recorded of a copy that can stay as it is, or -1. Name, source path and
// settings key must all match, and the source must still have the recorded size and exact time, so
// a changed source or changed settings lead to a new copy.
int32_t RecordedCopyOf(RunContext& context, size_t entry, const std::u16string& source) {
    ConversionPlan& plan = context.run.Convert;
    if (!plan.Converts(entry) || plan.recorded.empty())
        return -1;
    const std::u16string_view name = LandingPathOf(context.run, entry);
    for (size_t r = 0; r < plan.recorded.size(); ++r) {
        const ConvertedFile& file = plan.recorded[r];
        if (file.name != name || file.source != source || file.key != keyOf(plan))
            continue;
        auto size = context.services.FileLength(source);
        auto modified = context.services.ModificationTime(source);
        if (size && modified && size.value() == file.sourceSize &&
            modified.value() == file.sourceModified)
            return static_cast<int32_t>(r);
        return -1;
    }
    return -1;
}

namespace {

// Adds the record of `entry` landing from `converted` to those to be written; false when the
// same record is written already.
bool noteIntended(RunContext& context, size_t entry, const CacheEntry& converted) {
    RunState& run = context.run;
    ConversionPlan& plan = run.Convert;
    ConvertedFile file;
    file.name = std::u16string(LandingPathOf(run, entry));
    run.Selection.PathInto(entry, file.source);
    file.size = converted.bytes;
    // The copy keeps the cached file's time; the source is the one it was converted from.
    file.modified = converted.modified;
    file.sourceSize = converted.source.size;
    file.sourceModified = converted.source.modified;
    file.key = keyOf(plan);
    // Names are unique in `written`: a record for a name already there is replaced, not added.
    auto same = std::find_if(plan.written.begin(), plan.written.end(),
                             [&](const ConvertedFile& f) { return f.name == file.name; });
    if (same != plan.written.end() && *same == file)
        return false;
    if (same != plan.written.end())
        *same = std::move(file);
    else
        plan.written.push_back(std::move(file));
    return true;
}

void writeIntended(RunContext& context, const std::u16string& deviceFolder) {
    RunState& run = context.run;
    ConversionPlan& plan = run.Convert;
    if (Status written = WriteConvertedRecords(context.services, deviceFolder, plan.written);
        !written) {
        // Tried again with each new record, but reported once in a turn, so one failing device
        // does not fill the list of failures.
        if (!plan.writeReported)
            run.Failures.push_back({deviceFolder, written.error().message});
        plan.writeReported = true;
    } else if (plan.recordsFile == RecordsFile::Absent ||
               plan.recordsFile == RecordsFile::Damaged) {
        // After a successful write the file is the program's, so RecordConversions treats it as
        // such at the end of the turn.
        plan.recordsFile = RecordsFile::Own;
    }
}

// A file that belongs to something else or could not be read is left alone; an absent or damaged
// one may be written anew.
bool recordsWritable(const ConversionPlan& plan) {
    return plan.recordsFile != RecordsFile::Foreign && plan.recordsFile != RecordsFile::Unreadable;
}

} // namespace

// Written ahead of the copy so that, if the turn breaks off after it has landed, the next turn
// still finds it in the records.
void RecordBeforeCopy(RunContext& context, const std::u16string& deviceFolder, size_t entry,
                      const CacheEntry& converted) {
    if (recordsWritable(context.run.Convert) && noteIntended(context, entry, converted))
        writeIntended(context, deviceFolder);
}

// The same for many entries with a single write of the records, and none when nothing changed.
void RecordBeforeCopies(RunContext& context, const std::u16string& deviceFolder,
                        const std::vector<std::pair<int32_t, CacheEntry>>& ready) {
    if (!recordsWritable(context.run.Convert))
        return;
    bool changed = false;
    for (const auto& [entry, converted] : ready)
        changed = noteIntended(context, static_cast<size_t>(entry), converted) || changed;
    if (changed)
        writeIntended(context, deviceFolder);
}

// Needs no lock: `entry` and `cached` are set in the constructor and the workers never write them.
std::vector<std::pair<int32_t, CacheEntry>> ConversionsAhead::Cached() const {
    std::vector<std::pair<int32_t, CacheEntry>> cached;
    for (const auto& job : m_jobs)
        if (job->cached)
            cached.emplace_back(job->entry, *job->cached);
    return cached;
}

// Builds the final list from what is on the device now: the entries that landed, the ones copied,
// then older recorded files still present. Records whose file is gone drop out, including those
// noted ahead of a copy that never came.
void RecordConversions(RunContext& context, const std::u16string& deviceFolder,
                       const std::vector<int32_t>& landed, const DeviceOutcome& outcome) {
    RunState& run = context.run;
    ConversionPlan& plan = run.Convert;
    if (!recordsWritable(plan))
        return;
    // A profile that does not convert only ever shortens records that are whole: it writes
    // none where there were none, and leaves a damaged file as it is.
    if (!plan.on && plan.recordsFile != RecordsFile::Own)
        return;
    Services& services = context.services;
    std::vector<ConvertedFile> files;
    std::unordered_set<std::u16string> named;
    std::u16string source;
    const auto note = [&](size_t entry) {
        run.Selection.PathInto(entry, source);
        ConvertedFile file;
        file.name = std::u16string(LandingPathOf(run, entry));
        const std::u16string path = deviceFolder + u"\\" + file.name;
        auto size = services.FileLength(path);
        auto modified = services.ModificationTime(path);
        auto sourceSize = services.FileLength(source);
        auto sourceModified = services.ModificationTime(source);
        // If either file cannot be measured, no record is made, since a later turn could not check
        // it.
        if (!size || !modified || !sourceSize || !sourceModified)
            return;
        file.size = size.value();
        file.modified = modified.value();
        file.source = source;
        file.sourceSize = sourceSize.value();
        file.sourceModified = sourceModified.value();
        file.key = keyOf(plan);
        // A name landed twice is the later file's.
        auto same = std::find_if(files.begin(), files.end(),
                                 [&](const ConvertedFile& f) { return f.name == file.name; });
        if (same != files.end()) {
            *same = std::move(file);
        } else {
            named.insert(file.name);
            files.push_back(std::move(file));
        }
    };
    for (size_t i = 0; i < landed.size() && i < run.Selection.size(); ++i)
        if (landed[i] >= 0 && plan.Converts(i))
            note(i);
    // Noted after the landed entries, so for a name in both the copied entry's record stands.
    for (int32_t i : outcome.copiedEntries)
        if (plan.Converts(static_cast<size_t>(i)))
            note(static_cast<size_t>(i));
    // A recorded file that is still there as it was (its deletion failed, or a stop came
    // first) stays recorded, so that a later refill deletes it.
    for (const ConvertedFile& file : plan.recorded) {
        // A name noted above has a fresh record already; the older one must not come back beside
        // it.
        if (named.count(file.name) != 0)
            continue;
        const std::u16string path = deviceFolder + u"\\" + file.name;
        auto size = services.FileLength(path);
        auto modified = services.ModificationTime(path);
        if (size && modified && size.value() == file.size && modified.value() == file.modified) {
            named.insert(file.name);
            files.push_back(file);
        }
    }
    // Nothing to record and no file yet: none is created. Where a file exists, an empty list is
    // written, so that its old records go.
    if (files.empty() && plan.recordsFile == RecordsFile::Absent)
        return;
    if (files == plan.written)
        return;
    if (Status written = WriteConvertedRecords(services, deviceFolder, files); !written)
        run.Failures.push_back({deviceFolder, written.error().message});
}

// Drops the plan's hold on the cache. To be called after the last Take, which stores through it; a
// later converting turn opens it again.
void CloseConversions(RunState& run) {
    run.Convert.cache.reset();
}

} // namespace tl
