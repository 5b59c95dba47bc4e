// Tagged MP3 files made from one encoded sine, one tagged copy per album and a hundred copies
// of that per folder; the drive L: is the library, the index beside it.
#include "IndexBench.h"

#include "Measure.h"
#include "ParallelReads.h"
#include "base/Text.h"
#include "engine/FindFolderC.h"
#include "library/LibraryIndex.h"
#include "library/TagReader.h"
#include "services/Clock.h"
#include "services/Services.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>
#include <thread>

namespace fs = std::filesystem;

namespace tl::bench {

namespace {

// Both the path list and the folders on disk divide by this, so they agree on which album holds a
// track.
constexpr long filesPerFolder = 100;
constexpr const char16_t* library = u"L:\\Tagged";
constexpr const char16_t* indexPath = u"L:\\tumbleload-library.sqlite";

// The track number is the file's index in the whole library and does not restart per album: 250
// gives "Album 2/Track 250.mp3".
std::string relativeOf(long i) {
    return "Album " + std::to_string(i / filesPerFolder) + "/Track " + std::to_string(i) + ".mp3";
}

// Paths below the library folder with the backslashes of a drive path, in the order of their
// index; callers put the library in front where a whole path is needed.
std::vector<std::u16string> relativePaths(long files) {
    std::vector<std::u16string> paths;
    paths.reserve(static_cast<size_t>(files));
    for (long i = 0; i < files; ++i) {
        std::string p = relativeOf(i);
        std::replace(p.begin(), p.end(), '/', '\\');
        paths.push_back(Utf8ToUtf16(p));
    }
    return paths;
}

// Maps L: to this folder. The stream is a temporary, so the table is written and closed before the
// variable names it. Both callers do this before they make the services.
void useDrives(const fs::path& work) {
    const fs::path table = work / "drives.txt";
    std::ofstream(table) << "L 2 ready - " << work.string() << "\n";
    setenv("TUMBLELOAD_DRIVES", table.c_str(), 1);
}

// Ends the process when the services cannot be made, so callers use the result without a check.
std::unique_ptr<Services> services() {
    auto s = CreatePlatformServices();
    if (!s) {
        std::fprintf(stderr, "%s\n", Utf16ToUtf8(s.error().message).c_str());
        std::exit(1);
    }
    return std::move(s.value());
}

// Gives false at the first step that fails and leaves what was made so far. The copies do not
// overwrite, so the folder must be free of an earlier library.
bool makeLibrary(const fs::path& root, long files) {
    const fs::path wav = root / "sine.wav";
    const fs::path mp3 = root / "sine.mp3";
    fs::create_directories(root);
    if (std::system(("sox -n -r 44100 -c 2 '" + wav.string() +
                     "' synth 1 sine 440 && lame "
                     "--quiet '" +
                     wav.string() + "' '" + mp3.string() + "'")
                        .c_str()) != 0)
        return false;
    // Rounds up to whole folders: 250 files give albums 0, 1 and 2, the last one half full.
    for (long album = 0; album * filesPerFolder < files; ++album) {
        const fs::path folder = root / "Tagged" / ("Album " + std::to_string(album));
        fs::create_directories(folder);
        const fs::path first =
            folder / ("Track " + std::to_string(album * filesPerFolder) + ".mp3");
        fs::copy_file(mp3, first);
        TagLib::FileRef ref(first.c_str());
        if (ref.isNull())
            return false;
        TagLib::PropertyMap map;
        // Ten albums in a row share an artist: albums 0 to 9 have "Artist 0", album 10 starts
        // "Artist 1".
        map.replace("ARTIST", TagLib::String("Artist " + std::to_string(album / 10)));
        map.replace("ALBUMARTIST", TagLib::String("Artist " + std::to_string(album / 10)));
        map.replace("ALBUM", TagLib::String("Album " + std::to_string(album)));
        map.replace("TITLE", TagLib::String("A song of some length"));
        map.replace("TRACKNUMBER", TagLib::String("3/12"));
        map.replace("GENRE", TagLib::String("Rock"));
        map.replace("DATE", TagLib::String("2001"));
        map.replace("FMPS_RATING", TagLib::String("0.6"));
        ref.file()->setProperties(map);
        // The tags must be on disk before the loop below, which copies this file byte for byte.
        if (!ref.save())
            return false;
        // Starts after the tagged first track and stops at the library's end: with 250 files,
        // album 2 gets copies 201 to 249.
        for (long i = album * filesPerFolder + 1; i < std::min(files, (album + 1) * filesPerFolder);
             ++i)
            fs::copy_file(first, folder / ("Track " + std::to_string(i) + ".mp3"));
    }
    fs::remove(wav);
    fs::remove(mp3);
    return true;
}

// User and system time of all threads of this process, ended ones included. Child processes still
// running are not in it, so the difference of two calls is the work done here between them.
double cpuSeconds() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

// SQLite's write-ahead log and shared memory file go with the database, since they belong to that
// one alone. A file that is not there is no error, so the first round needs no special case.
void removeIndex(const fs::path& work) {
    for (const char* tail : {"", "-wal", "-shm"})
        fs::remove(work / (std::string("tumbleload-library.sqlite") + tail));
}

// Times the engine's own listing of the library, the yardstick for the refresh. State and settings
// are new in each call, so no round starts with the folders of the one before.
double walk(Services& svc) {
    SetParState settings;
    SilentDisplay display;
    SystemClock clock;
    RunState run;
    RunContext context{settings, svc, display, clock, run};
    return Seconds([&] {
        BeginFolders(context, library);
        CollectFolders(context, run.Folders[0]);
    });
}

} // namespace

// Gives 1 only when the library cannot be made; a missed target shows in the printed ratio alone.
// The order matters: the first index leaves the complete database that the refresh rows and the
// memory child work on.
int RunIndexRows(const IndexBenchOptions& o) {
    // Only this folder below `work` is ever removed.
    const fs::path root = o.work / "tumbleload-index-bench";
    // The file count is part of the marker's name, so a library of another size is not reused but
    // built anew.
    const fs::path made = root / ("made-" + std::to_string(o.files));
    if (!o.reuse || !fs::exists(made)) {
        std::printf("building %ld tagged MP3 files for the library index...\n", o.files);
        std::fflush(stdout);
        fs::remove_all(root);
        if (!makeLibrary(root, o.files)) {
            std::printf("library index rows: the tagged files could not be made (sox and "
                        "lame?)\n");
            return 1;
        }
        // Written last, so a build that broke off leaves no marker and the next run starts over.
        std::ofstream{made};
    }
    // The root, not `o.work`: this makes L:\Tagged the folder just built and puts the index where
    // removeIndex(root) looks for it.
    useDrives(root);
    auto svc = services();
    const std::vector<std::u16string> paths = relativePaths(o.files);

    // TagLib on one thread over the same files, as the index reads them.
    std::vector<std::u16string> natives;
    for (const std::u16string& p : paths)
        natives.push_back(svc->NativePathText(std::u16string(library) + u"\\" + p).value_or(u""));
    const double tSingle = Best(o.repeats, [&] {
        for (const std::u16string& n : natives)
            (void)ReadSongTags(n);
    });
    const double singleRate = static_cast<double>(o.files) / tSingle;

    const unsigned cores = CoresOfThisProcess();
    // One native path per line for the reader processes; the block closes the stream, so the list
    // is complete on disk before they start.
    const fs::path pathsFile = root / "natives.txt";
    {
        std::ofstream out(pathsFile);
        for (const std::u16string& n : natives)
            out << Utf16ToUtf8(n) << "\n";
    }
    // The index and the separate readers take turns, so that both meet the same machine.
    double cpuFirst = 0, tFirst = 1e300, tApart = 1e300;
    for (int i = 0; i < std::max(1, o.repeats); ++i) {
        // A result of zero or less counts as no measurement; if no round gives one, `tApart` keeps
        // its start value and the row is left out below.
        const double apart = ParallelReadSeconds(o.self, pathsFile, o.files, cores);
        if (apart > 0)
            tApart = std::min(tApart, apart);
        // Taken after the separate readers are done, so that only the index's work falls between
        // the two readings.
        const double cpuBefore = cpuSeconds();
        const double first = Seconds([&] {
            // Without this, later rounds would find the tags already stored and measure a refresh.
            // The index lives only inside the lambda, so it is closed again before the next
            // removal, and its closing is timed too.
            removeIndex(root);
            LibraryIndex index(*svc, indexPath, library);
            const IndexRefresh r = index.Refresh(StampLibraryFiles(*svc, library, paths));
            if (r.tagsRead != paths.size() || !r.warnings.empty())
                std::printf("first index: %zu read, %zu warnings\n", r.tagsRead, r.warnings.size());
        });
        if (first < tFirst) {
            // The processor time is kept from the fastest round, so that both figures describe the
            // same run.
            tFirst = first;
            cpuFirst = cpuSeconds() - cpuBefore;
        }
    }
    // The ratio compares with perfect scaling: at 1000 files/s on one thread and 8 cores, 6400
    // files/s give 0.80.
    const double firstRate = static_cast<double>(o.files) / tFirst;
    std::printf("first index of %ld tagged files: %.3f s (%.0f files/s); TagLib on one thread: "
                "%.3f s (%.0f files/s) x %u cores; ratio %.2f (target >= 0.8)\n",
                o.files, tFirst, firstRate, tSingle, singleRate, cores,
                firstRate / (singleRate * cores));
    // Here a ratio above 1 means the index was faster than the separate readers: 2.0 s for them
    // against 2.5 s for the index gives 0.80.
    if (tApart < 1e300)
        std::printf("  against %u one-thread readers in processes of their own at once: %.3f s "
                    "(%.0f files/s, %.1f x one thread's rate); ratio %.2f\n",
                    cores, tApart, o.files / tApart, tSingle / tApart, tApart / tFirst);
    // On a machine that others use too, the cores the pool got: its processor time against the
    // time on one thread tells what the threads cost beyond the reads themselves.
    std::printf("  (the first index used %.2f s of processor time, %.1f cores on average; "
                "one thread's reads %.2f s)\n",
                cpuFirst, cpuFirst / tFirst, tSingle);
    std::fflush(stdout);

    double tWalk = 1e300;
    for (int i = 0; i < std::max(1, o.repeats); ++i)
        tWalk = std::min(tWalk, walk(*svc));
    // The stamps measured by the refresh itself, while it reads the rows (the paths copied
    // before the clock starts: the engine builds them from its walk).
    double tRefresh = 1e300;
    for (int i = 0; i < std::max(1, o.repeats); ++i) {
        std::vector<std::u16string> copy = paths;
        tRefresh = std::min(tRefresh, Seconds([&] {
                                LibraryIndex index(*svc, indexPath, library);
                                // The index is complete by now and the files are unchanged, so a
                                // tag read here means the figure is not that of a plain refresh;
                                // the line below reports it.
                                const IndexRefresh r = index.Refresh(std::move(copy));
                                if (r.tagsRead != 0)
                                    std::printf("refresh: %zu read\n", r.tagsRead);
                            }));
    }
    const double tStamps = Best(o.repeats, [&] { (void)StampLibraryFiles(*svc, library, paths); });
    std::printf("index refresh of the unchanged %ld files: %.3f s (the stamps alone %.3f s); "
                "the plain walk: %.3f s; ratio %.2f (target <= 1.3); walk and refresh against "
                "the walk: %.2f\n",
                o.files, tRefresh, tStamps, tWalk, tRefresh / tWalk, (tWalk + tRefresh) / tWalk);
    std::fflush(stdout);

    // A process of its own, because memory this one has already used would blur the figures. It
    // gets the root, as it maps L: to its argument directly.
    const std::string command = std::string(o.self) + " --index-memory-child '" + root.string() +
                                "' " + std::to_string(o.files);
    FILE* child = popen(command.c_str(), "r");
    double resident = 0, peak = 0;
    if (child) {
        // The child prints exactly two numbers; if it ended early, both figures go back to 0
        // rather than half a result.
        if (std::fscanf(child, "%lf %lf", &resident, &peak) != 2)
            resident = peak = 0;
        pclose(child);
    }
    std::printf("memory per indexed file: %.0f bytes held after a refresh, %.0f at its peak "
                "(target <= 400)\n",
                resident, peak);
    std::fflush(stdout);
    return 0;
}

// Runs in the child process. Its standard output is read by the parent as two numbers, so nothing
// else may be printed there first.
int IndexMemoryChild(const fs::path& work, long files) {
    useDrives(work);
    auto svc = services();
    // What the engine holds anyway (the walk's listings) stands in for by the stamped list,
    // made before the figure starts.
    std::vector<IndexedFile> stamped = StampLibraryFiles(*svc, library, relativePaths(files));
    const long before = StatusKiB("VmRSS:");
    const long peakBefore = StatusKiB("VmHWM:");
    LibraryIndex index(*svc, indexPath, library);
    const IndexRefresh r = index.Refresh(stamped);
    // `index` and `r` are still alive here, so what they hold is counted.
    const long after = StatusKiB("VmRSS:");
    const long peak = StatusKiB("VmHWM:");
    const double n = static_cast<double>(r.facts.size());
    // KiB to bytes per file: growth of 3000 KiB over 10000 files is 307.2. The peak is that of the
    // whole process, so one reached while stamping counts too.
    std::printf("%.1f %.1f\n", (after - before) * 1024.0 / n,
                (std::max(peak, peakBefore) - before) * 1024.0 / n);
    return 0;
}

} // namespace tl::bench
