// Whole refills by tumbleload-cli against what a user would script instead. Each side is run
// as a child process over the same library, onto a device folder of its own on the same file
// system, and ends only when its data is flushed: the program says "safe to remove" only then,
// and every reference ends with sync.
#include "EndToEnd.h"

#include "LoopCard.h"
#include "Measure.h"
#include "Shell.h"
#include "base/Text.h"
#include "services/Services.h"
#include "settings/Func.h"
#include "settings/SetPar.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <unistd.h>
#include <unordered_map>

namespace tl::bench {

namespace fs = std::filesystem;

namespace {

// Runs each row as two sides, the program and a shell reference, whose times are kept in a Side
// each and printed as a ratio of medians. RunEndToEnd makes a Rows, which sets up the folders and
// the drive table, and builds a library when a row first asks for it. A row saves a settings file,
// then empties the device folders and prepares the cache before its timed commands. Failures
// travel as exceptions: Rows::row turns them into a message and a status, but lets an interrupt
// through to RunEndToEnd, which then cleans up.
constexpr int64_t MiB = 1048576;

// A row that could not be measured: a side that failed, a set-up that could not be made.
struct RowFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Library {
    std::string name;               // its folder on the library drive
    std::vector<std::string> files; // the matching files, relative to that folder
    // The sum of the .mp3 files; the covers are not counted.
    int64_t bytes = 0;
};

// `files` .mp3 files of `minBytes` to `maxBytes` in `folders` album folders (each with a cover
// that matches no filter), written out in full: sparse files would flush nothing.
Library makeLibrary(const fs::path& drive, const std::string& name, long files, long folders,
                    int64_t minBytes, int64_t maxBytes) {
    Library library;
    library.name = name;
    // At least one folder, and no more folders than files, so that no album is left without a
    // track.
    folders = std::clamp(folders, 1L, std::max(1L, files));
    // The noise is made once at the largest size, and each file is written from the front of it.
    std::string block(static_cast<size_t>(maxBytes), '\0');
    // A fixed start gives the same noise on each run. It must not be zero, because shifts and XOR
    // would then give zeros for ever.
    uint64_t x = 0x9e3779b97f4a7c15ull;
    for (char& c : block) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x);
    }
    std::vector<std::string> albums;
    for (long f = 0; f < folders; ++f) {
        // Ten albums to an artist: album 37 lies under Artist 3.
        albums.push_back("Artist " + std::to_string(f / 10) + "/Album " + std::to_string(f));
        fs::create_directories(drive / name / albums.back());
        std::ofstream(drive / name / albums.back() / "cover.jpg") << "cover";
    }
    // The 1 makes maxBytes itself a possible size.
    const auto span = static_cast<uint64_t>(maxBytes - minBytes + 1);
    for (long i = 0; i < files; ++i) {
        // Looked at every 1000 files, so that a long build can be broken off.
        if (i % 1000 == 0)
            CheckInterrupted();
        // Files go round the albums in turn. The number makes the bare name unique in the whole
        // library, which matters because the device folders are flat and secondRefill finds a file
        // by its bare name.
        const std::string rel =
            albums[static_cast<size_t>(i % folders)] + "/Track " + std::to_string(i) + ".mp3";
        // Spreads the sizes without a random generator. For 40 to 360 KiB the span is 327681: file
        // 0 gets 40960 bytes, and file 1 gets 40960 + 2654435761 % 327681 = 260621.
        const auto size =
            minBytes + static_cast<int64_t>((static_cast<uint64_t>(i) * 2654435761ull) % span);
        // The index overwrites the first bytes of the shared block, so maxBytes must be at least
        // the size of a long, and the files differ only if minBytes is too.
        std::memcpy(block.data(), &i, sizeof i); // no two files alike
        std::ofstream out(drive / name / rel, std::ios::binary);
        out.write(block.data(), static_cast<std::streamsize>(size));
        if (!out)
            throw RowFailed("the library file " + rel + " could not be written");
        library.files.push_back(rel);
        library.bytes += size;
    }
    return library;
}

// The program reaches the first three as drives through the table; the references use plain paths
// and need no entry in it.
struct Drives {
    fs::path settings;  // C:, the settings files
    fs::path library;   // L:
    fs::path device;    // E:, the program's device folders
    fs::path reference; // the references' device folders, on the same file system
};

