// The flush of a device's copies: which way each volume is flushed, and on real volumes (a
// loop device with ext4, flushed whole, and exFAT through exfat-fuse) that a refill reported
// done has every copy on the block device itself, and that a flush the device fails is
// reported. Skipped, with the reason, where the machine refuses loop devices or mounts.
#include "services/posix/DeviceFlush.h"

#include "EngineFixtures.h"
#include "LoopVolume.h"
#include "TempDir.h"
#include "Tmpfs.h"
#include "base/Text.h"
#include "engine/StartRun.h"
#include "services/posix/PosixServices.h"

#include <gtest/gtest.h>
#include <random>
#include <sys/sysmacros.h>

namespace tl {
namespace {

namespace fs = std::filesystem;
using posix::ChooseFlushWay;
using posix::FlushWay;

constexpr long ext4Magic = 0xEF53;
constexpr long fuseMagic = 0x65735546;
constexpr long nfsMagic = 0x6969;

struct WayCase {
    const char* name;
    dev_t volume;
    long fsType;
    const char* fileSystem;
    bool reportsErrors;
    FlushWay way;
};

void PrintTo(const WayCase& c, std::ostream* out) {
    *out << c.name;
}

class FlushWays : public ::testing::TestWithParam<WayCase> {};

// The system's, the home folder's and the library's volumes.
const std::vector<dev_t> shared = {makedev(8, 1), makedev(8, 2), makedev(0, 40)};

TEST_P(FlushWays, TheWholeVolumeOnlyWhereItIsTheDevicesAloneAndSyncfsReachesIt) {
    const WayCase& c = GetParam();
    EXPECT_EQ(ChooseFlushWay(c.volume, c.fsType, c.fileSystem, shared, c.reportsErrors), c.way);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlushWays,
    ::testing::Values(
        WayCase{"CardOfItsOwn", makedev(8, 17), 0x4d44, "vfat", true, FlushWay::WholeVolume},
        WayCase{"Ext4StickOfItsOwn", makedev(8, 33), ext4Magic, "ext4", true,
                FlushWay::WholeVolume},
        WayCase{"TheSystemsVolume", makedev(8, 1), ext4Magic, "ext4", true, FlushWay::EachFile},
        WayCase{"TheLibrarysVolume", makedev(0, 40), 0x58465342, "xfs", true, FlushWay::EachFile},
        WayCase{"OlderKernelDropsSyncfsErrors", makedev(8, 17), 0x4d44, "vfat", false,
                FlushWay::EachFile},
        WayCase{"ExfatFuseOnABlockDevice", makedev(7, 3), fuseMagic, "exfat", true,
                FlushWay::WholeVolume},
        WayCase{"OtherFuseOnABlockDevice", makedev(7, 3), fuseMagic, "vfat", true,
                FlushWay::EachFile},
        WayCase{"FuseWithoutADevice", makedev(0, 52), fuseMagic, "exfat", true, FlushWay::EachFile},
        WayCase{"NetworkFileSystem", makedev(0, 60), nfsMagic, "nfs", true, FlushWay::EachFile}),
    [](const auto& info) { return std::string(info.param.name); });

// What a flush of a whole shared volume would wait for besides the copies.
TEST(PendingWrites, AreDirtyAndWritebackOfMeminfo) {
    const struct {
        const char* text;
        std::optional<int64_t> bytes;
    } cases[] = {
        {"MemFree:  100 kB\nDirty:  12 kB\nWriteback:  4 kB\nWritebackTmp:  900 kB\n", 16 * 1024},
        {"Dirty:        0 kB\nWriteback:        0 kB", 0},
        {"Dirty: 8 kB\n", 8 * 1024},
        {"MemFree: 100 kB\n", std::nullopt},
        {"Dirty: lots\nWriteback: 2 MB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(posix::PendingWritesIn(c.text), c.bytes) << c.text;
    EXPECT_TRUE(posix::PendingWrites().has_value());
}

TEST(PendingWrites, ASharedVolumeIsFlushedWholeOnlyWhileOthersHaveLittleToWrite) {
    constexpr int64_t MiB = 1 << 20;
    const struct {
        int64_t pending, copied;
        bool small;
    } cases[] = {
        {0, 0, true},
        {64 * MiB, 0, true}, // a little of others' and no copies
        {65 * MiB, 0, false},
        {300 * MiB, 200 * MiB, true}, // the copies and as much again of others'
        {500 * MiB, 200 * MiB, false},
        {100 * MiB, 200 * MiB, true}, // the copies partly written already
    };
    for (const auto& c : cases)
        EXPECT_EQ(posix::OthersPendingIsSmall(c.pending, c.copied), c.small)
            << c.pending / MiB << " MiB pending, " << c.copied / MiB << " MiB copied";
}

// Records the end of each device's turn.
class Finishes : public RunObserver {
public:
    void DeviceFinished(const std::u16string& devicePath, bool flushed) override {
        finished.emplace_back(devicePath, flushed);
    }
    std::vector<std::pair<std::u16string, bool>> finished;
};

struct VolumeCase {
    const char* format;
    // The program's folder lies on the device's volume too, which is then flushed file by file.
    bool programOnIt;
};

void PrintTo(const VolumeCase& c, std::ostream* out) {
    *out << c.format << (c.programOnIt ? " with the program" : "");
}

class FlushedRefill : public ::testing::TestWithParam<VolumeCase> {
protected:
    test::TempDir temp;
    fs::path app = temp.makeFolder("app");
    fs::path library = temp.makeFolder("library");
    SetParState settings;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;
    Finishes observer;
    std::unique_ptr<Services> services;

    // The drive letter of the volume mounted at `mountPoint`, or '\0'.
    char letterOf(const fs::path& mountPoint) {
        PosixServicesOptions options;
        options.appFolder = app.string();
        auto created = CreatePosixServices(options);
        if (!created)
            return '\0';
        services = std::move(created.value());
        const auto root = services->FromNativePath(mountPoint.string());
        return root && root->size() == 3 && root->substr(1) == u":\\"
                   ? static_cast<char>((*root)[0])
                   : '\0';
    }

    // Library files of `sizes` bytes, each of its own random bytes, named 000.mp3, 001.mp3 ...
    void makeLibrary(const std::vector<size_t>& sizes) {
        std::mt19937 random(7);
        for (size_t i = 0; i < sizes.size(); ++i) {
            std::string bytes(sizes[i], '\0');
            for (char& b : bytes)
                b = static_cast<char>(random());
            char name[32];
            std::snprintf(name, sizeof name, "%03zu.mp3", i);
            temp.writeFile(std::string("library/") + name, bytes);
        }
    }

    RunReport refill(char letter) {
        settings.Header.LibraryPath = *services->FromNativePath(library.string());
        settings.Devices.clear();
        settings.Devices.push_back(
            test::MakeProfile(u"Card", std::u16string{static_cast<char16_t>(letter)} + u":\\Music",
                              u".mp3", 1000, 2, 0));
        settings.Header.DeviceCount = 1;
        RunContext context{settings, *services, display, clock, run, &observer};
        return StartRun(context);
    }
};

#define MOUNT_OR_SKIP(volume)                                                                      \
    do {                                                                                           \
        if (auto refused = (volume).mount())                                                       \
            GTEST_SKIP() << *refused;                                                              \
    } while (0)

// 220 small files and three large ones.
std::vector<size_t> smallAndLarge() {
    std::vector<size_t> sizes;
    for (size_t i = 0; i < 220; ++i)
        sizes.push_back(1000 + i * 97);
    for (size_t i = 0; i < 3; ++i)
        sizes.push_back((3 << 20) + i * 4099);
    return sizes;
}

// The device is not unmounted, which would write everything out: a copy of its image, read as
// its block device holds it now, is mounted on its own and must have every copy, byte for byte.
TEST_P(FlushedRefill, EveryCopyIsOnTheBlockDeviceWhenTheRunReportsItFlushed) {
    test::LoopVolume volume(GetParam().format, 96);
    MOUNT_OR_SKIP(volume);
    fs::create_directory(volume.mountPoint() / "Music");
    if (GetParam().programOnIt)
        fs::create_directory(app = volume.mountPoint() / "app");
    const std::vector<size_t> sizes = smallAndLarge();
    makeLibrary(sizes);
    const char letter = letterOf(volume.mountPoint());
    ASSERT_GE(letter, 'D') << "no letter for " << volume.mountPoint();

    const RunReport report = refill(letter);
    ASSERT_EQ(report.devices.size(), 1u);
    EXPECT_TRUE(report.failures.empty()) << Utf16ToUtf8(report.failures.front().reason);
    ASSERT_EQ(report.devices[0].copied, static_cast<int32_t>(sizes.size()));
    ASSERT_TRUE(report.devices[0].flushed);
    ASSERT_EQ(observer.finished.size(), 1u);
    EXPECT_TRUE(observer.finished[0].second);

    const std::unique_ptr<test::LoopVolume> pulled = test::LoopVolume::CopyOf(volume);
    MOUNT_OR_SKIP(*pulled);
    const fs::path music = pulled->mountPoint() / "Music";
    EXPECT_EQ(test::EntriesOf(music), test::EntriesOf(library));
    size_t same = 0;
    for (const std::string& name : test::EntriesOf(library)) {
        const std::string onDevice = test::ReadNative(music / name);
        if (onDevice == test::ReadNative(library / name))
            ++same;
        else
            ADD_FAILURE() << name << ": " << onDevice.size() << " bytes on the device's image";
    }
    EXPECT_EQ(same, sizes.size());
}

// The image lies on a tmpfs too small for it, so the device's writes fail once the kernel
// writes the copies out, after every copy has landed in the cache.
TEST_P(FlushedRefill, AFlushTheDeviceFailsIsReportedAndTheDeviceIsNotDone) {
    const fs::path imageFolder = temp.makeFolder("image");
    test::Tmpfs small(imageFolder, 24 << 20);
    if (!small.mounted())
        GTEST_SKIP() << small.why();
    {
        test::LoopVolume volume(GetParam().format, 96, imageFolder);
        MOUNT_OR_SKIP(volume);
        fs::create_directory(volume.mountPoint() / "Music");
        if (GetParam().programOnIt)
            fs::create_directory(app = volume.mountPoint() / "app");
        makeLibrary(std::vector<size_t>(12, 4 << 20));
        const char letter = letterOf(volume.mountPoint());
        ASSERT_GE(letter, 'D') << "no letter for " << volume.mountPoint();

        const RunReport report = refill(letter);
        ASSERT_EQ(report.devices.size(), 1u);
        EXPECT_GT(report.devices[0].copied, 0);
        EXPECT_FALSE(report.devices[0].flushed);
        ASSERT_EQ(observer.finished.size(), 1u);
        EXPECT_FALSE(observer.finished[0].second);
        const std::u16string folder = std::u16string{static_cast<char16_t>(letter)} + u":\\Music";
        bool named = false;
        for (const RunFailure& f : report.failures)
            named = named || f.path == folder;
        EXPECT_TRUE(named) << "no failure names " << Utf16ToUtf8(folder);
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, FlushedRefill,
                         ::testing::Values(VolumeCase{"ext4", false}, VolumeCase{"exfat", false},
                                           VolumeCase{"ext4", true}, VolumeCase{"exfat", true}),
                         [](const auto& info) {
                             return std::string(info.param.format) +
                                    (info.param.programOnIt ? "WithTheProgram" : "");
                         });

} // namespace
} // namespace tl
