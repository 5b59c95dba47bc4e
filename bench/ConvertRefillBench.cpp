// FLAC sources made with sox, a library drive L: and a device drive E: in the work folder; the
// refills run in this process through the engine, as a run of the command line does.
#include "ConvertRefillBench.h"

#include "base/Text.h"
#include "engine/RunObserver.h"
#include "engine/StartRun.h"
#include "services/Clock.h"
#include "services/Services.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace tl::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Measures refills in stages that build on one another. The first refills convert everything, fill
// the cache and leave MP3 files on the device; those files become a library of their own, so that
// a refill from the cache and a plain refill then copy the same data. Each goes through refill(),
// which empties the device folder, runs the engine once and returns a Timed. The run itself sees a
// clock that stands still, while steady_clock around StartRun gives the real time and FirstCopy
// notes the first landed file.
class StillClock : public tl::Clock {
public:
    uint64_t Ticks() override { return 7; }
};

// The time of the first landed file.
class FirstCopy : public RunObserver {
public:
    void FileCopied(const std::u16string&, int64_t bytes) override {
        // Only the first call sets the time; the bytes of each call are added up.
        if (!first)
            first = Clock::now();
        copied += bytes;
    }
    // Stays empty when no file landed, which refill() turns into 0 seconds.
    std::optional<Clock::time_point> first;
    int64_t copied = 0;
};

// The device is the same for both sides of a row; only the extensions and the conversion differ.
// Without `convert` the options keep their defaults.
DeviceProfile profile(std::u16string extensions, bool convert) {
    DeviceProfile p;
    p.Name = u"Player";
    p.DriveKind = 1;
    p.DestPath = u"E:\\Player";
    p.DestSubPath = u"\\Player";
    p.ReSearch = 1;
    p.Extensions = std::move(extensions);
    // Far more than the sources hold, so capacity leaves no file out.
    p.CapacityMB = 1000000;
    if (convert) {
        p.Options.convert = ConvertMode::Lossless;
        p.Options.convertTo = ConvertTarget::Mp3;
        p.Options.convertKbps = 192;
    }
    return p;
}

// The result of one refill. The times and counts can be compared only when `ok` is set.
struct Timed {
    double seconds = 0;
    double firstSeconds = 0;
    int64_t bytes = 0;
    // Files really converted in this run; 0 in a converting refill means that the cache supplied
    // them all.
    int64_t conversions = 0;
    bool ok = false;
};

// One refill of `p` onto an emptied device folder.
Timed refill(Services& services, const fs::path& work, const std::u16string& library,
             const DeviceProfile& p, const std::u16string& cache) {
    fs::remove_all(work / "E" / "Player");
    fs::create_directories(work / "E" / "Player");
    SetParState settings;
    settings.Header.LibraryPath = library;
    settings.IndexPath = u"L:\\tumbleload-library.sqlite";
    // Empty for the plain refills, which convert nothing.
    settings.ConvertedPath = cache;
    settings.Devices.push_back(p);
    // Must agree with the number of entries in Devices.
    settings.Header.DeviceCount = 1;
    SilentDisplay quiet;
    StillClock clock;
    RunState run;
    FirstCopy observer;
    RunContext context{settings, services, quiet, clock, run, &observer};
    // Only StartRun is timed; emptying the folder and building the settings stay outside.
    const auto start = Clock::now();
    const RunReport report = StartRun(context);
    const auto end = Clock::now();
    Timed t;
    t.seconds = std::chrono::duration<double>(end - start).count();
    t.firstSeconds =
        observer.first ? std::chrono::duration<double>(*observer.first - start).count() : 0;
    t.bytes = observer.copied;
    t.conversions = run.Convert.made;
    // A run that finished its device but reported a failed file does not count, since it moved
    // fewer bytes.
    t.ok = report.devicesDone == 1 && report.failures.empty();
    if (!t.ok)
        for (const RunFailure& f : report.failures)
            std::fprintf(stderr, "  %s: %s\n", Utf16ToUtf8(f.path).c_str(),
                         Utf16ToUtf8(f.reason).c_str());
    return t;
}

// Takes a copy, so that sorting leaves the caller's order alone. The list must not be empty. An
// even count gives the mean of the middle two: 4, 1, 3, 2 gives 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The two refills of the second row again, `turns` times each, one after the other: on a shared
// machine a best of three on each side moves more than what the row measures, medians of many
// turns far less.
int medianTurns(Services& services, const fs::path& work, const std::u16string& cache, long turns) {
    // `more` keeps the difference within each turn; its median need not equal the difference of
    // the two medians, and a slow spell that covers a whole turn largely cancels out in it.
    std::vector<double> cached, plain, more;
    for (long t = 0; t < turns; ++t) {
        const Timed c = refill(services, work, u"L:\\Flac", profile(u".mp3;.flac", true), cache);
        const Timed p = refill(services, work, u"L:\\Plain", profile(u".mp3", false), u"");
        // Any conversion means that the cache did not supply the file, and the turn would then
        // measure the encoder.
        if (!c.ok || !p.ok || c.conversions != 0)
            return 1;
        cached.push_back(c.seconds);
        plain.push_back(p.seconds);
        more.push_back(c.seconds - p.seconds);
    }
    // The ratio is plain over cached: 90 ms against 100 ms prints 0.90.
    std::printf("the same in %ld turns of each: medians %.1f ms against %.1f ms: %.2f; the refill "
                "from the cache takes %.1f ms more (median of the turns)\n",
                turns, 1000 * median(cached), 1000 * median(plain), median(plain) / median(cached),
                1000 * median(more));
    std::fflush(stdout);
    return 0;
}

} // namespace

