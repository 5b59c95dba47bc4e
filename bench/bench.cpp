// Benchmark: the library walk and scan against find, the selection, the copy phase against
// cp, and the memory a run needs per library file; then whole refills by tumbleload-cli against
// what a user would script (EndToEnd.cpp). Everything is measured in the same run.
// With --load: whole runs over a large library and many devices, three in one process, for the
// peak memory per library file and whether it stays the same from run to run.
#include "ConvertBench.h"
#include "ConvertRefillBench.h"
#include "Draws.h"
#include "EndToEnd.h"
#include "IndexBench.h"
#include "Measure.h"
#include "ParallelReads.h"
#include "base/Text.h"
#include "engine/FindFilesC.h"
#include "engine/FindFolderC.h"
#include "engine/PickFiles.h"
#include "engine/StartRun.h"
#include "services/Clock.h"
#include "services/Services.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tl;
using tl::bench::Best;
using tl::bench::Seconds;
using tl::bench::StatusKiB;

namespace {

struct Options {
    long files = 100000;
    long folders = 5000;
    long copyFiles = 200;
    long copyMiB = 1024;
    int repeats = 3;
    fs::path work;
    bool keep = false;
    bool load = false;
    long devices = 20;
    long largeFiles = 1000000; // the large library of the walk and selection figures; 0: none
    long refillMB = 64;
    double e2eScale = 1.0; // of the end-to-end set-ups; 0: no end-to-end rows
    std::string e2eRow;    // only the end-to-end rows whose title holds this
    bool e2eOnly = false;
    bool drawsOnly = false;   // only the library and the rows of the album and weighted draws
    long indexFiles = 100000; // tagged files of the library index's rows; 0: none
    bool indexOnly = false;
    long convertFiles = 200; // FLAC files of the conversion rows; 0: none
    int convertSeconds = 10;
    bool convertOnly = false;
    std::string indexWork; // a kept folder for the index's library, made once
    std::string cli = TUMBLELOAD_BENCH_CLI;
    long refillConvertFiles = 48; // FLAC sources of the converting refill's rows; 0: none
    long refillTurns = 0;         // turns of the refill from the cache for medians; 0: none
};

int shell(const std::string& command) {
    return std::system(command.c_str());
}

std::string quote(const fs::path& p) {
    return "'" + p.string() + "'";
}

// A library of `files` small files in `folders` folders, three levels deep, half of them .mp3.
void makeLibrary(const fs::path& root, long files, long folders) {
    static const char* extensions[] = {".mp3", ".wma", ".mp3", ".jpg",
                                       ".mp3", ".m4a", ".mp3", ".txt"};
    std::vector<fs::path> dirs;
    for (long f = 0; f < folders; ++f) {
        const fs::path d = root / ("Artist " + std::to_string(f / 100)) /
                           ("Album " + std::to_string(f / 10)) / ("Disc " + std::to_string(f));
        fs::create_directories(d);
        dirs.push_back(d);
    }
    for (long i = 0; i < files; ++i) {
        const fs::path p = dirs[static_cast<size_t>(i % folders)] /
                           ("Track " + std::to_string(i) + extensions[i % 8]);
        std::ofstream(p, std::ios::binary) << "0123456789abcdef" << i;
        // Sparse sizes of 16 to 112 KiB give the selection real budgets at no disk cost.
        fs::resize_file(p, static_cast<uintmax_t>(16384 + (i * 7919) % 98304));
    }
}

void makeCopySet(const fs::path& root, long files, long mib) {
    fs::create_directories(root);
    const size_t size = static_cast<size_t>(mib) * 1048576 / static_cast<size_t>(files);
    std::string block(size, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 131 + 7);
    for (long i = 0; i < files; ++i) {
        block[0] = static_cast<char>(i);
        std::ofstream(root / ("Song " + std::to_string(i) + ".mp3"), std::ios::binary) << block;
    }
}

void writeDrives(const Options& o) {
    const fs::path table = o.work / "drives.txt";
    std::ofstream out(table);
    out << "L 2 ready - " << (o.work / "lib").string() << "\n";
    out << "E 1 ready - " << (o.work / "dev").string() << "\n";
    out << "F 1 ready - " << (o.work / "copy").string() << "\n";
    out.close();
    setenv("TUMBLELOAD_DRIVES", table.c_str(), 1);
}

std::unique_ptr<Services> services() {
    auto s = CreatePlatformServices();
    if (!s) {
        std::fprintf(stderr, "%s\n", Utf16ToUtf8(s.error().message).c_str());
        std::exit(1);
    }
    return std::move(s.value());
}

// The walk of `library` and one device's library scan for `extensions`, as a run does them.
void walkAndScan(RunContext& context, const std::u16string& library,
                 const std::u16string& extensions) {
    RunState& run = context.run;
    BeginFolders(context, library);
    CollectFolders(context, run.Folders[0]);
    run.ExtLast = -1;
    ParseExtensions(run, extensions);
    CollectLibraryFiles(context);
}

// The walk plus one device's library scan and selection, as a run does them.
void scanAndPick(Services& svc, RunState& run, int32_t capacityMB,
                 const std::u16string& library = u"L:\\Library") {
    SetParState settings;
    SilentDisplay display;
    SystemClock clock;
    RunContext context{settings, svc, display, clock, run};
    walkAndScan(context, library, u".mp3");
    run.DevicePath = u"E:\\Device";
    CollectDeviceFiles(context);
    if (capacityMB > 0)
        PickFiles(context, capacityMB);
}

// The walk and one device's scan against find over the library below L:\ at `folder`.
double walkAgainstFind(Services& svc, const Options& o, const std::string& folder, const char* what,
                       double target) {
    const std::string find =
        "find " + quote(o.work / "lib" / folder) + " -type f -name '*.mp3' > /dev/null";
    const std::u16string library = u"L:\\" + Utf8ToUtf16(folder);
    shell(find);
    RunState run;
    scanAndPick(svc, run, 0, library);
    const double tFind = Best(o.repeats, [&] { shell(find); });
    const double tScan = Best(o.repeats, [&] {
        RunState r;
        scanAndPick(svc, r, 0, library);
    });
    std::printf("walk + library scan, %s: %.3f s for %d matching files; find: %.3f s; "
                "ratio %.2f (target <= %.1f)\n",
                what, tScan, run.LibFileLast + 1, tFind, tScan / tFind, target);
    std::fflush(stdout);
    return tScan / tFind;
}

// PickFiles over every file of the library at `library` when all of them fit.
void pickEverything(Services& svc, const Options& o, const std::u16string& library,
                    const char* what, double target) {
    SetParState settings;
    SilentDisplay display;
    SystemClock clock;
    RunState run;
    RunContext context{settings, svc, display, clock, run};
    walkAndScan(context, library, u".mp3;.wma;.jpg;.m4a;.txt");
    const double t = Best(o.repeats, [&] {
        run.Picked.assign(run.LibFiles.size(), 0);
        PickFiles(context, 1 << 30);
    });
    // find measuring every file as well, for what one stat per file costs here.
    const std::string find = "find " + quote(o.work / "lib" / Utf16ToUtf8(library.substr(3))) +
                             " -type f -size -1000000k > /dev/null";
    const double tFind = Best(o.repeats, [&] { shell(find); });
    std::printf("PickFiles, all %d files of %s fit: %.3f s, %d selected (target <= %.2f s); "
                "find measuring every file: %.3f s\n",
                run.LibFileLast + 1, what, t, run.SelLast + 1, target, tFind);
    std::fflush(stdout);
}

// A profile for the device folder `dest` (E:\...) taking .mp3 files.
DeviceProfile benchProfile(const std::u16string& dest, int32_t capacityMB) {
    DeviceProfile p;
    p.Name = dest;
    p.DriveKind = 1;
    p.DestPath = dest;
    p.DestSubPath = dest.substr(3);
    p.Extensions = u".mp3";
    p.CapacityMB = capacityMB;
    p.ReSearch = 0;
    return p;
}

// A whole run over `profiles`.
RunReport runOver(Services& svc, const std::vector<DeviceProfile>& profiles,
                  const std::u16string& library = u"L:\\Library") {
    SetParState settings;
    settings.Header.LibraryPath = library;
    for (const DeviceProfile& p : profiles)
        settings.Devices.push_back(p);
    settings.Header.DeviceCount = static_cast<int16_t>(profiles.size());
    SilentDisplay display;
    SystemClock clock;
    RunState run;
    RunContext context{settings, svc, display, clock, run};
    return StartRun(context);
}

// Device folders E:\Run 1 .. E:\Run n, each holding one old matching file.
std::vector<DeviceProfile> smallDevices(const Options& o, long count) {
    std::vector<DeviceProfile> profiles;
    for (long d = 0; d < count; ++d) {
        const std::string name = "Run " + std::to_string(d + 1);
        const fs::path dev = o.work / "dev" / name;
        fs::remove_all(dev);
        fs::create_directories(dev);
        std::ofstream(dev / "Old.mp3") << "old";
        profiles.push_back(benchProfile(u"E:\\" + Utf8ToUtf16(name), 1));
    }
    return profiles;
}

// The identities of the files in a folder, to count what a refill deleted and copied: a
// copy is a new file (written beside, then renamed), a deletion a file that is gone. The
// change time tells a new file from an old one whose inode number it was given again.
std::vector<std::pair<uint64_t, uint64_t>> fileIdentities(const fs::path& dir) {
    std::vector<std::pair<uint64_t, uint64_t>> ids;
    for (auto& e : fs::directory_iterator(dir)) {
        struct stat st;
        if (::stat(e.path().c_str(), &st) == 0)
            ids.emplace_back(static_cast<uint64_t>(st.st_ino),
                             static_cast<uint64_t>(st.st_ctim.tv_sec) * 1000000000ull +
                                 static_cast<uint64_t>(st.st_ctim.tv_nsec));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

struct RefillCount {
    double seconds = 0;
    long deleted = 0;
    long copied = 0;
    long kept = 0; // files of the earlier refill that the new selection kept in place
};

RefillCount refill(Services& svc, const fs::path& dev, const DeviceProfile& profile,
                   const std::u16string& library) {
    const auto before = fileIdentities(dev);
    RefillCount count;
    count.seconds = Seconds([&] { runOver(svc, {profile}, library); });
    const auto after = fileIdentities(dev);
    for (const auto& id : before) {
        const bool stayed = std::binary_search(after.begin(), after.end(), id);
        count.deleted += !stayed;
        count.kept += stayed;
    }
    for (const auto& id : after)
        count.copied += !std::binary_search(before.begin(), before.end(), id);
    return count;
}

// The peak resident size of this process so far, in KiB (VmHWM belongs to the program image
// that exec started, unlike getrusage's figure, which includes the forked parent's pages).
long peakKiB() {
    return StatusKiB("VmHWM:");
}

// The walk and scans, then a selection that a tenth of the matching files' bytes holds.
void pickATenth(Services& svc, RunState& run) {
    scanAndPick(svc, run, 0);
    int64_t bytes = 0;
    for (size_t i = 0; i < run.LibFiles.size(); ++i)
        bytes += i < run.LibSizes.size() && run.LibSizes[i] >= 0
                     ? run.LibSizes[i]
                     : svc.FileLength(run.LibFiles[i]).valueOr(0);
    SetParState settings;
    SilentDisplay display;
    SystemClock clock;
    RunContext context{settings, svc, display, clock, run};
    PickFiles(context, static_cast<int32_t>(bytes / 10 / 1048576));
}

// Child mode: one scan and selection, then its peak memory.
int memoryChild(const char* library) {
    auto svc = services();
    RunState run;
    if (std::strcmp(library, "tenth") == 0) {
        pickATenth(*svc, run);
    } else if (std::strcmp(library, "facts") == 0 || std::strcmp(library, "albums") == 0 ||
               std::strcmp(library, "weighted") == 0) {
        // The library index's facts, and a draw of everything that needs them.
        scanAndPick(*svc, run, 0);
        bench::MakeSongFacts(run);
        ProfileOptions options;
        options.fill = std::strcmp(library, "albums") == 0 ? FillMode::Albums : FillMode::Songs;
        options.favourRated = std::strcmp(library, "weighted") == 0;
        SetParState settings;
        SilentDisplay display;
        SystemClock clock;
        RunContext context{settings, *svc, display, clock, run};
        if (std::strcmp(library, "facts") != 0)
            PickFiles(context, 1 << 30, options);
    } else if (std::strcmp(library, "empty") != 0) {
        scanAndPick(*svc, run, 1 << 30);
    }
    std::printf("%ld %d\n", peakKiB(), run.SelLast + 1);
    return 0;
}

// Runs this program in child mode and reads its peak memory and selection size.
long childPeakKiB(const char* self, const char* library, long& selected) {
    const std::string command = std::string(self) + " --memory-child " + library;
    FILE* child = popen(command.c_str(), "r");
    long kib = 0;
    selected = 0;
    if (child) {
        if (std::fscanf(child, "%ld %ld", &kib, &selected) != 2)
            kib = 0;
        pclose(child);
    }
    return kib;
}

// The peak memory per library file of the album and weighted draws of everything, against the
// song draw and against the facts they draw from alone.
void peakOfTheDraws(const char* self, const Options& o) {
    long selected = 0;
    const long songs = childPeakKiB(self, "library", selected);
    const long facts = childPeakKiB(self, "facts", selected);
    const double files = static_cast<double>(std::max(1L, o.files));
    for (const char* draw : {"albums", "weighted"}) {
        const long peak = childPeakKiB(self, draw, selected);
        std::printf("peak memory of walk, scans and the %s draw of all %ld matching files: %ld "
                    "KiB; %.0f bytes per library file more than the song draw's %ld KiB, %.0f "
                    "more than the facts alone (%ld KiB)\n",
                    draw, selected, peak, static_cast<double>(peak - songs) * 1024.0 / files, songs,
                    static_cast<double>(peak - facts) * 1024.0 / files, facts);
    }
    std::fflush(stdout);
}

// The peak memory per library file of the walk, the scans and a selection of a tenth.
void peakWhenATenthFits(const char* self, const Options& o) {
    long selected = 0;
    const long base = childPeakKiB(self, "empty", selected);
    const long tenth = childPeakKiB(self, "tenth", selected);
    std::printf("peak memory of walk, scans and a selection of a tenth of the matching bytes "
                "(%ld files): %ld KiB against %ld KiB without a library; %.0f bytes per library "
                "file (target <= 90)\n",
                selected, tenth, base,
                static_cast<double>(tenth - base) * 1024.0 /
                    static_cast<double>(std::max(1L, o.files)));
    std::fflush(stdout);
}

int64_t totalBytes(const fs::path& dir) {
    int64_t sum = 0;
    for (auto& e : fs::directory_iterator(dir))
        sum += static_cast<int64_t>(e.file_size());
    return sum;
}

// Filters for the load's devices; none takes more than the half of the library that the
// single-device memory figure scans, so that the two figures compare.
const char16_t* const loadFilters[] = {u".mp3", u".wma;.m4a;.jpg;.txt", u".wma;.m4a", u".jpg;.txt",
                                       u".m4a"};

std::u16string loadDevice(long d) {
    return u"E:\\Dev " + Utf8ToUtf16(std::to_string(d + 1));
}

// Child mode: three whole runs over every device, as the program makes them (with its
// program-wide run state); after each, its time, peak and current memory and what it did.
int loadChild(long devices) {
    auto svc = services();
    SetParState settings;
    settings.Header.LibraryPath = u"L:\\Library";
    for (long d = 0; d < devices; ++d) {
        DeviceProfile p;
        p.Name = u"Device " + Utf8ToUtf16(std::to_string(d + 1));
        p.DriveKind = 1;
        p.DestPath = loadDevice(d);
        p.DestSubPath = p.DestPath.substr(3);
        p.Extensions = loadFilters[static_cast<size_t>(d) % std::size(loadFilters)];
        p.CapacityMB = 4;
        settings.Devices.push_back(p);
    }
    settings.Header.DeviceCount = static_cast<int16_t>(devices);
    SilentDisplay display;
    SystemClock clock;
    RunContext context{settings, *svc, display, clock, ProgramRunState()};
    for (int i = 0; i < 3; ++i) {
        RunReport report;
        const double t = Seconds([&] { report = StartRun(context); });
        std::printf("%.3f %ld %ld %d %zu\n", t, peakKiB(), StatusKiB("VmRSS:"), report.devicesDone,
                    report.failures.size());
        std::fflush(stdout);
    }
    return 0;
}

int loadMain(const char* self, const Options& o) {
    std::printf("building %ld files in %ld folders and %ld device folders...\n", o.files, o.folders,
                o.devices);
    std::fflush(stdout);
    makeLibrary(o.work / "lib/Library", o.files, o.folders);
    // Each device starts with a few matching files of its own, which the first run deletes.
    for (long d = 0; d < o.devices; ++d) {
        const fs::path dev = o.work / "dev" / ("Dev " + std::to_string(d + 1));
        fs::create_directories(dev);
        for (const char* name : {"Old.mp3", "Old.wma", "Old.m4a", "Old.jpg", "Old.txt"})
            std::ofstream(dev / name) << "old";
    }
    writeDrives(o);

    // The single-device figure on this library, as the normal benchmark measures it.
    long selected = 0;
    const long base = childPeakKiB(self, "empty", selected);
    const long single = childPeakKiB(self, "library", selected);
    const double files = static_cast<double>(std::max(1L, o.files));
    const double singlePerFile = static_cast<double>(single - base) * 1024.0 / files;

    const std::string command = std::string(self) + " --load-child " + std::to_string(o.devices);
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return 1;
    double t[3] = {};
    long peak[3] = {}, now[3] = {}, failures[3] = {};
    int done[3] = {};
    int runs = 0;
    while (runs < 3 && std::fscanf(child, "%lf %ld %ld %d %ld", &t[runs], &peak[runs], &now[runs],
                                   &done[runs], &failures[runs]) == 5)
        ++runs;
    pclose(child);
    if (runs != 3) {
        std::printf("the load child ended after %d runs\n", runs);
        return 1;
    }
    for (int i = 0; i < 3; ++i)
        std::printf("run %d: %.2f s, %d of %ld devices done, %ld failures; peak %ld KiB, "
                    "after the run %ld KiB\n",
                    i + 1, t[i], done[i], o.devices, failures[i], peak[i], now[i]);
    const double perFile = static_cast<double>(peak[0] - base) * 1024.0 / files;
    std::printf("peak memory of a run over %ld library files and %ld devices: %.0f bytes per "
                "library file; one device's scan and selection on the same library: %.0f bytes "
                "per library file; ratio %.2f (target <= 1.0)\n",
                o.files, o.devices, perFile, singlePerFile, perFile / singlePerFile);
    std::printf("memory after runs 1, 2, 3: %ld, %ld, %ld KiB; peak after runs 1, 2, 3: %ld, "
                "%ld, %ld KiB (target: the same each time)\n",
                now[0], now[1], now[2], peak[0], peak[1], peak[2]);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--memory-child") == 0)
        return memoryChild(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--index-memory-child") == 0)
        return bench::IndexMemoryChild(argv[2], std::atol(argv[3]));
    if (argc == 5 && std::strcmp(argv[1], "--index-read-child") == 0)
        return bench::ParallelReadChild(argv[2], std::atol(argv[3]), std::atol(argv[4]));
    if (argc == 3 && std::strcmp(argv[1], "--load-child") == 0)
        return loadChild(std::atol(argv[2]));

    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() { return i + 1 < argc ? std::atol(argv[++i]) : 0L; };
        if (a == "--files")
            o.files = next();
        else if (a == "--folders")
            o.folders = next();
        else if (a == "--copy-files")
            o.copyFiles = next();
        else if (a == "--copy-mib")
            o.copyMiB = next();
        else if (a == "--repeats")
            o.repeats = static_cast<int>(next());
        else if (a == "--keep")
            o.keep = true;
        else if (a == "--load")
            o.load = true;
        else if (a == "--devices")
            o.devices = next();
        else if (a == "--large-files")
            o.largeFiles = next();
        else if (a == "--refill-mb")
            o.refillMB = next();
        else if (a == "--e2e-scale" && i + 1 < argc)
            o.e2eScale = std::atof(argv[++i]);
        else if (a == "--e2e-only")
            o.e2eOnly = true;
        else if (a == "--draws-only")
            o.drawsOnly = true;
        else if (a == "--index-files")
            o.indexFiles = next();
        else if (a == "--index-only")
            o.indexOnly = true;
        else if (a == "--convert-files")
            o.convertFiles = next();
        else if (a == "--convert-seconds")
            o.convertSeconds = static_cast<int>(next());
        else if (a == "--convert-only")
            o.convertOnly = true;
        else if (a == "--index-work" && i + 1 < argc)
            o.indexWork = argv[++i];
        else if (a == "--e2e-row" && i + 1 < argc)
            o.e2eRow = argv[++i];
        else if (a == "--cli" && i + 1 < argc)
            o.cli = argv[++i];
        else if (a == "--refill-convert-files")
            o.refillConvertFiles = next();
        else if (a == "--refill-turns")
            o.refillTurns = next();
        else {
            std::printf("usage: tumbleload_bench [--files N] [--folders N] [--large-files N] "
                        "[--copy-files N] [--copy-mib N] [--refill-mb N] [--devices N] "
                        "[--repeats N] [--keep]\n"
                        "                        [--e2e-scale X] [--e2e-only] [--e2e-row TEXT] "
                        "[--cli PATH] [--draws-only]\n"
                        "                        [--index-files N] [--index-only] "
                        "[--index-work DIR]\n"
                        "                        [--convert-files N] [--convert-seconds N] "
                        "[--refill-convert-files N] [--refill-turns N]\n"
                        "                        [--convert-only]\n"
                        "       tumbleload_bench --load [--files N] [--folders N] [--devices N] "
                        "[--keep]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    if (o.load) {
        // A large library unless told otherwise.
        bool filesGiven = false, foldersGiven = false;
        for (int i = 1; i < argc; ++i) {
            filesGiven = filesGiven || std::strcmp(argv[i], "--files") == 0;
            foldersGiven = foldersGiven || std::strcmp(argv[i], "--folders") == 0;
        }
        if (!filesGiven)
            o.files = 200000;
        if (!foldersGiven)
            o.folders = o.files / 20;
        o.devices = std::max(1L, std::min(o.devices, 32767L));
    }
    o.folders = std::max(1L, std::min(o.folders, o.files));
    o.work = fs::temp_directory_path() / ("tumbleload-bench-" + std::to_string(getpid()));
    fs::create_directories(o.work / "dev/Device");
    std::printf("work folder %s\n", o.work.c_str());
    if (o.load) {
        const int status = loadMain(argv[0], o);
        if (!o.keep)
            fs::remove_all(o.work);
        return status;
    }
    // The end-to-end rows clean up after themselves unless --keep comes with --e2e-only: their
    // libraries are gigabytes.
    const auto endToEnd = [&] {
        if (o.e2eScale <= 0)
            return 0;
        return bench::RunEndToEnd({o.e2eScale, std::max(1, o.repeats), o.work / "e2e", o.cli,
                                   o.keep && o.e2eOnly, o.e2eRow});
    };
    const auto indexRows = [&] {
        if (o.indexFiles <= 0)
            return 0;
        const bool reuse = !o.indexWork.empty();
        const fs::path work = reuse ? fs::path(o.indexWork) : o.work / "index";
        const int status = bench::RunIndexRows({o.indexFiles, o.repeats, work, reuse, argv[0]});
        if (!o.keep && !reuse)
            fs::remove_all(work);
        return status;
    };
    const auto convertRows = [&] {
        if (o.convertFiles <= 0 && o.refillConvertFiles <= 0)
            return 0;
        const fs::path work = o.work / "convert";
        const int status =
            o.convertFiles <= 0
                ? 0
                : bench::RunConvertRows({o.convertFiles, o.convertSeconds, o.repeats, work});
        const int refill = o.refillConvertFiles <= 0
                               ? 0
                               : bench::RunConvertRefillRows({o.refillConvertFiles, o.repeats,
                                                              o.refillTurns, work / "refill"});
        if (!o.keep)
            fs::remove_all(work);
        return std::max(status, refill);
    };
    if (o.convertOnly) {
        const int status = convertRows();
        if (!o.keep)
            fs::remove_all(o.work);
        return status;
    }
    if (o.indexOnly) {
        const int status = indexRows();
        if (!o.keep)
            fs::remove_all(o.work);
        return status;
    }
    if (o.e2eOnly) {
        const int status = endToEnd();
        if (!o.keep)
            fs::remove_all(o.work);
        return status;
    }
    if (o.drawsOnly) {
        makeLibrary(o.work / "lib/Library", o.files, o.folders);
        writeDrives(o);
        auto svc = services();
        SetParState settings;
        SilentDisplay display;
        SystemClock clock;
        RunState run;
        RunContext context{settings, *svc, display, clock, run};
        walkAndScan(context, u"L:\\Library", u".mp3;.wma;.jpg;.m4a;.txt");
        bench::DrawRows(context, std::max(3, o.repeats));
        peakOfTheDraws(argv[0], o);
        if (!o.keep)
            fs::remove_all(o.work);
        return 0;
    }
    std::printf("building %ld files in %ld folders, the same in one folder, %ld files in %ld "
                "folders, %ld MiB in %ld files to copy...\n",
                o.files, o.folders, o.largeFiles, o.largeFiles / 20, o.copyMiB, o.copyFiles);
    std::fflush(stdout);
    makeLibrary(o.work / "lib/Library", o.files, o.folders);
    makeLibrary(o.work / "lib/Flat", o.files, 1);
    if (o.largeFiles > 0)
        makeLibrary(o.work / "lib/Large", o.largeFiles, std::max(1L, o.largeFiles / 20));
    makeCopySet(o.work / "lib/Copy", o.copyFiles, o.copyMiB);
    // Five times what a refill selects (files of 64 KiB on average, half of them .mp3), so that
    // about a fifth of a refill's selection was on the device already.
    makeLibrary(o.work / "lib/Refill", o.refillMB * 16 * 2 * 5, std::max(1L, o.refillMB * 8));
    writeDrives(o);
    auto svc = services();

    // 1. Walk and scan against find, both over a warm cache.
    RunState run;
    scanAndPick(*svc, run, 0);
    walkAgainstFind(*svc, o, "Library", "files in folders", 1.0);
    walkAgainstFind(*svc, o, "Flat", "all files in one folder", 1.3);
    if (o.largeFiles > 0)
        walkAgainstFind(*svc, o, "Large", "large library", 1.0);

    // 2. The selection when everything fits and when a quarter fits.
    SetParState settings;
    SilentDisplay display;
    SystemClock clock;
    RunContext context{settings, *svc, display, clock, run};
    pickEverything(*svc, o, u"L:\\Library", "the library", 0.15);
    if (o.largeFiles > 0)
        pickEverything(*svc, o, u"L:\\Large", "the large library", 1.5);
    // The selection draws from every library file: the filter takes all extensions here.
    run.ExtLast = -1;
    ParseExtensions(run, u".mp3;.wma;.jpg;.m4a;.txt");
    CollectLibraryFiles(context);
    int64_t libraryBytes = 0;
    for (const auto& f : run.LibFiles)
        libraryBytes += svc->FileLength(f).valueOr(0);
    const auto libraryMB = static_cast<int32_t>(libraryBytes / 1048576);
    const double tQuarter = Best(o.repeats, [&] {
        run.Picked.assign(run.LibFiles.size(), 0);
        PickFiles(context, libraryMB / 4);
    });
    std::printf("PickFiles, a quarter fits (%d MB): %.3f s, %d selected\n", libraryMB / 4, tQuarter,
                run.SelLast + 1);
    std::fflush(stdout);
    bench::DrawRows(context, std::max(3, o.repeats));

    // 3. Many devices against one: the library is walked once, each device scanned from what
    // the walk kept.
    {
        double tOne = 1e300, tMany = 1e300;
        for (int i = 0; i < o.repeats; ++i) {
            auto one = smallDevices(o, 1);
            tOne = std::min(tOne, Seconds([&] { runOver(*svc, one); }));
            auto many = smallDevices(o, o.devices);
            tMany = std::min(tMany, Seconds([&] { runOver(*svc, many); }));
        }
        std::printf("a run over %ld devices (1 MB each): %.3f s; over 1 device: %.3f s; ratio "
                    "%.2f (target <= 2.0)\n",
                    o.devices, tMany, tOne, tMany / tOne);
        std::fflush(stdout);
    }

    // 4. A refill over a device that holds the previous one, against a first refill.
    {
        const fs::path dev = o.work / "dev/Refill";
        const DeviceProfile profile = benchProfile(u"E:\\Refill", static_cast<int32_t>(o.refillMB));
        RefillCount first{1e300}, second{1e300};
        for (int i = 0; i < o.repeats; ++i) {
            fs::remove_all(dev);
            fs::create_directories(dev);
            shell("sync");
            RefillCount a = refill(*svc, dev, profile, u"L:\\Refill");
            shell("sync");
            RefillCount b = refill(*svc, dev, profile, u"L:\\Refill");
            if (a.seconds < first.seconds)
                first = a;
            if (b.seconds < second.seconds)
                second = b;
        }
        // Without keeping what is there, the second refill would delete every earlier copy and
        // copy its whole selection: the kept files are the operations saved.
        const long selected = second.copied + second.kept;
        const long withoutKeeping = (second.deleted + second.kept) + selected;
        std::printf("refill of %ld MB from a library five times its size: first %.3f s (%ld "
                    "copied); second, over the first: %.3f s (%ld deleted, %ld copied, %ld of its "
                    "%ld selected files kept in place, %.0f %%); operations %ld against %ld "
                    "without keeping them, ratio %.2f (target: the kept share less)\n",
                    o.refillMB, first.seconds, first.copied, second.seconds, second.deleted,
                    second.copied, second.kept, selected,
                    100.0 * static_cast<double>(second.kept) /
                        static_cast<double>(std::max(1L, selected)),
                    second.deleted + second.copied, withoutKeeping,
                    static_cast<double>(second.deleted + second.copied) /
                        static_cast<double>(std::max(1L, withoutKeeping)));
        std::fflush(stdout);
    }

    // 3. The copy phase against cp, to the same file system.
    const fs::path copyDev = o.work / "copy/Device";
    const fs::path cpDev = o.work / "copy/Cp";
    const int64_t copyBytes = totalBytes(o.work / "lib/Copy");
    // A refill flushes its copies to the device before it says it is done, so cp is timed
    // with the flush of what it wrote (coreutils' sync of the copied files).
    const std::string cp = "cp " + quote(o.work / "lib/Copy") + "/* " + quote(cpDev) + " && sync " +
                           quote(cpDev) + "/* " + quote(cpDev);
    double tCp = 1e300, tCopy = 1e300;
    for (int i = 0; i < o.repeats; ++i) {
        fs::remove_all(cpDev);
        fs::create_directories(cpDev);
        shell("sync");
        tCp = std::min(tCp, Seconds([&] { shell(cp); }));
        fs::remove_all(copyDev);
        fs::create_directories(copyDev);
        shell("sync");
        RunState copyRun;
        RunContext copyContext{settings, *svc, display, clock, copyRun};
        copyRun.DevicePath = u"F:\\Device";
        for (auto& e : fs::directory_iterator(o.work / "lib/Copy"))
            copyRun.Selection.push_back({u"L:\\Copy\\" + Utf8ToUtf16(e.path().filename().string()),
                                         static_cast<int64_t>(e.file_size())});
        copyRun.SelLast = static_cast<int32_t>(copyRun.Selection.size()) - 1;
        copyRun.OnDevice.assign(copyRun.Selection.size(), 0);
        tCopy = std::min(tCopy, Seconds([&] { SyncDevice(copyContext, u"F:\\Device", 1 << 30); }));
        if (!copyRun.Failures.empty())
            std::printf("copy failures: %zu, first %s\n", copyRun.Failures.size(),
                        Utf16ToUtf8(copyRun.Failures[0].reason).c_str());
    }
    const double mib = static_cast<double>(copyBytes) / 1048576.0;
    std::printf("copy phase: %.0f MiB in %.3f s (%.0f MiB/s); cp and sync: %.3f s (%.0f MiB/s); "
                "throughput ratio %.2f (target >= 0.95)\n",
                mib, tCopy, mib / tCopy, tCp, mib / tCp, tCp / tCopy);
    std::fflush(stdout);

    // 4. Peak memory per library file, from two child processes.
    long selected = 0;
    const long base = childPeakKiB(argv[0], "empty", selected);
    const long full = childPeakKiB(argv[0], "library", selected);
    const double perFile =
        static_cast<double>(full - base) * 1024.0 / static_cast<double>(std::max(1L, o.files));
    std::printf("peak memory of walk, scans and a selection of all %ld matching files: %ld KiB "
                "against %ld KiB without a library; %.0f bytes per library file (target <= 120), "
                "%.0f per matching file held\n",
                selected, full, base, perFile,
                static_cast<double>(full - base) * 1024.0 /
                    static_cast<double>(std::max(1L, selected)));
    std::fflush(stdout);
    peakWhenATenthFits(argv[0], o);
    peakOfTheDraws(argv[0], o);

    const int indexStatus = indexRows();
    const int convertStatus = convertRows();
    const int status = std::max({indexStatus, convertStatus, endToEnd()});
    if (!o.keep)
        fs::remove_all(o.work);
    return status;
}
