// Refill after refill over a small real volume: a device that holds the previous refill ends
// each time with what a refill onto the emptied device would land, so its songs stay fresh,
// and the earlier copies among those stay in place rather than being deleted and copied again.
#include "Drives.h"
#include "EngineFixtures.h"
#include "Tmpfs.h"
#include "base/Text.h"
#include "engine/RefillPlan.h"
#include "engine/StartRun.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tl {
namespace {

namespace fs = std::filesystem;

constexpr int libraryFiles = 40;
constexpr size_t fileBytes = 100'000;
constexpr int refills = 20;
// Ten files of 100,000 bytes fit a budget of 1 MiB, an eleventh does not; a tmpfs of 1 MiB
// (256 pages of 4 KiB) holds ten of them (25 pages each) too.
constexpr size_t landing = 10;

struct Regime {
    const char* name;
    size_t volumeBytes;
    int32_t capacityMB;
};

void PrintTo(const Regime& r, std::ostream* out) {
    *out << r.name;
}

class RepeatedRefill : public ::testing::TestWithParam<Regime> {
public:
    test::Drives drives{{{'L', 2}, {'E', 1}}};
    std::optional<test::Tmpfs> volume; // declared after drives: unmounted before removal
    SetParState settings;
    test::RecordingDisplay display;
    RunState run;

    fs::path device() const { return drives.root('E') / "Music"; }
    std::set<std::string> onDevice() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(device()))
            names.insert(e.path().filename().string());
        return names;
    }
};

TEST_P(RepeatedRefill, LandsWhatAnEmptiedDeviceWouldAndKeepsOnlyThose) {
    const Regime& r = GetParam();
    volume.emplace(drives.root('E'), r.volumeBytes);
    if (!volume->mounted())
        GTEST_SKIP() << volume->why();
    for (int i = 0; i < libraryFiles; ++i) {
        std::string content(fileBytes, static_cast<char>('A' + i % 26));
        content.replace(0, 2, std::to_string(10 + i));
        drives.temp().writeFile("drive-L/Music/" + std::to_string(10 + i) + ".mp3", content);
    }
    fs::create_directories(device());
    settings.Header.LibraryPath = u"L:\\Music";
    settings.Devices.push_back(test::MakeProfile(u"Stick", u"E:\\Music", u".mp3", r.capacityMB));
    settings.Header.DeviceCount = 1;

    std::set<std::string> before;
    size_t carried = 0, landed = 0;
    int64_t operations = 0, operationsWithoutKeeping = 0;
    for (int refill = 0; refill < refills; ++refill) {
        SCOPED_TRACE("refill " + std::to_string(refill));
        test::FixedClock clock(1000 + static_cast<uint64_t>(refill) * 7919);
        RunContext context{settings, drives.services(), display, clock, run};
        const RunPlan plan = PreviewRun(context);
        ASSERT_EQ(onDevice(), before) << "the preview changed the device";
        const RunReport report = StartRun(context);
        ASSERT_TRUE(report.failures.empty()) << Utf16ToUtf8(report.failures[0].reason);
        ASSERT_EQ(report.devices.size(), 1u);
        ASSERT_EQ(plan.devices.size(), 1u);

        // Exactly the first files of the selection, in its order, as many as fit.
        const std::set<std::string> after = onDevice();
        std::set<std::string> expected;
        for (size_t i = 0; i < landing && i < run.Selection.size(); ++i)
            expected.insert(Utf16ToUtf8(run.Selection[i].Path.substr(9)));
        EXPECT_EQ(after, expected);
        for (const std::string& name : after)
            EXPECT_EQ(test::ReadNative(device() / name),
                      test::ReadNative(drives.root('L') / "Music" / name))
                << name;

        // The earlier copies among them stayed: only the others were deleted and copied.
        size_t again = 0;
        for (const std::string& name : after)
            again += before.count(name);
        const DeviceOutcome& outcome = report.devices[0];
        EXPECT_EQ(outcome.deleted, static_cast<int32_t>(before.size() - again));
        EXPECT_EQ(outcome.copied, static_cast<int32_t>(after.size() - again));
        EXPECT_EQ(plan.devices[0].deleteCount, outcome.deleted);
        EXPECT_EQ(plan.devices[0].copyCount, outcome.copied);
        if (refill > 0) {
            carried += again;
            landed += after.size();
            operations += outcome.deleted + outcome.copied;
            operationsWithoutKeeping += static_cast<int64_t>(before.size() + after.size());
        }
        before = after;
    }
    // Each refill's songs are a fresh draw: a quarter of them (10 of 40) were on the device in
    // the refill before, by chance alone.
    const double share = static_cast<double>(carried) / static_cast<double>(landed);
    EXPECT_NEAR(share, static_cast<double>(landing) / libraryFiles, 0.12);
    EXPECT_LT(operations, operationsWithoutKeeping);
}

INSTANTIATE_TEST_SUITE_P(Regimes, RepeatedRefill,
                         ::testing::Values(Regime{"CapacityDecides", 2 * 1024 * 1024, 1},
                                           Regime{"FreeSpaceDecides", 1024 * 1024, 3},
                                           Regime{"CapacityAboveTheLibrary", 1024 * 1024, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tl
