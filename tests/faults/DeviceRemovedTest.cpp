// A card pulled out in the middle of its refill: its turn ends at the first operation that fails
// for want of it, with one line that says so, and the next device is refilled as usual.
#include "Drives.h"
#include "EngineFixtures.h"
#include "ForwardingServices.h"
#include "Tmpfs.h"
#include "base/Text.h"
#include "engine/StartRun.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

namespace tl {
namespace {

namespace fs = std::filesystem;

constexpr int songs = 12;
// Old files on the card: more than the run deletes in one group (64), so that the card can go
// between two groups.
constexpr int oldFiles = 70;

// Pulls the card out (a lazy unmount of its tmpfs) at the yield after `after` files of `stage`
// on the card's turn.
class PullingDisplay : public test::RecordingDisplay {
public:
    std::u16string stage;
    int after = 0;
    test::Tmpfs* card = nullptr;
    bool pulled = false;

    void Yield() override {
        RecordingDisplay::Yield();
        if (MessL == u"Card" && WorkL == stage && ++m_stageYields == after)
            pulled = card->detach();
    }

private:
    int m_stageYields = 0;
};

// Counts the copies and deletions tried on each drive.
class CountingServices : public test::ForwardingServices {
public:
    using ForwardingServices::ForwardingServices;
    std::map<char16_t, int> copies, deletions;
    Result<int64_t> CopyFileWith(const std::u16string& source, const std::u16string& destFolder,
                                 const CopyRules& rules) override {
        ++copies[destFolder[0]];
        return m_inner.CopyFileWith(source, destFolder, rules);
    }
    // A deletion begins with the file's attributes.
    Result<uint16_t> Attributes(const std::u16string& path) override {
        ++deletions[path[0]];
        return m_inner.Attributes(path);
    }
};

struct Pull {
    const char* name;
    const char16_t* stage;
    int after;          // files of that stage done on the card when it goes
    int copiesTried;    // on the card, the failed one included
    int deletionsTried; // of its old files, the failed one included
    const char* reason;
};

void PrintTo(const Pull& p, std::ostream* out) {
    *out << p.name;
}

class CardPulledOut : public ::testing::TestWithParam<Pull> {
public:
    test::Drives drives{{{'L', 2}, {'E', 1}, {'F', 1}}};
    std::optional<test::Tmpfs> card; // declared after drives: unmounted before removal
    SetParState settings;
    PullingDisplay display;
    test::FixedClock clock;
    RunState run;
};

TEST_P(CardPulledOut, EndsItsTurnWithOneLineAndTheNextDeviceIsRefilled) {
    const Pull& p = GetParam();
    card.emplace(drives.root('E'), 1024 * 1024);
    if (!card->mounted())
        GTEST_SKIP() << card->why();
    for (int i = 0; i < songs; ++i)
        drives.temp().writeFile(
            "drive-L/Music/song" + std::to_string(10 + i) + ".mp3",
            std::string(1000 + static_cast<size_t>(i), static_cast<char>('a' + i % 26)));
    for (int i = 0; i < oldFiles; ++i)
        drives.temp().writeFile("drive-E/Music/old" + std::to_string(i) + ".mp3", "old");
    fs::create_directories(drives.root('F') / "Car");
    settings.Header.LibraryPath = u"L:\\Music";
    for (const auto& [name, folder] : {std::pair{u"Card", u"E:\\Music"}, {u"Car", u"F:\\Car"}})
        settings.Devices.push_back(test::MakeProfile(name, folder, u".mp3", 10, 1, 0));
    settings.Header.DeviceCount = 2;
    display.stage = p.stage;
    display.after = p.after;
    display.card = &*card;

    CountingServices services(drives.services());
    RunContext context{settings, services, display, clock, run};
    const RunReport report = StartRun(context);

    ASSERT_TRUE(display.pulled);
    ASSERT_EQ(report.failures.size(), 1u) << Utf16ToUtf8(report.failures.back().reason);
    EXPECT_EQ(report.failures[0].path, u"E:\\Music");
    EXPECT_EQ(Utf16ToUtf8(report.failures[0].reason), p.reason);
    EXPECT_EQ(services.copies[u'E'], p.copiesTried);
    EXPECT_EQ(services.deletions[u'E'], p.deletionsTried);
    ASSERT_EQ(report.devices.size(), 2u);
    EXPECT_TRUE(report.devices[0].removed);
    EXPECT_FALSE(report.devices[1].removed);
    EXPECT_EQ(report.devicesDone, 2);
    EXPECT_EQ(display.MessL, u"2 Finished.");
    // Nothing was written where the card was.
    EXPECT_TRUE(test::EntriesOf(drives.root('E')).empty());
    // The car got every song, whole.
    EXPECT_EQ(report.devices[1].copied, songs);
    const auto car = test::EntriesOf(drives.root('F') / "Car");
    ASSERT_EQ(car.size(), static_cast<size_t>(songs));
    for (const std::string& name : car)
        EXPECT_EQ(test::ReadNative(drives.root('F') / "Car" / name),
                  test::ReadNative(drives.root('L') / "Music" / name))
            << name;
}

INSTANTIATE_TEST_SUITE_P(Faults, CardPulledOut,
                         ::testing::Values(Pull{"DuringTheCopies", u"COPY", 4, 5, oldFiles,
                                                "the device was removed after 4 of 12 files"},
                                           // The first group of deletions was under way.
                                           Pull{"DuringTheDeletions", u"DEL", 1, 0, 65,
                                                "the device was removed after 0 of 12 files"},
                                           Pull{"AfterTheDeletions", u"DEL", oldFiles, 1, oldFiles,
                                                "the device was removed after 0 of 12 files"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tl