// The drive table: C:, L: and E:, and G: for a card when there is one.
void writeTable(const fs::path& table, const Drives& d, const fs::path& card = {}) {
    std::ofstream out(table);
    out << "C 2 ready - " << d.settings.string() << "\n";
    out << "L 2 ready - " << d.library.string() << "\n";
    out << "E 1 ready - " << d.device.string() << "\n";
    if (!card.empty())
        out << "G 1 ready - " << card.string() << "\n";
    // Also catches a table that could not be opened, since writing to such a stream sets its error
    // state.
    if (!out)
        throw RowFailed("the drive table could not be written");
}

// A settings file on C: with one profile: the .mp3 files of L:\LIBRARY into `dest`.
fs::path saveSettings(const Drives& d, const fs::path& table, const std::string& ini,
                      const std::string& library, const std::u16string& dest, long capacityMiB) {
    const char* old = std::getenv("TUMBLELOAD_DRIVES");
    // Copied now, because the setenv below may make the pointer from getenv invalid.
    const std::string saved = old ? old : "";
    // The variable points to this row's table only while the services are created. Afterwards it
    // gets its old value back, or is removed if it was not set, so that the caller's environment
    // is unchanged.
    setenv("TUMBLELOAD_DRIVES", table.c_str(), 1);
    auto services = CreatePlatformServices();
    if (old)
        setenv("TUMBLELOAD_DRIVES", saved.c_str(), 1);
    else
        unsetenv("TUMBLELOAD_DRIVES");
    if (!services)
        throw RowFailed("no services: " + Utf16ToUtf8(services.error().message));
    SetParState state;
    state.IniPath = u"C:\\" + Utf8ToUtf16(ini);
    state.Header.LibraryPath = u"L:\\" + Utf8ToUtf16(library);
    DeviceProfile p;
    p.Name = u"Device";
    p.DriveKind = 1;
    p.DestPath = dest;
    // Drops the drive and its backslash: E:\Device leaves Device. `dest` must therefore begin with
    // a drive.
    p.DestSubPath = dest.substr(3);
    p.Extensions = u".mp3";
    p.CapacityMB = static_cast<int32_t>(capacityMiB);
    p.ReSearch = 0;
    state.Devices.push_back(p);
    state.Header.DeviceCount = 1;
    if (Status saved = SaveSettings(state, *services.value()); !saved)
        throw RowFailed("the settings could not be saved: " + Utf16ToUtf8(saved.error().message));
    // The same file as IniPath, but as a native path, because it goes into a shell command.
    return d.settings / ini;
}

struct Landed {
    int64_t bytes = 0;
    long files = 0;
};

// Counts the top level only, which is where both sides put their files. The folder must exist, or
// the iterator throws; emptyFolder sees to that.
Landed landed(const fs::path& folder) {
    Landed l;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".mp3") {
            l.bytes += static_cast<int64_t>(e.file_size());
            ++l.files;
        }
    return l;
}

// Selects files as landed() does. Being a set, two results can be compared whatever order the
// directory lists them in.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".mp3")
            names.insert(e.path().filename().string());
    return names;
}

// Empties a device folder and flushes, so that no side waits for the other's writes.
void emptyFolder(const fs::path& folder) {
    fs::create_directories(folder);
    // The folder itself stays, because cp -t in the references needs an existing directory.
    for (const auto& e : fs::directory_iterator(folder))
        fs::remove_all(e.path());
    Sh("sync");
}

enum class Cache { warm, cold };

// Gives the reason why cold rows cannot run, or nothing when they can. The file is opened as well,
// because even root can be refused, for example where /proc is mounted read-only; opening alone
// drops nothing.
std::optional<std::string> coldRefused() {
    if (::geteuid() != 0)
        return std::string("dropping the page cache needs root");
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY);
    if (fd < 0)
        return "the machine refuses to drop the page cache: " + std::string(std::strerror(errno));
    ::close(fd);
    return std::nullopt;
}

// Before each side: the library's files read into the cache, or every cache dropped.
void prepare(Cache cache, const fs::path& library) {
    // In the cold case sync comes first, because drop_caches frees only clean pages and unwritten
    // ones would stay in memory.
    if (cache == Cache::warm)
        Sh("find " + Quoted(library) + " -type f -name '*.mp3' -print0 | xargs -0 cat > /dev/null");
    else if (Sh("sync && echo 3 > /proc/sys/vm/drop_caches") != 0)
        throw RowFailed("the page cache could not be dropped");
}

struct Side {
    std::vector<double> times;
    // From the last round only, while `times` holds all rounds.
    Landed landed;
};

