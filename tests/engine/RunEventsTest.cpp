// What a run tells its observer, in order among the status texts: each device's turn as it
// begins, is skipped or ends, and a stop.
#include "Drives.h"
#include "EngineFixtures.h"
#include "base/Text.h"
#include "engine/StartRun.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

using Strings = std::vector<std::string>;
using test::MakeProfile;

const char* reasonName(SkipReason reason) {
    switch (reason) {
    case SkipReason::NoMatchingLibraryFile:
        return "no matching library file";
    case SkipReason::NegativeCapacity:
        return "negative capacity";
    case SkipReason::InsideLibrary:
        return "inside the library";
    case SkipReason::ContainsLibrary:
        return "contains the library";
    case SkipReason::PlaceUnknown:
        return "place unknown";
    case SkipReason::OtherVolume:
        return "other volume";
    }
    return "?";
}

// Keeps the observer's events ("@...") in one list with the label texts, and asks for a stop
// once the work label shows `stopAt`.
class RecordingRun : public test::RecordingDisplay, public RunObserver {
public:
    std::u16string stopAt;

    bool StopRequested() override { return !stopAt.empty() && WorkL == stopAt; }

    void DeviceStarted(int32_t profile, const std::u16string& name,
                       const std::u16string& devicePath) override {
        note("DeviceStarted " + std::to_string(profile) + " " + U8(name) + " " + U8(devicePath));
    }
    void DeviceSkipped(const DeviceSkip& skip) override {
        note("DeviceSkipped " + U8(skip.name) + " " + U8(skip.folder) + ": " +
             reasonName(skip.reason));
    }
    void StageStarted(const std::u16string& devicePath, RunStage stage, int64_t files,
                      int64_t bytes) override {
        note("StageStarted " + U8(devicePath) +
             (stage == RunStage::Delete ? " delete " : " copy ") + std::to_string(files) + " " +
             std::to_string(bytes));
    }
    void StageProgressed(int percent) override {
        note("StageProgressed " + std::to_string(percent));
    }
    void FileDeleted(const std::u16string& path) override { note("FileDeleted " + U8(path)); }
    void FileCopied(const std::u16string& target, int64_t bytes) override {
        note("FileCopied " + U8(target) + " " + std::to_string(bytes));
    }
    void DeviceRemoved(const std::u16string& devicePath, int64_t, int64_t) override {
        note("DeviceRemoved " + U8(devicePath));
    }
    void DeviceFinished(const std::u16string& devicePath, bool flushed) override {
        note("DeviceFinished " + U8(devicePath) + (flushed ? " flushed" : " not flushed"));
    }
    void RunStopped() override { note("RunStopped"); }

    // The record without the yields and the percentage sign, which say nothing of the order.
    Strings log() const {
        Strings kept;
        for (const std::string& e : events)
            if (e != "yield" && e.rfind("PercL=", 0) != 0)
                kept.push_back(e);
        return kept;
    }

private:
    static std::string U8(const std::u16string& text) { return Utf16ToUtf8(text); }
    void note(std::string event) { events.push_back("@" + std::move(event)); }
};

class RunEvents : public ::testing::Test {
protected:
    test::Drives drives{{{'C', 2}, {'L', 2}, {'E', 1}, {'F', 1}}};
    SetParState settings;
    RecordingRun display;
    test::FixedClock clock;
    RunState run;

    void SetUp() override {
        settings.Header.LibraryPath = u"L:\\Music";
        drives.temp().writeFile("drive-L/Music/a.mp3", std::string(10, 'a'));
        drives.temp().writeFile("drive-E/Music/old.mp3", "old");
        drives.temp().writeFile("drive-F/Car/old.mp3", "old");
    }
    void add(DeviceProfile p) {
        settings.Devices.push_back(std::move(p));
        settings.Header.DeviceCount = static_cast<int16_t>(settings.Devices.size());
    }
    RunReport start() {
        RunContext context{settings, drives.services(), display, clock, run, &display};
        return StartRun(context);
    }
};

