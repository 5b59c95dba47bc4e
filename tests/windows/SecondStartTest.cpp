// A second start on the same settings file: it brings the running program's windows to the
// front and ends, or says that the program is already running.
#include "WindowTest.h"

#include <QElapsedTimer>
#include <QSignalSpy>

namespace tl::test {
namespace {

class SecondStart : public WindowTest {
protected:
    // A second program on the same drives and settings file, with its own windows and prompt.
    TestServices secondServices{drives.services()};
    SetParState secondState;
    QueuedPrompt secondPrompt;
    RunState secondRun;
    std::unique_ptr<WindowFlow> second;

    void StartSecond() {
        second = std::make_unique<WindowFlow>(secondState, secondServices, secondPrompt, clock,
                                              secondRun);
        Main(secondState, secondServices, *second);
    }
    // Lets the window system deliver the change of the watched folder.
    static bool WaitFor(QSignalSpy& spy) {
        QElapsedTimer waited;
        waited.start();
        while (spy.isEmpty() && waited.elapsed() < 20000)
            spy.wait(200);
        return !spy.isEmpty();
    }
};

TEST_F(SecondStart, BringsTheRunningWindowsToTheFrontAndEnds) {
    struct Case {
        const char* name;
        bool settingsOpen;
    };
    StartWith({Profile("Player", "E:\\Music")});
    const std::string settings = ReadNative(Native('C', "Tumbleload/tumbleload.ini"));
    for (const Case c : {Case{"main window", false}, Case{"settings window too", true}}) {
        SCOPED_TRACE(c.name);
        if (c.settingsOpen)
            Click("MainF", "Label5");
        Window("MainF")->showMinimized();
        QSignalSpy woken(&flow, &WindowFlow::WokenBySecondStart);
        StartSecond();
        EXPECT_FALSE(second->AnyOpen()); // the second program ends at once
        EXPECT_TRUE(secondPrompt.asked.isEmpty());
        ASSERT_TRUE(WaitFor(woken));
        EXPECT_FALSE(Window("MainF")->isMinimized());
        EXPECT_EQ(OpenWindows(),
                  c.settingsOpen ? QStringList({"MainF", "MainOptionF"}) : QStringList{"MainF"});
        EXPECT_TRUE(prompt.asked.isEmpty());
        // Neither program wrote the settings file.
        EXPECT_EQ(ReadNative(Native('C', "Tumbleload/tumbleload.ini")), settings);
        second.reset();
    }
}

TEST_F(SecondStart, DuringTheFirstRunDialogsNoMainWindowIsMade) {
    StartFirstRun();
    QSignalSpy woken(&flow, &WindowFlow::WokenBySecondStart);
    StartSecond();
    ASSERT_TRUE(WaitFor(woken));
    EXPECT_EQ(OpenWindows(), QStringList{"LibSetF"});
    EXPECT_FALSE(second->AnyOpen());
}

TEST_F(SecondStart, SaysThatTheProgramIsRunningWhereItCannotAsk) {
    StartWith({Profile("Player", "E:\\Music")});
    secondServices.failWrites = true;
    StartSecond();
    EXPECT_FALSE(second->AnyOpen());
    EXPECT_EQ(secondPrompt.asked, QStringList{"Tumbleload はすでに起動しています。"});
}

} // namespace
} // namespace tl::test