// Holds what the rows share: the folders, the main drive table and the status. The measuring
// methods throw when a side fails, so call them through row().
class Rows {
public:
    explicit Rows(const EndToEndOptions& o) : m_o(o) {
        m_drives = {o.work / "c", o.work / "lib", o.work / "dev", o.work / "ref"};
        for (const fs::path& p :
             {m_drives.settings, m_drives.library, m_drives.device, m_drives.reference})
            fs::create_directories(p);
        m_table = o.work / "drives.txt";
        writeTable(m_table, m_drives);
    }

    // Each row on its own: one that fails says why and the others still run.
    int status() const { return m_status; }
    void row(const std::string& what, const std::function<void()>& measure) {
        // `only` selects rows by a part of their name. A row left out never calls `measure`, so
        // its library is not built for it either.
        if (!m_o.only.empty() && what.find(m_o.only) == std::string::npos)
            return;
        try {
            measure();
        } catch (const Interrupted&) {
            // Passed on, so that the remaining rows stop too.
            throw;
        } catch (const std::exception& e) {
            std::printf("%s: failed: %s\n", what.c_str(), e.what());
            // Stays 1 even when later rows succeed.
            m_status = 1;
        }
        std::fflush(stdout);
    }

    Library library(const std::string& name, long files, long folders, int64_t minBytes,
                    int64_t maxBytes) {
        return makeLibrary(m_drives.library, name, files, folders, minBytes, maxBytes);
    }

    void pipeline(const std::string& what, const Library& library, long capacityMiB, Cache cache,
                  double target);
    void card(const std::string& what, const Library& library, double target);
    void secondRefill(const std::string& what, const Library& library, long capacityMiB,
                      double target);

private:
    // The variable stands in front of the command, so only that child process sees it and this
    // process's own environment is left alone.
    std::string program(const fs::path& table, const fs::path& ini) const {
        return "TUMBLELOAD_DRIVES=" + Quoted(table) + " " + Quoted(m_o.cli) + " --settings " +
               Quoted(ini) + " --run";
    }
    // Runs one side and returns its seconds. A nonzero exit throws, so a failed side adds no time
    // to a row.
    double timed(const std::string& command, const char* side) const {
        std::string problem;
        int code = 0;
        const double t = Seconds([&] { code = ShLogged(command, m_o.work / "side.log", problem); });
        if (code != 0)
            throw RowFailed(std::string(side) + " failed, " + problem);
        return t;
    }
    // Both sides, `repeats` times, the program first in every other round.
    void alternate(Side& program, Side& reference, const std::function<void()>& before,
                   const std::string& programCommand, const fs::path& programFolder,
                   const std::string& referenceCommand, const fs::path& referenceFolder) const;
    void print(const std::string& what, const Side& program, const char* reference, const Side& ref,
               double target, const std::string& note = {}) const;

    // A reference, so the options must outlive this object.
    const EndToEndOptions& m_o;
    Drives m_drives;
    fs::path m_table;
    int m_status = 0;
};

void Rows::alternate(Side& program, Side& reference, const std::function<void()>& before,
                     const std::string& programCommand, const fs::path& programFolder,
                     const std::string& referenceCommand, const fs::path& referenceFolder) const {
    // Two steps a round, one per side. Even rounds run the program first and odd ones the
    // reference, so that a steady drift of the machine does not favour one side.
    for (int i = 0; i < m_o.repeats; ++i)
        for (int k = 0; k < 2; ++k) {
            // Both folders are emptied before each side, not just its own, so that each starts
            // with the same free space and nothing to overwrite.
            emptyFolder(programFolder);
            emptyFolder(referenceFolder);
            // Comes after the emptying, which would otherwise disturb the cache just prepared.
            before();
            if ((k == 0) == (i % 2 == 0)) {
                program.times.push_back(timed(programCommand, "tumbleload-cli --run"));
                program.landed = landed(programFolder);
            } else {
                reference.times.push_back(timed(referenceCommand, "the reference"));
                reference.landed = landed(referenceFolder);
            }
        }
    // Frees the space for the rows that follow.
    emptyFolder(programFolder);
    emptyFolder(referenceFolder);
}