// The turn of a device that has nothing to be refilled with begins and is skipped; the next
// device's turn runs through its stages to its end.
TEST_F(RunEvents, ASkippedTurnEndsBeforeTheNextDeviceBegins) {
    add(MakeProfile(u"Stick", u"E:\\Music", u".wma", 1));
    add(MakeProfile(u"Car", u"F:\\Car", u".mp3", 1));
    const RunReport report = start();
    EXPECT_EQ(report.devicesDone, 1);
    EXPECT_EQ(display.log(), (Strings{
                                 "disabled",
                                 "@DeviceStarted 0 Stick E:\\Music",
                                 "MessL=Stick",
                                 "WorkL=Working...",
                                 "PercT=",
                                 "@DeviceSkipped Stick E:\\Music: no matching library file",
                                 "WorkL=",
                                 "@DeviceStarted 1 Car F:\\Car",
                                 "MessL=Car",
                                 "WorkL=Working...",
                                 "PercT=",
                                 "@StageStarted F:\\Car delete 1 -1",
                                 "WorkL=DEL",
                                 "@StageProgressed 0",
                                 "PercT=0",
                                 "@FileDeleted F:\\Car\\old.mp3",
                                 "@StageProgressed 100",
                                 "PercT=100",
                                 "@StageStarted F:\\Car copy 1 10",
                                 "WorkL=COPY",
                                 "@FileCopied F:\\Car\\a.mp3 10",
                                 "@StageProgressed 100",
                                 "PercT=100",
                                 "@DeviceFinished F:\\Car flushed",
                                 "WorkL=",
                                 "PercT=",
                                 "MessL=1 Finished.",
                                 "enabled",
                             }));
    // The device whose turn was skipped keeps its file; the other is refilled.
    EXPECT_EQ(test::EntriesOf(drives.root('E') / "Music"), Strings{"old.mp3"});
    EXPECT_EQ(test::EntriesOf(drives.root('F') / "Car"), Strings{"a.mp3"});
    ASSERT_EQ(report.devices.size(), 1u);
    EXPECT_TRUE(report.devices[0].flushed);
}

// A stop ends the run: after the first device's turn has ended, or with a turn that has begun
// and done nothing; the second device's turn never begins.
TEST_F(RunEvents, AStopEndsTheRunAfterTheTurnItCameIn) {
    struct Case {
        const char* name;
        std::u16string stopAt;
        Strings tail; // the events after the first device's "Working..."
        Strings onStick;
    };
    const Case cases[] = {
        {"before the first deletion",
         u"Working...",
         {
             "PercT=",
             "@RunStopped",
             "MessL=Stopped.",
             "enabled",
         },
         {"old.mp3"}},
        {"during the copies",
         u"COPY",
         {
             "PercT=",
             "@StageStarted E:\\Music delete 1 -1",
             "WorkL=DEL",
             "@StageProgressed 0",
             "PercT=0",
             "@FileDeleted E:\\Music\\old.mp3",
             "@StageProgressed 100",
             "PercT=100",
             "@StageStarted E:\\Music copy 1 10",
             "WorkL=COPY",
             "@FileCopied E:\\Music\\a.mp3 10",
             "@StageProgressed 100",
             "PercT=100",
             "@DeviceFinished E:\\Music flushed",
             "WorkL=",
             "PercT=",
             "@RunStopped",
             "MessL=Stopped.",
             "enabled",
         },
         {"a.mp3"}},
    };
    add(MakeProfile(u"Stick", u"E:\\Music", u".mp3", 1));
    add(MakeProfile(u"Car", u"F:\\Car", u".mp3", 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display.events.clear();
        display.WorkL.clear();
        display.stopAt = c.stopAt;
        const RunReport report = start();
        EXPECT_TRUE(report.stopped);
        Strings expected{
            "disabled",
            "@DeviceStarted 0 Stick E:\\Music",
            "MessL=Stick",
            "WorkL=Working...",
        };
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(display.log(), expected);
        EXPECT_EQ(test::EntriesOf(drives.root('E') / "Music"), c.onStick);
        EXPECT_EQ(test::EntriesOf(drives.root('F') / "Car"), Strings{"old.mp3"});
    }
}

} // namespace
} // namespace tl
