// Whole refills of profiles that convert, over real audio files made at test time: which files
// are converted and which copied, the names and sizes they land with, the budget charged with
// estimated and real sizes, the cache of converted files, and sources that cannot be decoded.
#include "AudioFiles.h"
#include "ConvertAudio.h"
#include "Drives.h"
#include "EngineFixtures.h"
#include "FileSnapshot.h"
#include "ForkedRefill.h"
#include "TempDir.h"
#include "base/Text.h"
#include "engine/CapacityBytes.h"
#include "engine/DeviceRecords.h"
#include "engine/RefillPlan.h"
#include "engine/StartRun.h"
#include "services/Services.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::SourceFormat;

const test::WrittenTags tags{"Artist", "", "Album", "Title", "", 1, 1, 0, {}, {}, {}};

class ConvertingRun : public ::testing::Test {
protected:
    void SetUp() override {
        drives.temp().makeFolder("drive-E/Player");
        settings.Header.LibraryPath = u"L:\\Music";
        settings.IndexPath = u"L:\\cache\\tumbleload-library.sqlite";
        settings.ConvertedPath = u"L:\\cache\\converted";
    }

    // A tagged source at `relative` below the library folder; false (and the skip reason in
    // `why`) when the tools cannot make it.
    bool source(SourceFormat format, const std::string& relative, std::string& why) {
        const fs::path path = library() / relative;
        if (!test::MakeSource(format, test::Signal::Noise, path, why))
            return false;
        if (!test::WriteTags(path, tags)) {
            why = std::string("TagLib cannot tag the ") + test::NameOf(format) + " file";
            return false;
        }
        return true;
    }

    DeviceProfile& addProfile(std::u16string extensions, ConvertMode mode,
                              int32_t capacityMB = 100) {
        settings.Devices.push_back(
            test::MakeProfile(u"Player", u"E:\\Player", std::move(extensions), capacityMB));
        settings.Header.DeviceCount = 1;
        DeviceProfile& profile = settings.Devices(1);
        profile.Options.convert = mode;
        profile.Options.convertTo = ConvertTarget::Mp3;
        profile.Options.convertKbps = 128;
        return profile;
    }

    RunReport refill() {
        run = RunState{};
        return StartRun(context);
    }

    fs::path library() { return drives.root('L') / "Music"; }
    fs::path player() { return drives.root('E') / "Player"; }
    fs::path cacheFolder() { return drives.root('L') / "cache" / "converted"; }

    // The library's files and their contents, to show that a run leaves them as they were.
    std::vector<std::pair<std::string, std::string>> libraryFiles() {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::recursive_directory_iterator(library()))
            if (entry.is_regular_file())
                files.emplace_back(entry.path().string(), test::ReadNative(entry.path()));
        std::sort(files.begin(), files.end());
        return files;
    }

    // The songs on the device: its files but the program's own records.
    std::vector<std::string> songs() {
        std::vector<std::string> names = test::EntriesOf(player());
        std::erase_if(names, [](const std::string& name) { return name.starts_with('.'); });
        return names;
    }
    int64_t deviceBytes() {
        int64_t bytes = 0;
        for (const std::string& name : songs())
            bytes += static_cast<int64_t>(fs::file_size(player() / name));
        return bytes;
    }

    test::Drives drives{{{'L', 2}, {'E', 1}}};
    SetParState settings;
    test::RecordingDisplay display;
    test::FixedClock clock;
    RunState run;
    RunContext context{settings, drives.services(), display, clock, run};
};

std::string failuresText(const RunReport& report) {
    std::string text;
    for (const RunFailure& failure : report.failures)
        text += Utf16ToUtf8(failure.path) + ": " + Utf16ToUtf8(failure.reason) + "\n";
    return text;
}