void Rows::print(const std::string& what, const Side& program, const char* reference,
                 const Side& ref, double target, const std::string& note) const {
    // Below 1 the program is faster: 9 s against 10 s gives 0.90.
    const double ratio = Median(program.times) / Median(ref.times);
    std::string differ;
    const auto most = std::max(program.landed.bytes, ref.landed.bytes);
    const auto gap = std::abs(program.landed.bytes - ref.landed.bytes);
    // More than 1 % in whole numbers: with 200 bytes on the fuller side a gap of 3 is reported
    // (300 > 200) and a gap of 2 is not.
    if (most > 0 && gap * 100 > most)
        differ = " (the bytes landed differ by more than 1 %)";
    std::printf("%s: tumbleload-cli --run %.3f s (min %.3f), %lld bytes in %ld files; %s: %.3f s "
                "(min %.3f), %lld bytes in %ld files%s%s; ratio %.2f (target <= %.1f)\n",
                what.c_str(), Median(program.times), Smallest(program.times),
                static_cast<long long>(program.landed.bytes), program.landed.files, reference,
                Median(ref.times), Smallest(ref.times), static_cast<long long>(ref.landed.bytes),
                ref.landed.files, differ.c_str(), note.c_str(), ratio, target);
}

// Both sides get the same capacity. The awk step passes over a file that does not fit and goes on,
// so a later, smaller one can still go in: a budget of 10 with the sizes 6, 5 and 3 takes 6 and 3.
void Rows::pipeline(const std::string& what, const Library& library, long capacityMiB, Cache cache,
                    double target) {
    const fs::path ini = saveSettings(m_drives, m_table, library.name + ".ini", library.name,
                                      u"E:\\Device", capacityMiB);
    const fs::path folder = m_drives.library / library.name;
    const fs::path ref = m_drives.reference / "Device";
    // What a user would write: every match with its size, shuffled, taken while it fits the
    // same capacity, copied, flushed.
    const std::string pipeline =
        "find " + Quoted(folder) + " -type f -name '*.mp3' -printf '%s\\t%p\\n' | shuf | awk " +
        "-F'\\t' -v budget=" + std::to_string(capacityMiB * MiB) +
        " 's + $1 <= budget { s += $1; print $2 }' | xargs -d '\\n' cp -t " + Quoted(ref) +
        " && sync";
    // This local `program` hides the member function of the same name, hence this->program below.
    Side program, reference;
    alternate(
        program, reference, [&] { prepare(cache, folder); }, this->program(m_table, ini),
        m_drives.device / "Device", pipeline, ref);
    print(what, program, "find | shuf | awk | cp && sync", reference, target);
}

// Both sides copy the whole library onto one card. Its size is two and a half times the library
// plus 64 MiB: 300 MiB of files get a card of 814 MiB.
void Rows::card(const std::string& what, const Library& library, double target) {
    // Room for both sides' copies and the file system's own.
    LoopCard card(m_o.work / "card.img", library.bytes * 5 / 2 / MiB + 64);
    // A card that cannot be made skips the row and leaves the status as it is.
    if (card.problem()) {
        std::printf("%s: skipped: %s\n", what.c_str(), card.problem()->c_str());
        return;
    }
    // A table of its own, because only this row has a drive G:.
    const fs::path table = m_o.work / "drives-card.txt";
    writeTable(table, m_drives, card.mountPoint());
    // The reference copies every file, so the program's capacity must cover the whole library. The
    // division rounds down and the 2 makes up for it: 307.6 MiB gives 309.
    const fs::path ini = saveSettings(m_drives, table, "card.ini", library.name, u"G:\\Device",
                                      library.bytes / MiB + 2);
    const fs::path folder = m_drives.library / library.name;
    const fs::path ref = card.mountPoint() / "Copy";
    const std::string cp = "find " + Quoted(folder) + " -type f -name '*.mp3' -print0 | " +
                           "xargs -0 cp -t " + Quoted(ref) + " && sync";
    Side program, reference;
    alternate(
        program, reference, [&] { prepare(Cache::warm, folder); }, this->program(table, ini),
        card.mountPoint() / "Device", cp, ref);
    print(what, program, "cp && sync", reference, target);
}

