// One FLAC file encoded by sox and flac and tagged, copied N times onto the drive L:; each
// target converted by the Converter on a pool and by ffmpeg under xargs, each into a folder of
// its own, over a warm cache.
#include "ConvertBench.h"

#include "Measure.h"
#include "Shell.h"
#include "base/Text.h"
#include "convert/Converter.h"
#include "services/Services.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace tl::bench {

namespace {

// Times a thread pool of the program's converter against parallel ffmpeg processes over the same
// sources and prints one row per target. RunConvertRows makes the sources, maps L: to the work
// folder through a drive table, and only then creates the services. Each round runs ours() first
// and the shell command second, and the shortest time of each side counts. The names made here tie
// the parts together: makeSources writes files under them, and the pool's threads work them out
// again from a shared counter.
std::string nameOf(long i) {
    char name[32];
    // At least four digits, as in song0007; the longest possible long still fits the 32 bytes.
    std::snprintf(name, sizeof name, "song%04ld", i);
    return name;
}

// Builds one tagged file and copies it, so each source costs the same to decode. The folder must
// not hold these copies already, because fs::copy_file throws when its target exists.
bool makeSources(const fs::path& folder, long files, int seconds) {
    fs::create_directories(folder);
    const fs::path wav = folder / "noise.wav";
    const fs::path first = folder / (nameOf(0) + ".flac");
    // The && chain stops at the first tool that fails, so one exit code covers sox, flac and
    // metaflac.
    if (Sh("sox -n -r 44100 -c 2 -b 16 " + Quoted(wav) + " synth " + std::to_string(seconds) +
           " pinknoise vol 0.5 && flac --silent -o " + Quoted(first) + " " + Quoted(wav) +
           " && metaflac --set-tag=ARTIST=Artist --set-tag=ALBUM=Album --set-tag=TITLE=Title "
           "--set-tag=TRACKNUMBER=3 --set-tag=DATE=2001 --set-tag=GENRE=Rock " +
           Quoted(first)) != 0)
        return false;
    fs::remove(wav);
    for (long i = 1; i < files; ++i)
        fs::copy_file(first, folder / (nameOf(i) + ".flac"));
    return true;
}

// The codec and bit rate are stated twice, in `settings` and in `ffmpegCodec`; change them
// together, or the ratio compares different work.
struct Target {
    const char* name;
    ConversionSettings settings;
    const char* ffmpegCodec; // the same settings for ffmpeg
    // Names ffmpeg's output only; the converter's files take settings.Extension().
    const char* extension;
};

// Returns the seconds the pool needs for all files. A file that fails sets `failed` but does not
// stop the others, so the time is of use only when `failed` is false.
double ours(Services& services, const Target& target, long files, unsigned threads,
            const std::u16string& outFolder, bool& failed) {
    const Converter converter(services);
    std::atomic<long> next{0};
    std::atomic<bool> anyFailed{false};
    ConvertOptions options;
    options.replace = true;
    const double t = Seconds([&] {
        std::vector<std::thread> pool;
        for (unsigned i = 0; i < threads; ++i)
            pool.emplace_back([&] {
                // fetch_add gives each index to one thread, and a thread ends when it draws
                // `files` or more: with 200 files, 0 to 199 are converted once each.
                for (long n; (n = next.fetch_add(1)) < files;) {
                    const std::u16string name = Utf8ToUtf16(nameOf(n));
                    if (!converter.Convert(u"L:\\Sources\\" + name + u".flac",
                                           outFolder + u"\\" + name + target.settings.Extension(),
                                           target.settings, options))
                        anyFailed = true;
                }
            });
        // Joined inside the timed part, so the time runs to the end of the last file, and
        // anyFailed is read after all threads are done.
        for (auto& thread : pool)
            thread.join();
    });
    failed = anyFailed;
    return t;
}

} // namespace

