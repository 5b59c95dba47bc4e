// The benchmark's rows for the album draw and the weighted draw.
#include "Draws.h"

#include "Measure.h"
#include "Shell.h"
#include "engine/PickFiles.h"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace tl::bench {

// Times PickFiles with the album and the star options against a plain pick over the same library.
// DrawRows first has MakeSongFacts fill one SongFacts per library file and the list of album tags;
// the values follow from file index and folder number, so the same library gets the same facts
// again. LibFiles must be filled before. Picked is reset ahead of each pick and the count is read
// from SelLast right after it. The invented facts are cleared at the end, so that nothing later
// takes them for the library's own.
void MakeSongFacts(RunState& run) {
    run.AlbumTags.clear();
    run.LibSongs.assign(run.LibFiles.size(), {});
    std::unordered_map<int64_t, int32_t> tagOfFolder;
    for (size_t i = 0; i < run.LibFiles.size(); ++i) {
        SongFacts& song = run.LibSongs[i];
        const int64_t folder = run.LibFiles.FolderOf(i);
        // Runs from -1 to 5: index 0 gives -1, index 6 gives 5.
        song.stars = static_cast<int8_t>(static_cast<int>(i % 7) - 1);
        // 7 and 20 share no factor, so 20 files in a row get all tracks from 1 to 20, in the order
        // 1, 8, 15, 2 and so on.
        song.track = static_cast<int16_t>((i * 7) % 20 + 1);
        // Folders 3, 7, 11 and so on keep the default albumTag.
        if (folder % 4 == 3)
            continue;
        // The size before the push is the index that a new tag will get; a folder seen before
        // keeps its first one.
        const auto [at, added] =
            tagOfFolder.emplace(folder, static_cast<int32_t>(run.AlbumTags.size()));
        // Folder 0 ends in Aa and folder 28 in Cb. The letters repeat after 676 folders, but each
        // folder still has an entry of its own.
        if (added)
            run.AlbumTags.push_back(u"Artist - Album " + std::u16string(1, u'A' + folder % 26) +
                                    std::u16string(1, u'a' + folder / 26 % 26));
        song.albumTag = at->second;
    }
}

void DrawRows(RunContext& context, int repeats) {
    RunState& run = context.run;
    MakeSongFacts(run);
    int64_t libraryBytes = 0;
    // A file whose length cannot be read counts as 0 bytes.
    for (size_t i = 0; i < run.LibFiles.size(); ++i)
        libraryBytes += context.services.FileLength(run.LibFiles[i]).valueOr(0);
    const auto libraryMB = static_cast<int32_t>(libraryBytes / 1048576);

    struct Row {
        const char* what;
        ProfileOptions options;
    };
    ProfileOptions albums;
    albums.fill = FillMode::Albums;
    ProfileOptions weighted;
    weighted.favourRated = true;
    const Row rows[] = {{"album draw", albums}, {"weighted draw", weighted}};
    // The print below knows the case where all fits by the same 1 << 30, so change both together.
    // The other capacity is a whole-number quarter: 1000 MB gives 250.
    for (const Row& row : rows)
        for (const int32_t capacityMB : {1 << 30, libraryMB / 4}) {
            std::vector<double> songs, drawn;
            int32_t songFiles = 0, drawnFiles = 0;
            for (int r = 0; r < repeats; ++r) {
                songs.push_back(Seconds([&] {
                    // The reset is inside the timed part on both sides, so it weighs on them
                    // alike.
                    run.Picked.assign(run.LibFiles.size(), 0);
                    PickFiles(context, capacityMB);
                }));
                songFiles = run.SelLast + 1;
                // Drawn second, so that SelAlbums in the print below still belongs to this draw.
                drawn.push_back(Seconds([&] {
                    run.Picked.assign(run.LibFiles.size(), 0);
                    PickFiles(context, capacityMB, row.options);
                }));
                drawnFiles = run.SelLast + 1;
            }
            const double tSongs = Median(songs), tDrawn = Median(drawn);
            std::printf("%s of %zu files, %s: %.3f s (%d files, %zu albums) against the song "
                        "draw's %.3f s (%d files); ratio %.2f (target <= 1.5)\n",
                        row.what, run.LibFiles.size(),
                        capacityMB == (1 << 30) ? "all fit" : "a quarter fits", tDrawn, drawnFiles,
                        run.SelAlbums.size(), tSongs, songFiles, tDrawn / tSongs);
            std::fflush(stdout);
        }
    run.LibSongs.clear();
    run.AlbumTags.clear();
}

} // namespace tl::bench