// In each round the program fills an empty folder untimed, and the reference gets an exact copy of
// the result. The program's second run is then timed, and the files it leaves behind become the
// list that the reference has to reach from the same start.
void Rows::secondRefill(const std::string& what, const Library& library, long capacityMiB,
                        double target) {
    // A missing rsync skips the row without marking it as failed.
    if (Sh("command -v rsync > /dev/null 2>&1") != 0) {
        std::printf("%s: skipped: rsync is not installed\n", what.c_str());
        return;
    }
    const fs::path ini = saveSettings(m_drives, m_table, library.name + ".ini", library.name,
                                      u"E:\\Device", capacityMiB);
    const fs::path folder = m_drives.library / library.name;
    const fs::path dev = m_drives.device / "Device";
    const fs::path ref = m_drives.reference / "Device";
    // The bare names the program left on the device; grep uses them to find what the reference has
    // to delete.
    const fs::path names = m_o.work / "names.txt";
    // The same files as paths relative to the library folder, as --files-from needs them;
    // --no-relative then lands them flat, as on the device.
    const fs::path list = m_o.work / "list.txt";
    // Finds a file's place in the library from its bare name. The pointers refer to library.files,
    // which must not change while the map is in use.
    std::unordered_map<std::string, const std::string*> whereIs;
    for (const std::string& rel : library.files)
        whereIs[fs::path(rel).filename().string()] = &rel;
    // The files not in the new list deleted, as rsync --delete would within the device folder
    // (first, as the program does, to make room), then the new list copied and flushed. rsync
    // keeps what is there already by size and time, and the program's copies keep the time.
    const std::string reference =
        "find " + Quoted(ref) + " -maxdepth 1 -type f -name '*.mp3' -printf '%f\\n' | grep -vxF " +
        "-f " + Quoted(names) + " | (cd " + Quoted(ref) + " && xargs -r -d '\\n' rm -f --) && " +
        "rsync -t --no-relative --files-from=" + Quoted(list) + " " +
        Quoted(folder.string() + "/") + " " + Quoted(ref.string() + "/") + " && sync";
    Side program, rsync;
    // Like Side::landed, these end up with the figures of the last round.
    long kept = 0, selected = 0;
    // The reference copies the list the program drew, so it always comes second; with the
    // library in the cache the order changes nothing else.
    for (int i = 0; i < m_o.repeats; ++i) {
        emptyFolder(dev);
        emptyFolder(ref);
        prepare(Cache::warm, folder);
        // Its time is thrown away; this run only sets up the state that both sides start from.
        timed(this->program(m_table, ini), "the first tumbleload-cli --run");
        // -a keeps the modification times. Without them rsync would copy the kept files again and
        // the reference would look slower than it is.
        Sh("cp -a " + Quoted(dev) + "/. " + Quoted(ref) + " && sync");
        // Taken before the timed run, so that the files which survive it can be counted.
        const auto before = namesIn(dev);
        prepare(Cache::warm, folder);
        program.times.push_back(timed(this->program(m_table, ini), "tumbleload-cli --run"));
        program.landed = landed(dev);
        const auto after = namesIn(dev);
        {
            // The block ends before the reference starts, which closes both files and writes them
            // out in full.
            std::ofstream n(names), l(list);
            for (const std::string& name : after) {
                n << name << "\n";
                const auto at = whereIs.find(name);
                // Such a name would leave the reference with a list it cannot copy, so the row
                // fails here.
                if (at == whereIs.end())
                    throw RowFailed("the device holds " + name + ", which is no library file");
                l << *at->second << "\n";
            }
        }
        // Counts the names present both before and after the second run, which shows how much work
        // either side could save.
        kept = static_cast<long>(std::count_if(after.begin(), after.end(),
                                               [&](auto& n) { return before.count(n) != 0; }));
        selected = static_cast<long>(after.size());
        prepare(Cache::warm, folder);
        rsync.times.push_back(timed(reference, "the reference"));
        rsync.landed = landed(ref);
        // The times are comparable only if both sides ended with the same set of files.
        if (namesIn(ref) != after)
            throw RowFailed("the reference ended with other files than the program");
    }
    emptyFolder(dev);
    emptyFolder(ref);
    print(what, program, "deletions, rsync --files-from of the same list and sync", rsync, target,
          " (" + std::to_string(kept) + " of the " + std::to_string(selected) +
              " files were there already)");
}

} // namespace

