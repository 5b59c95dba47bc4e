// A refill over a device that holds an earlier one: a copy that is already there (same name, size
// and modification time) stays and is charged, and is neither deleted nor copied again.
#include "Drives.h"
#include "EngineFixtures.h"
#include "FaultyServices.h"
#include "base/Text.h"
#include "engine/FindFilesC.h"
#include "engine/StartRun.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::Operation;

// Tests either go through start() for a whole run or fill `run` by hand and call SyncDevice
// directly, which lets them fix the order of the selection instead of leaving it to the draw.
class Refill : public ::testing::Test {
public:
    test::Drives drives{{{'L', 2}, {'E', 1}}};
    SetParState settings;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;

    fs::path native(char drive, const std::string& relative) const {
        return drives.root(drive) / relative;
    }
    void write(char drive, const std::string& relative, const std::string& content) {
        drives.temp().writeFile(std::string("drive-") + drive + "/" + relative, content);
    }
    // The services are a parameter so that a test can put a counting or failing wrapper around the
    // real drives.
    RunReport start(Services& services) {
        RunContext context{settings, services, display, clock, run};
        return StartRun(context);
    }
    // Maps each file name in E:\Music to its identity. A file whose identity cannot be read fails
    // the test and is left out of the map, so the callers' size checks notice it too.
    std::map<std::string, FileId> identities() {
        std::map<std::string, FileId> ids;
        for (const auto& e : fs::directory_iterator(native('E', "Music"))) {
            const std::string name = e.path().filename().string();
            auto id = drives.services().FileIdentity(u"E:\\Music\\" + U16(name));
            EXPECT_TRUE(id) << name;
            if (id)
                ids[name] = id.value();
        }
        return ids;
    }
    // Songs y (300 kB), x (600 kB) and z (200 kB) in the library, x's earlier copy in E:\Music as
    // the one device file, and `selection` drawn; gives that copy's identity (none when the copy
    // could not be made).
    FileId placeEarlierCopyOfX(const std::vector<const char16_t*>& selection) {
        write('L', "y.mp3", std::string(300000, 'y'));
        write('L', "x.mp3", std::string(600000, 'x'));
        write('L', "z.mp3", std::string(200000, 'z'));
        fs::create_directories(native('E', "Music"));
        // The copy is made through the services rather than written afresh, because it must carry
        // the library file's modification time to count as the same file.
        EXPECT_TRUE(drives.services().CopyFile(u"L:\\x.mp3", u"E:\\Music"));
        // From here on the state SyncDevice works from is set up by hand. DevFileLast and SelLast
        // are last indexes, not counts: one device file gives 0, three selected files give 2.
        // DevKeep runs parallel to DevFiles, and OnDevice to Selection.
        run.DevFiles = {u"E:\\Music\\x.mp3"};
        run.DevKeep = {0};
        run.DevFileLast = 0;
        for (const char16_t* f : selection)
            run.Selection.push_back({f, drives.services().FileLength(f).valueOr(-1)});
        run.SelLast = static_cast<int32_t>(run.Selection.size()) - 1;
        run.OnDevice.assign(run.Selection.size(), 0);
        // A default FileId stands for failure, so callers must check for it before they compare
        // identities.
        return drives.services().FileIdentity(u"E:\\Music\\x.mp3").valueOr(FileId{});
    }
};