// Which files each mode converts: the device gets the converted ones under the target's
// extension, decodable as MP3, and the others byte for byte; the library stays as it was.
TEST_F(ConvertingRun, EachModeConvertsItsFilesAndCopiesTheOthersUntouched) {
    struct Case {
        const char* name;
        ConvertMode mode;
        std::u16string extensions, sources;
        std::vector<std::string> converted, copied; // device names
    };
    const std::vector<Case> cases = {
        {"lossless only",
         ConvertMode::Lossless,
         u".flac;.wav;.mp3;.ogg",
         u"",
         {"a.mp3", "b.mp3", "c.mp3"},
         {"d.mp3", "e.ogg"}},
        {"what the device does not take",
         ConvertMode::Unplayable,
         u".mp3",
         u".flac;.wav;.m4a;.ogg;.mp3",
         {"a.mp3", "b.mp3", "c.mp3", "e.mp3"},
         {"d.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(library());
        fs::remove_all(player());
        fs::create_directories(player());
        settings = SetParState{};
        SetUp();
        std::string why;
        if (!source(SourceFormat::Flac, "a.flac", why) ||
            !source(SourceFormat::Wav, "b.wav", why) || !source(SourceFormat::Alac, "c.m4a", why) ||
            !source(SourceFormat::Mp3, "d.mp3", why) || !source(SourceFormat::Ogg, "e.ogg", why))
            GTEST_SKIP() << why;
        DeviceProfile& profile = addProfile(c.extensions, c.mode);
        profile.Options.sourceExtensions = c.sources;
        if (c.mode == ConvertMode::Lossless)
            profile.Extensions += u";.m4a";
        const auto before = libraryFiles();

        const RunPlan plan = PreviewRun(context);
        ASSERT_EQ(plan.devices.size(), 1u);
        EXPECT_EQ(plan.devices[0].convertCount, static_cast<int32_t>(c.converted.size()));
        EXPECT_GT(plan.devices[0].convertBytes, 0);

        const RunReport report = refill();
        ASSERT_EQ(report.devicesDone, 1);
        EXPECT_TRUE(report.failures.empty()) << failuresText(report);
        std::vector<std::string> expected = c.converted;
        expected.insert(expected.end(), c.copied.begin(), c.copied.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(songs(), expected);
        for (const std::string& name : c.converted) {
            const test::Decoded decoded = test::DecodeFile(player() / name);
            EXPECT_TRUE(decoded.ok) << name;
            EXPECT_EQ(decoded.codec, "mp3") << name;
            EXPECT_NEAR(decoded.durationMs(), 3000, 60) << name;
        }
        for (const std::string& name : c.copied)
            EXPECT_EQ(test::ReadNative(player() / name), test::ReadNative(library() / name))
                << name;
        EXPECT_EQ(libraryFiles(), before);
    }
}

// Two sources whose converted copies take one name land once: the draw passes over the second.
TEST_F(ConvertingRun, SourcesWhoseConvertedNamesCollideLandOnce) {
    std::string why;
    if (!source(SourceFormat::Flac, "x.flac", why) || !source(SourceFormat::Mp3, "x.mp3", why))
        GTEST_SKIP() << why;
    addProfile(u".mp3;.flac", ConvertMode::Lossless);
    for (int refills = 0; refills < 3; ++refills) {
        const RunReport report = refill();
        ASSERT_EQ(report.devicesDone, 1);
        EXPECT_TRUE(report.failures.empty()) << failuresText(report);
        EXPECT_EQ(songs(), std::vector<std::string>{"x.mp3"});
        EXPECT_EQ(run.SelLast, 0);
    }
}

// The draw charges each converted file its estimate; the copies charge the real size, and a
// converted file that then no longer fits is passed over and reported while the others land:
// the device never holds more than the capacity.
TEST_F(ConvertingRun, RealSizesBeyondTheEstimatesSkipWhatNoLongerFitsWithinTheCapacity) {
    // Each source's title is far longer than the estimate allows for the tags, and is carried
    // into its converted file: each converted file is larger than its estimate.
    test::WrittenTags titled = tags;
    titled.title = std::string(40'000, 't');
    std::string why;
    for (int k = 0; k < 18; ++k) {
        const std::string name = "s" + std::to_string(k) + ".flac";
        if (!source(SourceFormat::Flac, name, why))
            GTEST_SKIP() << why;
        ASSERT_TRUE(test::WriteTags(library() / name, titled));
    }
    addProfile(u".mp3;.flac", ConvertMode::Lossless, 1);

    const RunPlan plan = PreviewRun(context);
    ASSERT_EQ(plan.devices.size(), 1u);
    const int32_t planned = plan.devices[0].convertCount;
    ASSERT_GT(planned, 2);
    EXPECT_LE(plan.devices[0].copyBytes, CapacityBytes(1));

    const RunReport report = refill();
    ASSERT_EQ(report.devicesDone, 1);
    const int32_t landed = report.devices[0].copied;
    EXPECT_GT(landed, 0);
    EXPECT_LT(landed, planned) << "the covers were expected to outgrow the estimates";
    EXPECT_LE(deviceBytes(), CapacityBytes(1));
    EXPECT_EQ(static_cast<int32_t>(songs().size()), landed);
    int32_t skipped = 0;
    for (const RunFailure& failure : report.failures)
        skipped += failure.reason.find(u"no longer fits") != std::u16string::npos;
    EXPECT_EQ(skipped, planned - landed) << failuresText(report);
    // Every file on the device is whole.
    for (const std::string& name : songs())
        EXPECT_NEAR(test::DecodeFile(player() / name).durationMs(), 3000, 60) << name;
}

// A cover carried into the converted files is charged at the draw: the draw takes only the
// songs that fit with their covers (by their lengths alone all would), and none of them is then
// passed over at the copy.
TEST_F(ConvertingRun, TheDrawChargesTheCoverThatTheConvertedFilesCarry) {
    const std::optional<std::string> cover = test::MakeJpeg(2000, 2000);
    if (!cover)
        GTEST_SKIP() << "ffmpeg cannot make a cover";
    const auto coverBytes = static_cast<int64_t>(cover->size());
    ASSERT_GT(coverBytes, 100'000);
    std::string why;
    constexpr int sources = 10;
    for (int k = 0; k < sources; ++k) {
        const std::string name = "s" + std::to_string(k) + ".flac";
        if (!source(SourceFormat::Flac, name, why))
            GTEST_SKIP() << why;
        ASSERT_TRUE(test::AddFlacCover(library() / name, *cover));
    }
    // 3 s at 64 kbps is about 24 kB: ten songs are a quarter of the megabyte, their covers more
    // than it holds.
    addProfile(u".flac", ConvertMode::Lossless, 1).Options.convertKbps = 64;
    ASSERT_GT(sources * coverBytes, CapacityBytes(1));

    const RunPlan plan = PreviewRun(context);
    ASSERT_EQ(plan.devices.size(), 1u);
    const int32_t planned = plan.devices[0].convertCount;
    EXPECT_GT(planned, 0);
    EXPECT_LT(planned, sources);
    EXPECT_GE(plan.devices[0].convertBytes, planned * coverBytes);
    EXPECT_LE(plan.devices[0].copyBytes, CapacityBytes(1));

    const RunReport report = refill();
    ASSERT_EQ(report.devicesDone, 1);
    EXPECT_TRUE(report.failures.empty()) << failuresText(report);
    EXPECT_EQ(report.devices[0].copied, planned);
    EXPECT_EQ(static_cast<int32_t>(songs().size()), planned);
    EXPECT_LE(deviceBytes(), CapacityBytes(1));
    for (const std::string& name : songs()) {
        const test::Decoded decoded = test::DecodeFile(player() / name);
        EXPECT_NEAR(decoded.durationMs(), 3000, 60) << name;
        EXPECT_EQ(decoded.coverWidth, 2000) << name;
        EXPECT_GT(static_cast<int64_t>(fs::file_size(player() / name)), coverBytes) << name;
    }
}

// A second refill takes every converted file from the cache: nothing is converted again.
TEST_F(ConvertingRun, ASecondRefillTakesEveryConversionFromTheCache) {
    std::string why;
    for (const char* name : {"a.flac", "b.flac", "c.flac"})
        if (!source(SourceFormat::Flac, name, why))
            GTEST_SKIP() << why;
    addProfile(u".mp3;.flac", ConvertMode::Lossless);

    const RunReport first = refill();
    ASSERT_EQ(first.devicesDone, 1);
    EXPECT_TRUE(first.failures.empty()) << failuresText(first);
    EXPECT_EQ(run.Convert.made, 3);
    const std::vector<std::string> landed = songs();
    EXPECT_EQ(landed, (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
    EXPECT_FALSE(test::EntriesOf(cacheFolder()).empty());
    // The device's songs gone, the refill copies them again.
    for (const std::string& name : landed)
        fs::remove(player() / name);

    const RunReport second = refill();
    ASSERT_EQ(second.devicesDone, 1);
    EXPECT_TRUE(second.failures.empty()) << failuresText(second);
    EXPECT_EQ(run.Convert.made, 0);
    EXPECT_EQ(songs(), landed);
}

// The device's records name the converted files it landed: one selected again with the same
// settings stays as it is, one no longer selected goes, and a file of the user's with the
// target's extension, which the profile's extensions do not take, is never touched.
TEST_F(ConvertingRun, RecordedConvertedFilesStayOrGoAndTheUsersFilesAreNeverTouched) {
    std::string why;
    for (const char* name : {"a.flac", "b.flac", "c.flac"})
        if (!source(SourceFormat::Flac, name, why))
            GTEST_SKIP() << why;
    std::ofstream(player() / "mine.mp3") << "the user's";
    fs::permissions(player() / "mine.mp3", fs::perms::owner_read | fs::perms::group_read);
    addProfile(u".flac", ConvertMode::Lossless);
    const auto mineIsAsItWas = [&] {
        EXPECT_EQ(test::ReadNative(player() / "mine.mp3"), "the user's");
        EXPECT_EQ(fs::status(player() / "mine.mp3").permissions(),
                  fs::perms::owner_read | fs::perms::group_read);
    };

    const RunReport first = refill();
    ASSERT_EQ(first.devicesDone, 1);
    EXPECT_TRUE(first.failures.empty()) << failuresText(first);
    EXPECT_EQ(songs(), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3", "mine.mp3"}));
    mineIsAsItWas();
    const std::string b = test::ReadNative(player() / "b.mp3");
    const auto bTime = fs::last_write_time(player() / "b.mp3");

    const RunReport second = refill();
    ASSERT_EQ(second.devicesDone, 1);
    EXPECT_TRUE(second.failures.empty()) << failuresText(second);
    EXPECT_EQ(second.devices[0].copied, 0);
    EXPECT_EQ(second.devices[0].deleted, 0);
    EXPECT_EQ(run.Convert.made, 0);
    EXPECT_EQ(test::ReadNative(player() / "b.mp3"), b);
    EXPECT_EQ(fs::last_write_time(player() / "b.mp3"), bTime);
    mineIsAsItWas();

    // Other settings make other files: the old ones go, the new ones land.
    settings.Devices(1).Options.convertKbps = 96;
    const RunReport third = refill();
    ASSERT_EQ(third.devicesDone, 1);
    EXPECT_TRUE(third.failures.empty()) << failuresText(third);
    EXPECT_EQ(third.devices[0].copied, 3);
    EXPECT_LT(fs::file_size(player() / "b.mp3"), b.size());
    mineIsAsItWas();

    // A source gone from the library: its converted file goes from the device.
    fs::remove(library() / "c.flac");
    const RunReport fourth = refill();
    ASSERT_EQ(fourth.devicesDone, 1);
    EXPECT_TRUE(fourth.failures.empty()) << failuresText(fourth);
    EXPECT_EQ(songs(), (std::vector<std::string>{"a.mp3", "b.mp3", "mine.mp3"}));
    mineIsAsItWas();

    // A converted file the user changed is the user's now: it stays when no longer selected.
    std::ofstream(player() / "b.mp3", std::ios::app) << "edited";
    fs::remove(library() / "b.flac");
    const RunReport fifth = refill();
    ASSERT_EQ(fifth.devicesDone, 1);
    EXPECT_EQ(songs(), (std::vector<std::string>{"a.mp3", "b.mp3", "mine.mp3"}));
    mineIsAsItWas();
}

// Converted files that the profile no longer makes, with conversion off or with another target,
// go in the next refill although the profile's extensions do not take them, and its preview
// counts them; a file of the user's with their extension and a converted file that the user has
// rewritten since stay as they are, and the records name neither.
TEST_F(ConvertingRun, ConvertedFilesTheProfileNoLongerMakesGoAndTheUsersFilesStay) {
    struct Case {
        const char* name;
        ConvertMode mode; // of the second refill, converting to MP3
        std::vector<std::string> songs, recorded;
    };
    const std::vector<Case> cases = {
        {"conversion off",
         ConvertMode::Off,
         {"a.flac", "b.flac", "b.opus", "c.flac", "mine.opus"},
         {}},
        {"another target",
         ConvertMode::Lossless,
         {"a.mp3", "b.mp3", "b.opus", "c.mp3", "mine.opus"},
         {"a.mp3", "b.mp3", "c.mp3"}},
    };
    std::string why;
    for (const char* name : {"a.flac", "b.flac", "c.flac"})
        if (!source(SourceFormat::Flac, name, why))
            GTEST_SKIP() << why;
    const fs::perms mode = fs::perms::owner_read | fs::perms::group_read;
    const auto recordedNames = [&] {
        const DecodedConvertedRecords read =
            DecodeConvertedRecords(test::ReadNative(player() / ".tumbleload-converted"));
        EXPECT_EQ(read.file, RecordsFile::Own);
        std::vector<std::string> names;
        for (const ConvertedFile& file : read.files)
            names.push_back(Utf16ToUtf8(file.name));
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(player());
        fs::create_directories(player());
        settings = SetParState{};
        SetUp();
        std::ofstream(player() / "mine.opus") << "the user's";
        fs::permissions(player() / "mine.opus", mode);
        DeviceProfile& profile = addProfile(u".mp3;.flac", ConvertMode::Lossless);
        profile.Options.convertTo = ConvertTarget::Opus;
        profile.Options.convertKbps = 96;

        const RunReport first = refill();
        ASSERT_EQ(first.devicesDone, 1);
        ASSERT_TRUE(first.failures.empty()) << failuresText(first);
        ASSERT_EQ(songs(), (std::vector<std::string>{"a.opus", "b.opus", "c.opus", "mine.opus"}));
        ASSERT_EQ(recordedNames(), (std::vector<std::string>{"a.opus", "b.opus", "c.opus"}));
        const int64_t landedBytes = static_cast<int64_t>(fs::file_size(player() / "a.opus") +
                                                         fs::file_size(player() / "c.opus"));
        {
            std::ofstream(player() / "b.opus", std::ios::binary | std::ios::trunc)
                << "rewritten by the user";
        }
        fs::permissions(player() / "b.opus", mode);

        settings.Devices(1).Options.convert = c.mode;
        settings.Devices(1).Options.convertTo = ConvertTarget::Mp3;
        run = RunState{};
        const test::Snapshot before = test::SnapshotOf(player());
        const RunPlan plan = PreviewRun(context);
        ASSERT_EQ(plan.devices.size(), 1u);
        EXPECT_EQ(plan.devices[0].deleteCount, 2);
        EXPECT_EQ(plan.devices[0].deleteBytes, landedBytes);
        std::vector<std::u16string> deleting;
        for (int32_t i = 0; i <= run.DevFileLast; ++i)
            if (run.DevKeep[static_cast<size_t>(i)] == 0)
                deleting.push_back(run.DevFiles[static_cast<size_t>(i)]);
        std::sort(deleting.begin(), deleting.end());
        EXPECT_EQ(deleting,
                  (std::vector<std::u16string>{u"E:\\Player\\a.opus", u"E:\\Player\\c.opus"}));
        EXPECT_EQ(test::SnapshotOf(player()), before);

        const RunReport second = refill();
        ASSERT_EQ(second.devicesDone, 1);
        EXPECT_TRUE(second.failures.empty()) << failuresText(second);
        EXPECT_EQ(second.devices[0].deleted, 2);
        EXPECT_EQ(songs(), c.songs);
        EXPECT_EQ(test::ReadNative(player() / "mine.opus"), "the user's");
        EXPECT_EQ(fs::status(player() / "mine.opus").permissions(), mode);
        EXPECT_EQ(test::ReadNative(player() / "b.opus"), "rewritten by the user");
        EXPECT_EQ(fs::status(player() / "b.opus").permissions(), mode);
        EXPECT_EQ(recordedNames(), c.recorded);
    }
}

// A source that cannot be decoded is reported and left out; the others land.
TEST_F(ConvertingRun, ASourceThatCannotBeDecodedIsReportedAndSkipped) {
    std::string why;
    if (!source(SourceFormat::Flac, "good.flac", why))
        GTEST_SKIP() << why;
    std::ofstream(library() / "bad.flac", std::ios::binary) << std::string(4096, 'x');
    addProfile(u".mp3", ConvertMode::Unplayable).Options.sourceExtensions = u".flac";

    const RunReport report = refill();
    ASSERT_EQ(report.devicesDone, 1);
    EXPECT_EQ(songs(), std::vector<std::string>{"good.mp3"});
    ASSERT_EQ(report.failures.size(), 1u) << failuresText(report);
    EXPECT_NE(report.failures[0].path.find(u"bad.flac"), std::u16string::npos);
    EXPECT_EQ(test::ReadNative(library() / "bad.flac"), std::string(4096, 'x'));
}

// A stop asked for during the copies ends the refill between whole files, while conversions
// are still running ahead: the device holds whole files only, and the next refill lands the rest.
TEST_F(ConvertingRun, AStopDuringTheCopiesEndsBetweenWholeFiles) {
    std::string why;
    for (int k = 0; k < 8; ++k)
        if (!source(SourceFormat::Flac, "s" + std::to_string(k) + ".flac", why))
            GTEST_SKIP() << why;
    addProfile(u".flac", ConvertMode::Lossless);
    struct StopAtFirstCopy : test::RecordingDisplay {
        bool StopRequested() override { return WorkL == u"COPY"; }
    } stopping;
    RunContext stopped{settings, drives.services(), stopping, clock, run};
    run = RunState{};
    const RunReport report = StartRun(stopped);
    ASSERT_EQ(report.devicesDone, 1);
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.devices[0].copied, 1);
    EXPECT_EQ(songs().size(), 1u);
    for (const std::string& name : test::EntriesOf(player())) {
        if (!name.starts_with('.')) {
            EXPECT_NEAR(test::DecodeFile(player() / name).durationMs(), 3000, 60) << name;
        }
    }

    const RunReport next = refill();
    EXPECT_TRUE(next.failures.empty()) << failuresText(next);
    EXPECT_EQ(songs().size(), 8u);
    EXPECT_EQ(next.devices[0].copied, 7);
}

// A child process refills the device with conversions over and over and is killed with SIGKILL
// at random moments: whatever it leaves, the next refill keeps no partial file, on the device or
// in the cache, and lands every song whole.
TEST_F(ConvertingRun, AKilledConvertingRefillLeavesNothingPartialThatTheNextOneKeeps) {
    std::string why;
    for (int k = 0; k < 6; ++k)
        if (!source(SourceFormat::Flac, "s" + std::to_string(k) + ".flac", why))
            GTEST_SKIP() << why;
    std::ofstream(player() / "mine.mp3") << "the user's";
    addProfile(u".flac", ConvertMode::Lossless);
    const auto before = libraryFiles();
    const auto removeSongs = [&] {
        for (const std::string& name : songs())
            if (name != "mine.mp3")
                fs::remove(player() / name);
    };
    // How long a whole refill takes, converting everything and from the cache: the kills fall
    // within.
    int64_t lengths[2] = {0, 0};
    for (int64_t& length : lengths) {
        const auto started = std::chrono::steady_clock::now();
        test::ForkedRefill child(settings, 1, test::ForkedRefill::Refills::Once);
        ASSERT_TRUE(child.started());
        while (songs().size() < 7 &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        length = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - started)
                     .count();
        child.kill();
        removeSongs();
    }

    std::mt19937 random(20261225);
    for (int round = 0; round < 24 && !HasFailure(); ++round) {
        // Each round has every song to land again, every other one from no cache, so that
        // conversions are under way too.
        const bool converting = round % 2 == 0;
        if (converting)
            fs::remove_all(cacheFolder());
        removeSongs();
        // Most of a refill from the cache is the child's start: its kills fall in its last half,
        // where the copies are.
        const int64_t length = std::max<int64_t>(lengths[converting ? 0 : 1], 1000);
        std::uniform_int_distribution<int64_t> delay(converting ? 0 : length / 2, length);
        test::ForkedRefill child(settings, static_cast<uint64_t>(round),
                                 test::ForkedRefill::Refills::Once);
        ASSERT_TRUE(child.started());
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        child.kill();

        const RunReport next = refill();
        ASSERT_EQ(next.devicesDone, 1);
        EXPECT_TRUE(next.failures.empty()) << "round " << round << "\n" << failuresText(next);
        EXPECT_EQ(songs(), (std::vector<std::string>{"mine.mp3", "s0.mp3", "s1.mp3", "s2.mp3",
                                                     "s3.mp3", "s4.mp3", "s5.mp3"}))
            << "round " << round;
        for (const std::string& name : test::EntriesOf(player())) {
            if (name == "mine.mp3" || name == ".tumbleload-converted")
                continue;
            EXPECT_NEAR(test::DecodeFile(player() / name).durationMs(), 3000, 60)
                << "round " << round << ": " << name;
        }
        const std::vector<std::string> cached =
            fs::exists(cacheFolder()) ? test::EntriesOf(cacheFolder()) : std::vector<std::string>();
        for (const std::string& name : cached) {
            if (name.ends_with(".mp3")) {
                EXPECT_NEAR(test::DecodeFile(cacheFolder() / name).durationMs(), 3000, 60)
                    << "round " << round << ": the cache's " << name;
            }
        }
        EXPECT_EQ(test::ReadNative(player() / "mine.mp3"), "the user's");
        EXPECT_EQ(libraryFiles(), before);
    }
}

} // namespace
} // namespace tl