int RunEndToEnd(const EndToEndOptions& o) {
    // Done before anything is built, because making the libraries can take long too.
    CatchInterrupts();
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    try {
        if (!fs::exists(o.cli)) {
            std::printf("end-to-end rows skipped: %s is missing (the bench preset builds it)\n",
                        o.cli.c_str());
            return 1;
        }
        Rows rows(o);
        // Rounds and keeps at least 1: at scale 0.01, 20000 files become 200 and 2048 MiB become
        // 20.
        const auto scaled = [&](double n) { return std::max(1L, std::lround(n * o.scale)); };
        const long bigFiles = scaled(20000), manyFiles = scaled(100000), cardFiles = scaled(1260);
        const long smallFiles = scaled(20000);
        // At scale 1, Big holds about 20000 times 200 KiB, some 3900 MiB, so its refill takes
        // about half; Many holds some 1950 MiB, of which 200 is about a tenth.
        const long bigMiB = scaled(2048), manyMiB = scaled(200), smallMiB = scaled(200);
        // Each library is made when a row first needs it.
        const auto lazy = [&](std::string name, long files, long folders, int64_t min,
                              int64_t max) {
            // The values are copied in because the closure outlives this call. The library sits
            // behind a shared pointer, so the closure can fill it although its call operator is
            // const.
            return [&rows, name, files, folders, min, max,
                    made = std::make_shared<std::optional<Library>>()]() -> const Library& {
                // If the building throws, this stays empty and the next row that needs the library
                // tries again.
                if (!*made) {
                    std::printf("building the library %s: %ld files of %lld to %lld KiB...\n",
                                name.c_str(), files, static_cast<long long>(min >> 10),
                                static_cast<long long>(max >> 10));
                    std::fflush(stdout);
                    *made = rows.library(name, files, folders, min, max);
                }
                return **made;
            };
        };
        std::printf("the end-to-end rows at scale %.2f\n", o.scale);
        // Ten tracks to a folder. At a small scale the division can give 0, which makeLibrary
        // raises to 1.
        const auto big = lazy("Big", bigFiles, bigFiles / 10, 40 << 10, 360 << 10);
        const auto many = lazy("Many", manyFiles, manyFiles / 20, 4 << 10, 36 << 10);
        const auto small = lazy("Small", smallFiles, smallFiles / 10, 10 << 10, 30 << 10);
        const auto card = lazy("Card", cardFiles, cardFiles / 12, 122 << 10, 366 << 10);
        const auto name = [](long mib, long files, const char* rest) {
            return "whole refill, " + std::to_string(mib) + " MiB from a " + std::to_string(files) +
                   "-file library, " + rest;
        };
        for (Cache cache : {Cache::warm, Cache::cold}) {
            const char* kind = cache == Cache::warm ? "warm" : "cold";
            const std::string a = name(bigMiB, bigFiles, kind);
            const std::string b = name(manyMiB, manyFiles, kind);
            // Both cold rows are reported as skipped, with the reason, and the status is left
            // alone.
            if (cache == Cache::cold)
                if (auto why = coldRefused()) {
                    std::printf("%s: skipped: %s\n%s: skipped: %s\n", a.c_str(), why->c_str(),
                                b.c_str(), why->c_str());
                    continue;
                }
            // big() is called inside the measurement, so a library that cannot be built fails this
            // row only; its building is not timed.
            rows.row(a, [&] { rows.pipeline(a, big(), bigMiB, cache, 1.0); });
            rows.row(b, [&] { rows.pipeline(b, many(), manyMiB, cache, 1.0); });
        }
        // Half of a library of small files: the copies, not the walk, take the time.
        const std::string c = name(smallMiB, smallFiles, "of 10 to 30 KiB, warm");
        rows.row(c, [&] { rows.pipeline(c, small(), smallMiB, Cache::warm, 1.0); });
        const std::string onCard = "whole refill onto an exFAT card (loop device, exfat-fuse), " +
                                   std::to_string(cardFiles) + " files of 122 to 366 KiB, warm";
        rows.row(onCard, [&] { rows.card(onCard, card(), 1.2); });
        const std::string second = "second refill over the first, " + std::to_string(manyMiB) +
                                   " MiB from the " + std::to_string(manyFiles) +
                                   "-file library, warm";
        // Shares the library Many with the rows above, so it is built here only if none of them
        // has done so.
        rows.row(second, [&] { rows.secondRefill(second, many(), manyMiB, 1.0); });
        status = rows.status();
        std::printf(
            "the end-to-end rows took %.0f s in all\n",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    } catch (const Interrupted&) {
        std::printf("interrupted: the end-to-end rows stop here\n");
        // The shell's usual code for a program ended by Ctrl-C: 128 plus signal number 2.
        status = 130;
    } catch (const std::exception& e) {
        // Reached by failures outside a row, such as folders or a drive table that Rows could not
        // make.
        std::printf("the end-to-end rows failed: %s\n", e.what());
        status = 1;
    }
    std::fflush(stdout);
    // With an error code remove_all does not throw, so a folder that cannot be removed does not
    // change the status. Runs after success, failure and interruption alike.
    std::error_code ec;
    if (!o.keep)
        fs::remove_all(o.work, ec);
    return status;
}

} // namespace tl::bench
