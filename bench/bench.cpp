// Benchmark: the library walk and scan against find, the selection, the copy phase against
// cp, and the memory a run needs per library file. Everything is measured in the same run.
#include "engine/FindFilesC.h"
#include "engine/FindFolderC.h"
#include "engine/StartRun.h"
#include "services/Clock.h"
#include "services/Services.h"
#include "services/Text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tl;

namespace {

struct Options {
    long files = 100000;
    long folders = 5000;
    long copyFiles = 200;
    long copyMiB = 1024;
    int repeats = 3;
    fs::path work;
    bool keep = false;
};

struct NullDisplay : RunDisplay {
    void SetMessL(const std::u16string&) override {}
    void SetWorkL(const std::u16string&) override {}
    void SetPercL(const std::u16string&) override {}
    void SetPercT(const std::u16string&) override {}
    void Yield() override {}
    void SetMainEnabled(bool) override {}
};

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of several runs, to keep the machine's noise out of the ratios.
double best(int repeats, const std::function<void()>& work) {
    double b = 1e300;
    for (int i = 0; i < repeats; ++i)
        b = std::min(b, seconds(work));
    return b;
}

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

// The walk plus one device's library scan and selection, as a run does them.
void scanAndPick(Services& svc, RunState& run, int32_t capacityMB) {
    SetParState settings;
    NullDisplay display;
    SystemClock clock;
    RunContext context{settings, svc, display, clock, run};
    BeginFolders(context, u"L:\\Library");
    CollectFolders(context, run.Folders[0]);
    run.ExtLast = -1;
    ParseExtensions(run, u".mp3");
    CollectLibraryFiles(context);
    run.DevicePath = u"E:\\Device";
    CollectDeviceFiles(context);
    if (capacityMB > 0)
        PickFiles(context, capacityMB);
}

// The peak resident size of this process so far, in KiB (VmHWM belongs to the program image
// that exec started, unlike getrusage's figure, which includes the forked parent's pages).
long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Child mode: one scan and selection, then its peak memory.
int memoryChild(const char* library) {
    auto svc = services();
    RunState run;
    if (std::strcmp(library, "empty") != 0)
        scanAndPick(*svc, run, 1 << 30);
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

int64_t totalBytes(const fs::path& dir) {
    int64_t sum = 0;
    for (auto& e : fs::directory_iterator(dir))
        sum += static_cast<int64_t>(e.file_size());
    return sum;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--memory-child") == 0)
        return memoryChild(argv[2]);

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
        else {
            std::printf("usage: tumbleload_bench [--files N] [--folders N] [--copy-files N] "
                        "[--copy-mib N] [--repeats N] [--keep]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    o.folders = std::max(1L, std::min(o.folders, o.files));
    o.work = fs::temp_directory_path() / ("tumbleload-bench-" + std::to_string(getpid()));
    fs::create_directories(o.work / "dev/Device");
    std::printf("work folder %s\n", o.work.c_str());
    std::printf("building %ld files in %ld folders, %ld MiB in %ld files to copy...\n", o.files,
                o.folders, o.copyMiB, o.copyFiles);
    std::fflush(stdout);
    makeLibrary(o.work / "lib/Library", o.files, o.folders);
    makeCopySet(o.work / "lib/Copy", o.copyFiles, o.copyMiB);
    writeDrives(o);
    auto svc = services();

    // 1. Walk and scan against find, both over a warm cache.
    const std::string find =
        "find " + quote(o.work / "lib/Library") + " -type f -name '*.mp3' > /dev/null";
    shell(find);
    RunState run;
    scanAndPick(*svc, run, 0);
    const double tFind = best(o.repeats, [&] { shell(find); });
    const double tScan = best(o.repeats, [&] {
        RunState r;
        scanAndPick(*svc, r, 0);
    });
    std::printf("walk + library scan: %.3f s for %d matching files; find: %.3f s; "
                "ratio %.2f (target <= 1.5)\n",
                tScan, run.LibFileLast + 1, tFind, tScan / tFind);

    // 2. The selection when everything fits and when a quarter fits.
    SetParState settings;
    NullDisplay display;
    SystemClock clock;
    RunContext context{settings, *svc, display, clock, run};
    // The selection draws from every library file: the filter takes all extensions here.
    run.ExtLast = -1;
    ParseExtensions(run, u".mp3;.wma;.jpg;.m4a;.txt");
    CollectLibraryFiles(context);
    int64_t libraryBytes = 0;
    for (const auto& f : run.LibFiles)
        libraryBytes += svc->FileLength(f).valueOr(0);
    const auto pick = [&](int32_t capacityMB) {
        return best(o.repeats, [&] {
            run.Picked.assign(run.LibFiles.size(), 0);
            PickFiles(context, capacityMB);
        });
    };
    const auto libraryMB = static_cast<int32_t>(libraryBytes / 1048576);
    const double tAll = pick(libraryMB + 1);
    std::printf("PickFiles, whole library fits (%d MB): %.3f s, %d of %d selected "
                "(target < 0.5 s)\n",
                libraryMB + 1, tAll, run.SelLast + 1, run.LibFileLast + 1);
    const double tQuarter = pick(libraryMB / 4);
    std::printf("PickFiles, a quarter fits (%d MB): %.3f s, %d selected\n", libraryMB / 4, tQuarter,
                run.SelLast + 1);
    std::fflush(stdout);

    // 3. The copy phase against cp, to the same file system.
    const fs::path copyDev = o.work / "copy/Device";
    const fs::path cpDev = o.work / "copy/Cp";
    const int64_t copyBytes = totalBytes(o.work / "lib/Copy");
    const std::string cp = "cp " + quote(o.work / "lib/Copy") + "/* " + quote(cpDev);
    double tCp = 1e300, tCopy = 1e300;
    for (int i = 0; i < o.repeats; ++i) {
        fs::remove_all(cpDev);
        fs::create_directories(cpDev);
        shell("sync");
        tCp = std::min(tCp, seconds([&] { shell(cp); }));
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
        tCopy = std::min(tCopy, seconds([&] { SyncDevice(copyContext, u"F:\\Device", 1 << 30); }));
        if (!copyRun.Failures.empty())
            std::printf("copy failures: %zu, first %s\n", copyRun.Failures.size(),
                        Utf16ToUtf8(copyRun.Failures[0].reason).c_str());
    }
    const double mib = static_cast<double>(copyBytes) / 1048576.0;
    std::printf("copy phase: %.0f MiB in %.3f s (%.0f MiB/s); cp: %.3f s (%.0f MiB/s); "
                "throughput ratio %.2f (target >= 0.9)\n",
                mib, tCopy, mib / tCopy, tCp, mib / tCp, tCp / tCopy);
    std::fflush(stdout);

    // 4. Peak memory per library file, from two child processes.
    long selected = 0;
    const long base = childPeakKiB(argv[0], "empty", selected);
    const long full = childPeakKiB(argv[0], "library", selected);
    const double perFile =
        static_cast<double>(full - base) * 1024.0 / static_cast<double>(std::max(1L, o.files));
    std::printf("peak memory of walk, scans and a selection of all %ld matching files: %ld KiB "
                "against %ld KiB without a library; %.0f bytes per library file (target < 300)\n",
                selected, full, base, perFile);

    if (!o.keep)
        fs::remove_all(o.work);
    return 0;
}