struct Change {
    const char* name;
    std::function<void(Refill& t)> apply; // between the first refill and the second
    // Names as they appear in the flat device folder, so the library's Sub/b.mp3 is listed as
    // "b.mp3".
    std::set<std::string> copiedAgain;
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter; without it the
// output would show the raw bytes of the struct.
void PrintTo(const Change& c, std::ostream* out) {
    *out << c.name;
}

class SecondRefill : public Refill, public ::testing::WithParamInterface<Change> {};

TEST_P(SecondRefill, KeepsTheCopiesThatAreAlreadyThere) {
    const Change& c = GetParam();
    write('L', "Music/a.mp3", std::string(1000, 'a'));
    write('L', "Music/Sub/b.mp3", std::string(2000, 'b'));
    write('L', "Music/c.mp3", std::string(3000, 'c'));
    settings.Header.LibraryPath = u"L:\\Music";
    settings.Devices.push_back(test::MakeProfile(u"Stick", u"E:\\Music", u".mp3", 1, 1, 0));
    settings.Header.DeviceCount = 1;
    fs::create_directories(native('E', "Music"));
    ASSERT_EQ(start(drives.services()).devicesDone, 1);
    c.apply(*this);
    // Taken after the change, since rewriting a file may alter its identity; the comparison is to
    // cover the second refill alone.
    const std::map<std::string, FileId> before = identities();
    ASSERT_EQ(before.size(), 3u);
    // A file that stays keeps its read-only bit; a fresh copy has the library file's bits. (A
    // fresh copy may even get the number of the file it replaced.)
    for (const auto& [name, id] : before)
        fs::permissions(native('E', "Music/" + name), fs::perms::owner_write,
                        fs::perm_options::remove);

    // Wrapped around the services only now, so the counts leave out the calls of the first refill.
    test::FaultyServices counted(drives.services());
    const RunReport report = start(counted);

    // The streamed part is evaluated only when the expectation fails, that is, when there is a
    // first failure; otherwise at(0) would throw on the empty list.
    EXPECT_TRUE(report.failures.empty()) << Utf16ToUtf8(report.failures.at(0).reason);
    // Each outdated copy costs exactly one deletion and one copy, and a copy that stays costs
    // neither, so with nothing changed both counts are zero.
    EXPECT_EQ(counted.calls(Operation::DeleteFile), static_cast<int>(c.copiedAgain.size()));
    EXPECT_EQ(counted.calls(Operation::CopyFile), static_cast<int>(c.copiedAgain.size()));
    const std::map<std::string, FileId> after = identities();
    ASSERT_EQ(after.size(), 3u);
    for (const auto& [name, id] : after) {
        // All device files were made read-only before the run, so one that still lacks the write
        // bit was not replaced.
        const bool kept = (fs::status(native('E', "Music/" + name)).permissions() &
                           fs::perms::owner_write) == fs::perms::none;
        EXPECT_EQ(kept, c.copiedAgain.count(name) == 0) << name;
        if (kept) {
            EXPECT_EQ(id, before.at(name)) << name;
        }
        const std::string library = name == "b.mp3" ? "Music/Sub/b.mp3" : "Music/" + name;
        EXPECT_EQ(test::ReadNative(native('E', "Music/" + name)),
                  test::ReadNative(native('L', library)))
            << name;
        EXPECT_EQ(fs::last_write_time(native('E', "Music/" + name)),
                  fs::last_write_time(native('L', library)))
            << name;
    }
    EXPECT_EQ(display.MessL, u"1 Finished.");
}

// Each case after the first alters one file, so a single name is expected to be copied again and
// the other two must stay.
const Change changes[] = {
    {"NoneOfThem", [](Refill&) {}, {}},
    {"DeviceCopyOfAnotherTime",
     [](Refill& t) {
         const fs::path p = t.native('E', "Music/a.mp3");
         fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(24));
     },
     {"a.mp3"}},
    {"DeviceCopyOfAnotherSize",
     [](Refill& t) {
         const fs::path p = t.native('E', "Music/b.mp3");
         // Writing sets a new modification time, so the old one is put back; 1999 bytes against
         // 2000 is then the only sign that the copy is outdated.
         const auto when = fs::last_write_time(p);
         t.write('E', "Music/b.mp3", std::string(1999, 'b'));
         fs::last_write_time(p, when);
     },
     {"b.mp3"}},
    {"LibraryFileRewritten",
     [](Refill& t) {
         const fs::path p = t.native('L', "Music/c.mp3");
         const auto when = fs::last_write_time(p);
         t.write('L', "Music/c.mp3", std::string(3000, 'C'));
         // The size stays 3000, so the time alone reveals the new content. It is set a full hour
         // ahead because a quick rewrite could otherwise end up with nearly the old time.
         fs::last_write_time(p, when + std::chrono::hours(1));
     },
     {"c.mp3"}},
};

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique,
// hence the case names without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, SecondRefill, ::testing::ValuesIn(changes),
                         [](const auto& info) { return std::string(info.param.name); });

