// The selection holds each file by its folder and name in the walk's listings: the paths it
// gives the copies, the records and the reports are the library's own, wherever a file lies.
#include "Drives.h"
#include "EngineFixtures.h"
#include "TempDir.h"
#include "base/Text.h"
#include "engine/DeviceRecords.h"
#include "engine/StartRun.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace tl {
namespace {

namespace fs = std::filesystem;

TEST(SelectionPaths, AreTheLibraryPathsAtTheRootDeepDownAndInAnyScript) {
    struct Case {
        const char* file;     // below the library folder, as the disk has it
        std::u16string path;  // the selected file's path
        std::u16string entry; // its line in the history: the path below the library
        std::u16string name;  // its copy's name on the device
    };
    const std::vector<Case> cases = {
        {"root.mp3", u"L:\\Music\\root.mp3", u"root.mp3", u"root.mp3"},
        {"a/b/c/d/e/f/g/h/i/j/k/l/deep.mp3",
         u"L:\\Music\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\k\\l\\deep.mp3",
         u"a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\k\\l\\deep.mp3", u"deep.mp3"},
        {"日本語/曲 ♪.mp3", u"L:\\Music\\日本語\\曲 ♪.mp3", u"日本語\\曲 ♪.mp3", u"曲 ♪.mp3"},
        {"Été/\U0001F3B5 x.y.mp3", u"L:\\Music\\Été\\\U0001F3B5 x.y.mp3",
         u"Été\\\U0001F3B5 x.y.mp3", u"\U0001F3B5 x.y.mp3"},
        {"Été/#1 hit.mp3", u"L:\\Music\\Été\\#1 hit.mp3", u"Été\\#1 hit.mp3", u"#1 hit.mp3"},
    };
    test::Drives drives{{{'C', 2}, {'L', 2}, {'E', 1}}};
    for (const Case& c : cases) // each file's bytes are its own
        drives.temp().writeFile(std::string("drive-L/Music/") + c.file, c.file);
    drives.temp().makeFolder("drive-E/Player");
    const fs::path device = drives.root('E') / "Player";

    SetParState settings;
    settings.Header.LibraryPath = u"L:\\Music";
    settings.Devices.push_back(test::MakeProfile(u"Player", u"E:\\Player", u".mp3", 1));
    settings.Devices(1).Options.freshRefills = 1;
    settings.Devices(1).Options.playlist = true;
    settings.Header.DeviceCount = 1;
    test::RecordingDisplay display;
    RunState run;

    // The second run finds every copy of the first there and keeps it: that match reads the
    // selected file's name and path as well.
    for (uint64_t refill = 1; refill <= 2; ++refill) {
        SCOPED_TRACE(refill);
        test::FixedClock clock(refill * 7919);
        RunContext context{settings, drives.services(), display, clock, run};
        const RunReport report = StartRun(context);
        EXPECT_TRUE(report.failures.empty());
        ASSERT_EQ(report.devices.size(), 1u);
        EXPECT_EQ(report.devices[0].copied, refill == 1 ? static_cast<int32_t>(cases.size()) : 0);
        EXPECT_EQ(report.devices[0].deleted, 0);

        // In the order drawn, which is the copy order the records follow.
        ASSERT_EQ(run.Selection.size(), cases.size());
        std::vector<std::u16string> entries, names;
        for (const SelectedFile& f : run.Selection) {
            const auto c = std::find_if(cases.begin(), cases.end(),
                                        [&](const Case& k) { return k.path == f.Path; });
            ASSERT_NE(c, cases.end()) << Utf16ToUtf8(f.Path);
            EXPECT_EQ(f.Size, static_cast<int64_t>(std::string(c->file).size()));
            entries.push_back(c->entry);
            names.push_back(c->name);
        }
        for (const Case& c : cases)
            EXPECT_EQ(test::ReadNative(device / fs::u8path(Utf16ToUtf8(c.name))), c.file) << c.file;
        const RefillHistory history = ReadHistory(drives.services(), u"E:\\Player");
        ASSERT_FALSE(history.empty());
        EXPECT_EQ(history[0], entries);
        EXPECT_EQ(test::ReadNative(device / fs::u8path(Utf16ToUtf8(kDefaultPlaylistName))),
                  EncodePlaylist(u"Player", names));
    }
}

} // namespace
} // namespace tl
