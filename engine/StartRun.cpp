// The run driver: the library walk once, then each device in turn.
#include "engine/StartRun.h"

#include "base/Helpers.h"
#include "engine/Conversions.h"
#include "engine/DeviceFolders.h"
#include "engine/DeviceRecords.h"
#include "engine/ExtensionFilter.h"
#include "engine/FindDeviceC.h"
#include "engine/FindFolderC.h"
#include "engine/LibraryPlace.h"
#include "engine/LibrarySongs.h"
#include "engine/PickFiles.h"
#include "engine/RefillPlan.h"
#include "engine/SyncDevice.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <utility>

namespace tl {

RunState& ProgramRunState() {
    static RunState state;
    return state;
}

namespace {

// Drops the failures from `first` on that the run already recorded before it: a library folder
// that cannot be read fails the same way in every device's scan, and one cause gives one line.
void dropRepeats(std::vector<RunFailure>& failures, size_t first) {
    std::set<std::pair<std::u16string, std::u16string>> seen;
    for (size_t i = 0; i < first && i < failures.size(); ++i)
        seen.emplace(failures[i].path, failures[i].reason);
    size_t kept = first;
    for (size_t i = first; i < failures.size(); ++i)
        if (seen.emplace(failures[i].path, failures[i].reason).second) {
            if (kept != i)
                failures[kept] = std::move(failures[i]);
            ++kept;
        }
    failures.resize(std::min(kept, failures.size()));
}

} // namespace

namespace {

// The profiles as they stand now: the windows stay usable during the run's yields, and an edit
// made there must not resize the list under the loop.
std::vector<DeviceProfile> profilesNow(const SetParState& settings) {
    const int16_t count = settings.Header.DeviceCount;
    std::vector<DeviceProfile> profiles;
    for (int i = 1; i <= count && i <= settings.Devices.size(); ++i)
        profiles.push_back(settings.Devices(i));
    return profiles;
}

enum class Turn { Absent, Skipped, Selected };

// A library file's path relative to the library folder.
std::u16string_view relativeToLibrary(const RunState& run, std::u16string_view path) {
    if (run.Folders.empty())
        return path;
    const std::u16string& library = run.Folders[0];
    if (path.size() <= library.size() || path.compare(0, library.size(), library) != 0)
        return path;
    path.remove_prefix(library.size());
    if (!path.empty() && path[0] == u'\\')
        path.remove_prefix(1);
    return path;
}

// The albums of the selection whose first track is among the entries `there` marks.
std::vector<SelectionAlbum> albumsThere(const RunState& run, const std::vector<uint8_t>& there) {
    std::vector<SelectionAlbum> albums;
    for (SelectionAlbum& album : SelectionAlbums(run)) {
        bool any = false;
        for (int32_t e = album.firstEntry; e < album.firstEntry + album.tracks && !any; ++e)
            any = static_cast<size_t>(e) < there.size() && there[static_cast<size_t>(e)] != 0;
        if (any)
            albums.push_back(std::move(album));
    }
    return albums;
}

// The albums that `plan` lands, for a profile that fills with whole albums.
std::vector<SelectionAlbum> plannedAlbums(const RunState& run, const DevicePlan& plan) {
    std::vector<uint8_t> there(run.Selection.size(), 0);
    for (size_t i = 0; i < there.size() && static_cast<int32_t>(i) < plan.landingEnd; ++i)
        there[i] = 1;
    return albumsThere(run, there);
}

// The albums of which a track is on the device after the run.
std::vector<SelectionAlbum> landedAlbums(const RunState& run, const DevicePlan& plan,
                                         const DeviceOutcome& outcome) {
    std::vector<uint8_t> there(run.Selection.size(), 0);
    for (size_t i = 0; i < there.size(); ++i)
        there[i] = (i < plan.landed.size() && plan.landed[i] >= 0) ||
                   (i < run.OnDevice.size() && run.OnDevice[i] != 0);
    for (int32_t i : outcome.copiedEntries)
        if (i >= 0 && static_cast<size_t>(i) < there.size())
            there[static_cast<size_t>(i)] = 1;
    return albumsThere(run, there);
}

// Marks the library files that were on the device in its last `refills` refills.
void markRecent(RunContext& context, int refills) {
    RunState& run = context.run;
    run.Recent.clear();
    if (refills <= 0)
        return;
    const RefillHistory history = ReadHistory(context.services, run.DevicePath);
    std::unordered_set<std::u16string> recent;
    for (size_t r = 0; r < history.size() && r < static_cast<size_t>(refills); ++r)
        recent.insert(history[r].begin(), history[r].end());
    run.Recent.assign(run.LibFiles.size(), 0);
    if (recent.empty())
        return;
    for (size_t i = 0; i < run.LibFiles.size(); ++i)
        if (recent.count(std::u16string(relativeToLibrary(run, run.LibFiles[i]))) != 0)
            run.Recent[i] = 1;
}

// Writes the history and the playlist that the profile asks for, listing the selected files
// that are on the device now, in the order of the selection (which is the copy order). A
// playlist that the profile no longer asks for would list files that are gone: the program's
// own is removed.
void writeRecords(RunContext& context, const ProfileOptions& options, const DevicePlan& plan,
                  const DeviceOutcome& outcome) {
    RunState& run = context.run;
    if (!options.playlist && IsPlaylistName(options.playlistName))
        if (auto removed = RemoveOwnPlaylist(context.services, plan.folder, options.playlistName);
            !removed)
            run.Failures.push_back({plan.folder, removed.error().message});
    if (options.freshRefills <= 0 && !options.playlist)
        return;
    std::vector<uint8_t> there(static_cast<size_t>(run.SelLast + 1), 0);
    for (int32_t i = 0; i <= run.SelLast; ++i)
        there[static_cast<size_t>(i)] =
            plan.landed[static_cast<size_t>(i)] >= 0 || run.OnDevice[static_cast<size_t>(i)] != 0;
    for (int32_t i : outcome.copiedEntries)
        there[static_cast<size_t>(i)] = 1;
    // A name selected twice is on the device once, as the later file of the name.
    std::vector<std::u16string> names, files;
    std::u16string path;
    for (int32_t i = 0; i <= run.SelLast; ++i) {
        if (!there[static_cast<size_t>(i)])
            continue;
        run.Selection.PathInto(static_cast<size_t>(i), path);
        // Where the profile keeps folders the playlist names each file by its subfolder too.
        std::u16string name(LandingPathOf(run, static_cast<size_t>(i)));
        std::u16string file(relativeToLibrary(run, path));
        auto same = std::find(names.begin(), names.end(), name);
        if (same != names.end()) {
            files[static_cast<size_t>(same - names.begin())] = std::move(file);
            continue;
        }
        names.push_back(std::move(name));
        files.push_back(std::move(file));
    }
    // Where the profile's options have the index read the songs' tags, the playlist's lines
    // name each song by them; a profile without such options reads no tag, for this either.
    std::vector<PlaylistSong> songs;
    if (options.playlist && options.NeedsTags()) {
        const std::vector<SongTags> tags = LibraryTags(context, files);
        songs.reserve(tags.size());
        // Whole seconds, a song shorter than one second being one.
        for (const SongTags& song : tags)
            songs.push_back({song.readable && song.durationMs > 0
                                 ? std::max<int32_t>(1, (song.durationMs + 500) / 1000)
                                 : -1,
                             song.artist, song.readable ? song.title : std::u16string()});
    }
    if (options.freshRefills > 0) {
        if (Status written = WriteHistory(context.services, plan.folder,
                                          ReadHistory(context.services, plan.folder),
                                          std::move(files), kMaxFreshRefills);
            !written)
            run.Failures.push_back({plan.folder, written.error().message});
    }
    if (options.playlist) {
        if (Status written = WritePlaylist(context.services, plan.folder, options.playlistName,
                                           plan.name, names, songs);
            !written)
            run.Failures.push_back({plan.folder, written.error().message});
        else if (Status flushed =
                     context.services.FlushFiles({plan.folder + u"\\" + options.playlistName});
                 !flushed)
            run.Failures.push_back({plan.folder, flushed.error().message});
    }
}

// Locates the profile's device, scans the library and the device folder for it and draws its
// selection into the run state; a present device with nothing to do is added to `skipped`.
// `index` is the profile's place in the run's list.
Turn selectFor(RunContext& context, const std::vector<DeviceProfile>& profiles, size_t index,
               const ProfileOptions& options, std::vector<DeviceSkip>& skipped) {
    const DeviceProfile& profile = profiles[index];
    RunState& run = context.run;
    RunDisplay& display = context.display;
    const auto skip = [&](DeviceSkip left) {
        skipped.push_back(std::move(left));
        context.Observer().DeviceSkipped(skipped.back());
    };
    run.Kept = KeptFolders{};
    DeviceLocation found = LocateDevice(context.services, profile, options.volume);
    for (std::u16string& other : found.otherVolumes)
        skip({profile.Name, std::move(other), SkipReason::OtherVolume, {}});
    run.DevicePath = std::move(found.folder);
    run.DeviceVolume = std::move(found.volume);
    if (run.DevicePath.empty())
        return Turn::Absent;
    // Its files may be the library's own: nothing is deleted there, whatever is selected.
    if (std::optional<DeviceSkip> overlap = LibraryOverlap(context, run.DevicePath)) {
        overlap->name = profile.Name;
        overlap->folder = run.DevicePath;
        skip(std::move(*overlap));
        return Turn::Skipped;
    }
    // Only an old settings file can hold a capacity below 0; it would empty the device.
    if (profile.CapacityMB < 0) {
        skip({profile.Name, run.DevicePath, SkipReason::NegativeCapacity, {}});
        return Turn::Skipped;
    }
    context.Observer().DeviceStarted(static_cast<int32_t>(index), profile.Name, run.DevicePath);
    display.SetMessL(profile.Name);
    display.SetWorkL(u"Working...");
    display.SetPercL(u"");
    display.SetPercT(u"");
    run.ExtLast = -1;
    run.ExtAnyCase = profile.Options.extensionsAnyCase;
    // A converting profile draws from the files of its source extensions; its device holds
    // the files of its own.
    const bool ownSources =
        options.convert != ConvertMode::Off && !options.sourceExtensions.empty();
    ParseExtensions(run, ownSources ? options.sourceExtensions : profile.Extensions);
    const size_t failuresBefore = run.Failures.size();
    CollectLibraryFiles(context);
    dropRepeats(run.Failures, failuresBefore);
    if (ownSources) {
        run.ExtLast = -1;
        ParseExtensions(run, profile.Extensions);
    }
    if (run.LibFileLast < 0) {
        // Nothing to refill the device with: its files stay.
        skip({profile.Name, run.DevicePath, SkipReason::NoMatchingLibraryFile, {}});
        display.SetWorkL(u"");
        return Turn::Skipped;
    }
    run.DeviceOwnNames.clear();
    if (options.freshRefills > 0)
        run.DeviceOwnNames.emplace_back(HistoryFileName);
    if (options.playlist)
        run.DeviceOwnNames.push_back(options.playlistName);
    if (options.keepFolders)
        run.DeviceOwnNames.emplace_back(FolderRecordsFileName);
    if (options.convert != ConvertMode::Off)
        run.DeviceOwnNames.emplace_back(ConvertedRecordsFileName);
    CollectDeviceFiles(context);
    NoteLibrarySongs(context, options, profiles);
    NoteConversions(context, options);
    NoteConvertedRecords(context);
    run.Kept.on = options.keepFolders;
    if (run.Kept.on)
        CollectKeptFiles(context);
    markRecent(context, options.freshRefills);
    PickFiles(context, profile.CapacityMB, options);
    NameConversions(run);
    if (run.Kept.on)
        NoteWantedFolders(context, options);
    return Turn::Selected;
}

} // namespace

RunReport StartRun(RunContext& context) {
    RunState& run = context.run;
    RunDisplay& display = context.display;
    display.SetMainEnabled(false);
    run.Failures.clear();
    RunReport report;
    int16_t devicesDone = 0;

    BeginFolders(context, context.settings.Header.LibraryPath);
    CollectFolders(context, run.Folders[0]);
    if (run.LibraryUnreadable) {
        // Nothing is known of the library, so nothing may be deleted to make room for it.
        report.libraryUnreadable = run.LibraryUnreadable;
        report.failures = run.Failures;
        display.SetMessL(u"No Library.");
        display.SetMainEnabled(true);
        return report;
    }
    NoteLibraryPlace(context);

    const std::vector<DeviceProfile> profiles = profilesNow(context.settings);
    for (size_t index = 0; index < profiles.size(); ++index) {
        const DeviceProfile& profile = profiles[index];
        const ProfileOptions& options = profile.Options;
        // A stop asked for between two devices leaves the next one as it is.
        if (display.StopRequested()) {
            report.stopped = true;
            break;
        }
        if (selectFor(context, profiles, index, options, report.skipped) != Turn::Selected)
            continue;
        if (display.StopRequested()) {
            report.stopped = true;
            break;
        }
        Increment(devicesDone);
        RemoveLeftovers(context, run.DevicePath);
        DevicePlan plan = DecideRefill(context, run.DevicePath, profile.CapacityMB);
        plan.name = profile.Name;
        plan.volume = run.DeviceVolume;
        report.devices.push_back(ApplyRefill(context, plan));
        if (options.fill == FillMode::Albums)
            report.devices.back().albums = landedAlbums(run, plan, report.devices.back());
        report.devices.back().profile = static_cast<int32_t>(index);
        report.devices.back().destPath = profile.DestPath;
        report.devices.back().volume = run.DeviceVolume;
        // A device that has gone takes no records.
        if (!report.devices.back().removed) {
            writeRecords(context, options, plan, report.devices.back());
            RecordConversions(context, plan.folder, plan.landed, report.devices.back());
        }
        if (report.devices.back().stopped) {
            report.stopped = true;
            break;
        }
    }

    if (report.stopped) {
        context.Observer().RunStopped();
        display.SetMessL(u"Stopped.");
    } else {
        display.SetMessL(devicesDone == 0 ? std::u16string(u"No Device.")
                                          : NumText(devicesDone) + u" Finished.");
    }
    display.SetMainEnabled(true);
    report.devicesDone = devicesDone;
    CloseLibraryIndex(run);
    CloseConversions(run);
    report.failures = run.Failures;
    return report;
}

RunPlan PreviewRun(RunContext& context) {
    // A preview leaves the main window's texts as they are, but lets it process its messages.
    SilentDisplay quiet(context.display);
    RunContext previewing{context.settings, context.services, quiet, context.clock, context.run};
    RunState& run = context.run;
    run.Failures.clear();
    RunPlan plan;
    BeginFolders(previewing, context.settings.Header.LibraryPath);
    CollectFolders(previewing, run.Folders[0]);
    if (run.LibraryUnreadable) {
        plan.libraryUnreadable = run.LibraryUnreadable;
        plan.failures = run.Failures;
        return plan;
    }
    NoteLibraryPlace(previewing);
    const std::vector<DeviceProfile> profiles = profilesNow(context.settings);
    for (size_t index = 0; index < profiles.size(); ++index) {
        const DeviceProfile& profile = profiles[index];
        const Turn turn = selectFor(previewing, profiles, index, profile.Options, plan.skipped);
        if (turn == Turn::Absent)
            plan.absent.push_back(profile.Name);
        if (turn != Turn::Selected)
            continue;
        DevicePlan device = DecideRefill(previewing, run.DevicePath, profile.CapacityMB);
        device.name = profile.Name;
        device.volume = run.DeviceVolume;
        EstimateCopies(previewing, device);
        if (profile.Options.fill == FillMode::Albums)
            device.albums = plannedAlbums(run, device);
        plan.devices.push_back(std::move(device));
    }
    CloseLibraryIndex(run);
    CloseConversions(run);
    plan.failures = run.Failures;
    return plan;
}

} // namespace tl