struct Charge {
    const char* name;
    int32_t capacityMB;
    std::vector<const char16_t*> selection; // in drawing order
    std::set<std::string> deviceAfter;
    bool keptInPlace;
};

void PrintTo(const Charge& c, std::ostream* out) {
    *out << c.name;
}

class KeptCopyCharge : public Refill, public ::testing::WithParamInterface<Charge> {};

TEST_P(KeptCopyCharge, StaysOnlyWhenItsFileLandsWithinTheCapacity) {
    const Charge& c = GetParam();
    const FileId before = placeEarlierCopyOfX(c.selection);
    ASSERT_NE(before, FileId{});
    RunContext context{settings, drives.services(), display, clock, run};

    SyncDevice(context, u"E:\\Music", c.capacityMB);

    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(native('E', "Music")))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, c.deviceAfter);
    EXPECT_TRUE(run.Failures.empty());
    // In the other cases x.mp3 must be gone, which the comparison of names has already shown, so
    // there is no identity to read.
    if (c.keptInPlace) {
        auto after = drives.services().FileIdentity(u"E:\\Music\\x.mp3");
        ASSERT_TRUE(after);
        EXPECT_EQ(after.value(), before);
    }
}

// In bytes, y and x take 300,000 + 600,000 = 900,000 of 1,048,576, and z would bring that to
// 1,100,000. With y and z first, 500,000 are taken and x would reach the same 1,100,000, so it has
// to go although it is already on the device.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeptCopyCharge,
    // 1 MiB: y and x (kept) fit, z no longer does. Capacity 0: x cannot
    // stay. y and z fit, and x after them does not: its earlier copy goes,
    // however little the copies before it take.
    ::testing::Values(
        Charge{"WithinTheCapacity",
               1,
               {u"L:\\y.mp3", u"L:\\x.mp3", u"L:\\z.mp3"},
               {"x.mp3", "y.mp3"},
               true},
        Charge{"PastTheCapacity", 0, {u"L:\\y.mp3", u"L:\\x.mp3", u"L:\\z.mp3"}, {}, false},
        Charge{"AfterWhatLands",
               1,
               {u"L:\\y.mp3", u"L:\\z.mp3", u"L:\\x.mp3"},
               {"y.mp3", "z.mp3"},
               false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Refill, AFreeSpaceThatCannotBeReadIsReportedOnceAndTheCapacityDecides) {
    const FileId before = placeEarlierCopyOfX({u"L:\\y.mp3", u"L:\\x.mp3", u"L:\\z.mp3"});
    ASSERT_NE(before, FileId{});
    test::FaultyServices faulty(drives.services());
    // Free space fails from the first query on, so the run never gets a figure and has only the
    // capacity of 1 MiB to go by. The result must be that of the case "WithinTheCapacity".
    faulty.failFrom(Operation::FreeSpace, 1, std::errc::io_error);
    RunContext context{settings, faulty, display, clock, run};

    SyncDevice(context, u"E:\\Music", 1);

    EXPECT_EQ(test::EntriesOf(native('E', "Music")), (std::vector<std::string>{"x.mp3", "y.mp3"}));
    // Asks the real services, so the wrapper has no part in the check that x.mp3 was left in
    // place.
    EXPECT_EQ(drives.services().FileIdentity(u"E:\\Music\\x.mp3").valueOr(FileId{}), before);
    ASSERT_EQ(run.Failures.size(), 1u);
    // The entry names the device folder, since the failure concerns the device and not one of its
    // files.
    EXPECT_EQ(run.Failures[0].path, u"E:\\Music");
}

} // namespace
} // namespace tl
