// The songs' tags in a run, from the library index.
#include "engine/LibrarySongs.h"

#include "library/LibraryIndex.h"
#include "services/Services.h"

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

} // namespace

void NoteLibrarySongs(RunContext& context, const ProfileOptions& options) {
    RunState& run = context.run;
    run.LibSongs.clear();
    run.AlbumTags.clear();
    if (!options.NeedsTags())
        return;
    const size_t count = static_cast<size_t>(run.LibFileLast + 1);
    std::vector<std::u16string> paths;
    paths.reserve(count);
    for (size_t i = 0; i < count; ++i)
        paths.push_back(belowLibrary(run, run.LibFiles[i]));
    RefreshOptions refresh;
    refresh.dropOthers = false; // another profile's extensions take other files
    IndexRefresh songs = runIndex(context).Refresh(std::move(paths), refresh);
    noteWarnings(context, songs.warnings);
    run.LibSongs.resize(run.LibFiles.size());
    for (size_t i = 0; i < count && i < songs.facts.size(); ++i) {
        const IndexFacts& facts = songs.facts[i];
        run.LibSongs[i] = {facts.albumTag, facts.disc,       facts.track,
                           facts.stars,    facts.durationMs, facts.lossless};
    }
    run.AlbumTags = std::move(songs.albums);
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
}

} // namespace tl
