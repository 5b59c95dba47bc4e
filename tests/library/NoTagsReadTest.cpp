// A run whose profiles ask for nothing that needs the songs' tags reads none, and writes no
// index, however many real songs the library holds.
#include "AudioFiles.h"
#include "Drives.h"
#include "EngineFixtures.h"
#include "PosixFiles.h"
#include "engine/RefillPlan.h"
#include "engine/StartRun.h"
#include "library/TagReader.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

namespace fs = std::filesystem;

// Runs a preview and then a real run over three tagged FLAC files, with a profile that asks only
// for a playlist, and compares the process's tag read count before and after. The cache folder is
// redirected into the L: drive first, so that an index written by either run would show up there.
// The songs do carry ratings, so the zero comes from the options and not from a lack of tags.
TEST(NoTagsRead, ARunWithoutOptionsThatNeedTagsReadsNoTagAndMakesNoIndex) {
    test::Drives drives{{{'L', 2}, {'E', 1}}};
    test::ScopedEnv cache("XDG_CACHE_HOME", (drives.root('L') / "cache").string());
    for (const char* name : {"A/1.flac", "A/2.flac", "B/3.flac"}) {
        std::string why;
        if (!test::MakeAudio(test::AudioFormat::Flac, drives.root('L') / "Music" / name, why))
            GTEST_SKIP() << why;
        ASSERT_TRUE(
            test::WriteTags(drives.root('L') / "Music" / name,
                            {"Artist", "", "Album", name, "", 1, 0, 0, {{"RATING", "5"}}, {}}));
    }
    drives.temp().makeFolder("drive-E/Player");
    SetParState settings;
    settings.Header.LibraryPath = u"L:\\Music";
    DeviceProfile player = test::MakeProfile(u"Player", u"E:\\Player", u".flac", 1);
    player.Options.playlist = true;
    ASSERT_FALSE(player.Options.NeedsTags());
    settings.Devices.push_back(player);
    settings.Header.DeviceCount = 1;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;
    RunContext context{settings, drives.services(), display, clock, run};

    // Taken after the songs are made and tagged, so only reads by the preview and the run can move
    // the count.
    const uint64_t before = TagReadCount();
    (void)PreviewRun(context);
    const RunReport report = StartRun(context);
    EXPECT_EQ(TagReadCount(), before);
    EXPECT_EQ(report.devicesDone, 1);
    EXPECT_EQ(test::EntriesOf(drives.root('E') / "Player").size(), 4u); // three songs, playlist
    EXPECT_TRUE(run.LibSongs.empty());
    EXPECT_FALSE(fs::exists(drives.root('L') / "cache"));
}

} // namespace
} // namespace tl
