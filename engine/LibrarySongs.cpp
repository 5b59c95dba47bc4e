// The songs' tags in a run, from the library index.
#include "engine/LibrarySongs.h"

#include "engine/ExtensionFilter.h"
#include "library/LibraryIndex.h"
#include "services/Services.h"

#include <algorithm>
#include <unordered_map>

namespace tl {

namespace {

// A path of the walk relative to the library folder (the index's key).
std::u16string belowLibrary(const RunState& run, std::u16string_view path) {
    const std::u16string& library = run.Folders.empty() ? std::u16string() : run.Folders[0];
    if (library.empty() || path.size() <= library.size() ||
        path.compare(0, library.size(), library) != 0)
        return std::u16string(path);
    path.remove_prefix(library.size());
    if (!path.empty() && path[0] == u'\\')
        path.remove_prefix(1);
    return std::u16string(path);
}

LibraryIndex& runIndex(RunContext& context) {
    RunState& run = context.run;
    if (!run.Index)
        run.Index =
            std::make_shared<LibraryIndex>(context.services, context.settings.IndexPath,
                                           run.Folders.empty() ? std::u16string() : run.Folders[0]);
    return *run.Index;
}

void noteWarnings(RunContext& context, const std::vector<std::u16string>& warnings) {
    // Without a place the index is kept in memory by choice (a command that only reads): that
    // it is not stored is no news.
    if (context.settings.IndexPath.empty())
        return;
    const std::u16string& where = context.settings.IndexPath;
    for (const std::u16string& warning : warnings) {
        RunFailure failure{where, warning};
        bool said = false;
        for (const RunFailure& earlier : context.run.Failures)
            said = said || (earlier.path == failure.path && earlier.reason == failure.reason);
        if (!said)
            context.run.Failures.push_back(std::move(failure));
    }
}

SongFacts factsOf(const IndexFacts& facts) {
    return {facts.albumTag,   facts.disc,     facts.track,     facts.stars,
            facts.durationMs, facts.lossless, facts.coverBytes};
}

// A refresh of the files at `paths` (below the library folder) that leaves the index's other
// rows alone: a profile's files are only part of the library.
IndexRefresh refresh(RunContext& context, std::vector<std::u16string> paths) {
    RefreshOptions options;
    options.dropOthers = false;
    IndexRefresh songs = runIndex(context).Refresh(std::move(paths), options);
    noteWarnings(context, songs.warnings);
    return songs;
}

// The run's refresh: every kept file of the walk that a profile needing tags takes, so that
// the index is brought up to date and its rows read once, whatever number of profiles follow.
void refreshForRun(RunContext& context, std::span<const DeviceProfile> profiles) {
    RunState& run = context.run;
    run.RunSongs.made = true;
    std::vector<uint8_t> wanted(run.FileNameEnds.size(), 0);
    const size_t folders = std::min(static_cast<size_t>(run.FolderLast + 1),
                                    std::min(run.FolderListed.size(), run.FolderFileEnd.size()));
    const std::u16string_view names = run.FileNames;
    const auto nameOf = [&](uint32_t k) {
        const uint32_t from = k == 0 ? 0 : run.FileNameEnds[k - 1];
        return names.substr(from, run.FileNameEnds[k] - from);
    };
    // Each profile's filter in the run's table in turn; the current profile's is put back.
    const auto savedTable = run.ExtTable;
    const int16_t savedLast = run.ExtLast;
    const bool savedAnyCase = run.ExtAnyCase;
    for (const DeviceProfile& profile : profiles) {
        if (!profile.Options.NeedsTags())
            continue;
        run.ExtLast = -1;
        run.ExtAnyCase = profile.Options.extensionsAnyCase;
        ParseExtensions(run, profile.Extensions);
        for (size_t f = 0; f < folders; ++f) {
            if (run.FolderListed[f] == 0)
                continue;
            const std::u16string base = run.Folders[f] + u"\\";
            for (uint32_t k = run.FolderFileBegin[f]; k < run.FolderFileEnd[f]; ++k)
                if (wanted[k] == 0 && MatchesExtension(run, base, nameOf(k)))
                    wanted[k] = 1;
        }
    }
    run.ExtTable = savedTable;
    run.ExtLast = savedLast;
    run.ExtAnyCase = savedAnyCase;

    std::vector<std::u16string> paths;
    std::vector<uint32_t> numbers;
    for (size_t f = 0; f < folders; ++f)
        for (uint32_t k = run.FolderFileBegin[f]; k < run.FolderFileEnd[f]; ++k)
            if (wanted[k] != 0) {
                paths.push_back(
                    belowLibrary(run, run.Folders[f] + u"\\" + std::u16string(nameOf(k))));
                numbers.push_back(k);
            }
    std::vector<uint8_t>().swap(wanted);
    IndexRefresh songs = refresh(context, std::move(paths));
    run.RunSongs.files.assign(run.FileNameEnds.size(), SongFacts{kNotRefreshed, 0, 0, -1});
    for (size_t j = 0; j < numbers.size() && j < songs.facts.size(); ++j)
        run.RunSongs.files[numbers[j]] = factsOf(songs.facts[j]);
    run.RunSongs.albums = std::move(songs.albums);
}

} // namespace

void NoteLibrarySongs(RunContext& context, const ProfileOptions& options,
                      std::span<const DeviceProfile> profiles) {
    RunState& run = context.run;
    run.LibSongs.clear();
    run.AlbumTags.clear();
    run.DiscFolders.clear();
    if (!options.NeedsTags())
        return;
    if (!run.RunSongs.made)
        refreshForRun(context, profiles);
    const size_t count = static_cast<size_t>(run.LibFileLast + 1);
    run.LibSongs.resize(run.LibFiles.size());
    run.AlbumTags = run.RunSongs.albums;
    std::vector<size_t> others; // files the run's refresh did not cover
    for (size_t i = 0; i < count; ++i) {
        if (run.LibFiles.FolderOf(i) >= 0) {
            const uint32_t k = run.LibFiles.NameNumberOf(i);
            if (k < run.RunSongs.files.size() && run.RunSongs.files[k].albumTag != kNotRefreshed) {
                run.LibSongs[i] = run.RunSongs.files[k];
                continue;
            }
        }
        others.push_back(i);
    }
    if (others.empty())
        return;
    std::vector<std::u16string> paths;
    paths.reserve(others.size());
    for (size_t i : others)
        paths.push_back(belowLibrary(run, run.LibFiles[i]));
    IndexRefresh songs = refresh(context, std::move(paths));
    // Their albums by the numbers of the run's, new ones after those.
    std::unordered_map<std::u16string, int32_t> numberOf;
    for (size_t a = 0; a < run.AlbumTags.size(); ++a)
        numberOf.emplace(run.AlbumTags[a], static_cast<int32_t>(a));
    for (size_t o = 0; o < others.size() && o < songs.facts.size(); ++o) {
        SongFacts facts = factsOf(songs.facts[o]);
        if (facts.albumTag >= 0) {
            std::u16string& name = songs.albums[static_cast<size_t>(facts.albumTag)];
            const auto [at, added] =
                numberOf.emplace(name, static_cast<int32_t>(run.AlbumTags.size()));
            if (added)
                run.AlbumTags.push_back(name);
            facts.albumTag = at->second;
        }
        run.LibSongs[others[o]] = facts;
    }
}

std::vector<SongTags> LibraryTags(RunContext& context, const std::vector<std::u16string>& files) {
    if (files.empty())
        return {};
    std::vector<SongTags> tags = runIndex(context).Tags(files);
    noteWarnings(context, runIndex(context).Warnings());
    return tags;
}

void CloseLibraryIndex(RunState& run) {
    run.Index.reset();
    run.RunSongs = {};
}

} // namespace tl