int RunConvertRefillRows(const ConvertRefillOptions& o) {
    const fs::path work = o.work;
    fs::create_directories(work / "L" / "Flac");
    fs::create_directories(work / "L" / "Plain");
    fs::create_directories(work / "E" / "Player");
    const fs::path table = work / "drives.txt";
    // The drive table and its variable are set before the services are created, and all L: and E:
    // paths below rely on these two lines.
    std::ofstream(table) << "L 2 ready - " << (work / "L").string() << "\n"
                         << "E 1 ready - " << (work / "E").string() << "\n";
    setenv("TUMBLELOAD_DRIVES", table.c_str(), 1);
    const fs::path one = work / "one.flac";
    // The path stands in single quotes, so the work folder's path must not contain one.
    const std::string sox =
        "sox -n -r 44100 -c 2 -b 16 '" + one.string() + "' synth 30 pinknoise vol 0.5 2>/dev/null";
    if (std::system(sox.c_str()) != 0) {
        std::printf("converting refill: sox cannot make the sources, rows left out\n");
        return 1;
    }
    // All sources have the same sound under different names. copy_file throws on an existing
    // target, so the work folder must start out fresh.
    for (long i = 0; i < o.files; ++i)
        fs::copy_file(one, work / "L" / "Flac" / ("Song " + std::to_string(i) + ".flac"));
    auto made = CreatePlatformServices();
    if (!made) {
        std::fprintf(stderr, "%s\n", Utf16ToUtf8(made.error().message).c_str());
        return 1;
    }
    Services& services = *made.value();
    // On disk this is the folder `converted` in the work folder's L, which the loop below deletes.
    const std::u16string cache = u"L:\\converted";

    // A converting refill from an empty cache: the first file lands long before the last.
    Timed cold;
    for (int r = 0; r < std::max(1, o.repeats); ++r) {
        // Without this, the second round would take its files from the cache and convert nothing.
        fs::remove_all(work / "L" / "converted");
        const Timed t = refill(services, work, u"L:\\Flac", profile(u".mp3;.flac", true), cache);
        if (!t.ok)
            return 1;
        // The first round must be taken as it is: a fresh Timed has 0 seconds, which no refill
        // could beat.
        if (r == 0 || t.seconds < cold.seconds)
            cold = t;
    }
    std::printf("converting refill of %ld FLAC files of 30 s to MP3 192k, all converted: %.2f s "
                "in all, the first file landed after %.2f s (%.0f %% of the whole; pipelined "
                "when well below 100 %%), %lld conversions\n",
                o.files, cold.seconds, cold.firstSeconds,
                cold.seconds > 0 ? 100.0 * cold.firstSeconds / cold.seconds : 0.0,
                static_cast<long long>(cold.conversions));

    // The converted files, as plain MP3 files of a library of their own, for the plain copy.
    for (const fs::directory_entry& e : fs::directory_iterator(work / "E" / "Player"))
        if (e.path().extension() == ".mp3")
            fs::copy_file(e.path(), work / "L" / "Plain" / e.path().filename());

    // The cache is still full from the last converting round, and Plain now holds the same MP3
    // files.
    Timed cached, plain;
    // The two sides take turns within each round, so that a slow spell of the machine is less
    // likely to hit one side alone.
    for (int r = 0; r < std::max(1, o.repeats); ++r) {
        const Timed c = refill(services, work, u"L:\\Flac", profile(u".mp3;.flac", true), cache);
        const Timed p = refill(services, work, u"L:\\Plain", profile(u".mp3", false), u"");
        if (!c.ok || !p.ok || c.conversions != 0)
            return 1;
        if (r == 0 || c.seconds < cached.seconds)
            cached = c;
        if (r == 0 || p.seconds < plain.seconds)
            plain = p;
    }
    // Bytes landed per second; the lower bound keeps a time of zero from dividing by zero.
    const double cachedRate = static_cast<double>(cached.bytes) / std::max(cached.seconds, 1e-9);
    const double plainRate = static_cast<double>(plain.bytes) / std::max(plain.seconds, 1e-9);
    std::printf("refill whose conversions all come from the cache: %.1f MiB/s against the plain "
                "copy's %.1f MiB/s of the same files: %.2f (target >= 0.9)\n",
                cachedRate / 1048576.0, plainRate / 1048576.0, cachedRate / plainRate);
    std::fflush(stdout);
    // With no turns asked for, the medians are left out, and median() is thus never given an empty
    // list.
    return o.turns > 0 ? medianTurns(services, work, cache, o.turns) : 0;
}

} // namespace tl::bench