int RunConvertRows(const ConvertBenchOptions& o) {
    const fs::path sources = o.work / "Sources";
    std::printf("building %ld FLAC files of %d s for the conversion rows...\n", o.files, o.seconds);
    std::fflush(stdout);
    // ffmpeg is looked for first, so nothing is built when it is missing.
    if (Sh("command -v ffmpeg >/dev/null") != 0 || !makeSources(sources, o.files, o.seconds)) {
        std::printf("conversion rows: the sources could not be made or ffmpeg is missing "
                    "(sox, flac and ffmpeg: scripts/setup)\n");
        return 1;
    }
    // The table puts L: on the work folder itself, so L:\Sources and L:\ours in the converter's
    // paths are the folders `Sources` and `ours` in it.
    const fs::path table = o.work / "drives.txt";
    std::ofstream(table) << "L 2 ready - " << o.work.string() << "\n";
    setenv("TUMBLELOAD_DRIVES", table.c_str(), 1);
    auto created = CreatePlatformServices();
    if (!created)
        return 1;
    Services& services = *created.value();
    const unsigned threads = CoresOfThisProcess();
    // Warm the cache with the sources.
    Sh("cat " + Quoted(sources) + "/*.flac > /dev/null");

    const Target targets[] = {
        {"MP3 CBR 192 kbps", {TargetCodec::Mp3, 192}, "-c:a libmp3lame -b:a 192k", ".mp3"},
        {"AAC 192 kbps", {TargetCodec::Aac, 192}, "-c:a aac -b:a 192k", ".m4a"},
        {"Opus 128 kbps",
         {TargetCodec::Opus, 128},
         "-c:a libopus -b:a 128k -vbr constrained",
         ".opus"},
    };
    for (const Target& target : targets) {
        const fs::path oursOut = o.work / "ours";
        const fs::path theirsOut = o.work / "ffmpeg";
        // Larger than any real time, so the first round replaces it.
        double tOurs = 1e300, tTheirs = 1e300;
        // At least one round, even when `repeats` is zero or negative; otherwise the start values
        // would be printed.
        for (int r = 0; r < std::max(1, o.repeats); ++r) {
            // Both folders are emptied for each round, because the count of ffmpeg's files below
            // would include leftovers of an earlier target.
            fs::remove_all(oursOut);
            fs::remove_all(theirsOut);
            fs::create_directories(oursOut);
            fs::create_directories(theirsOut);
            bool failed = false;
            tOurs = std::min(tOurs, ours(services, target, o.files, threads, u"L:\\ours", failed));
            if (failed) {
                std::printf("conversion rows: the converter failed on a file\n");
                return 1;
            }
            // ffmpeg one file per process, one thread each, as many at once as there are cores;
            // the tags carried as the converter carries them.
            const std::string command =
                "cd " + Quoted(sources) + " && ls *.flac | xargs -P " + std::to_string(threads) +
                " -n 1 sh -c 'exec ffmpeg -nostdin -v error -threads 1 -i \"$0\" -map 0:a " +
                target.ffmpegCodec + " -map_metadata 0 -y " + Quoted(theirsOut) + "/\"${0%.flac}" +
                target.extension + "\"'";
            tTheirs = std::min(tTheirs, Seconds([&] { Sh(command); }));
        }
        // The command's exit code is not used; files that ffmpeg did not create in the last round
        // show up here as a short count.
        long made = 0;
        for (const auto& entry : fs::directory_iterator(theirsOut))
            made += entry.is_regular_file();
        if (made != o.files) {
            std::printf("conversion rows: ffmpeg made %ld of %ld files\n", made, o.files);
            return 1;
        }
        // Seconds of sound converted: 200 files of 10 s are 2000 s, and a run of 4 s is then 500x
        // real time.
        const double audio = double(o.files) * o.seconds;
        // The ratio is ffmpeg's time over the converter's, so above 1 the converter is faster: 5 s
        // against 4 s gives 1.25.
        std::printf("conversion of %ld FLAC files of %d s to %s on %u threads: %.3f s (%.0fx "
                    "real time); xargs -P %u ffmpeg: %.3f s (%.0fx); ratio %.2f (target >= 0.9)\n",
                    o.files, o.seconds, target.name, threads, tOurs, audio / tOurs, threads,
                    tTheirs, audio / tTheirs, tTheirs / tOurs);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace tl::bench
