// How the command line's progress reaches its output: off a terminal the lines go out in
// batches, yet each is handed on before anything that may take long and at each device's end; on
// a terminal every redraw of the bar is handed on at once.
#include "cli/Progress.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <stdio_ext.h>
#include <string>
#include <vector>

namespace tl {
namespace {

// A stream whose writes to the system are recorded one by one, buffered as a pipe is.
class RecordedStream {
public:
    RecordedStream() {
        cookie_io_functions_t io{};
        io.write = [](void* self, const char* data, size_t size) -> ssize_t {
            static_cast<RecordedStream*>(self)->m_writes.emplace_back(data, size);
            return static_cast<ssize_t>(size);
        };
        m_file = ::fopencookie(this, "w", io);
        if (m_file)
            std::setvbuf(m_file, nullptr, _IOFBF, 4096);
    }
    ~RecordedStream() {
        if (m_file)
            std::fclose(m_file);
    }
    RecordedStream(const RecordedStream&) = delete;
    RecordedStream& operator=(const RecordedStream&) = delete;

    std::FILE* file() const { return m_file; }
    // Bytes written into the stream that the system has not been given yet.
    size_t pending() const { return __fpending(m_file); }
    size_t writes() const { return m_writes.size(); }
    std::string handedOn() const {
        std::string all;
        for (const std::string& w : m_writes)
            all += w;
        return all;
    }

private:
    std::FILE* m_file = nullptr;
    std::vector<std::string> m_writes;
};

constexpr int copies = 30;

std::u16string target(int i) {
    return u"E:\\Music\\song" + std::u16string(1, static_cast<char16_t>(u'A' + i)) + u".mp3";
}

// A device's turn as the run reports it: no deletions, then `copies` copies of 2000 bytes, each
// followed by a yield, then the flush and the end. `step` moves `now` on for each copy; `check`
// runs after each yield with the copy's index.
template <typename Check>
void runTurn(cli::Progress& progress, double& now, double step, Check check) {
    progress.DeviceStarted(0, u"Walkman", u"E:\\Music");
    progress.SetWorkL(u"Working...");
    progress.StageStarted(u"E:\\Music", RunStage::Delete, 0, -1);
    progress.SetWorkL(u"DEL");
    progress.StageProgressed(0);
    progress.SetPercT(u"0");
    progress.StageStarted(u"E:\\Music", RunStage::Copy, copies, int64_t{2000} * copies);
    progress.SetWorkL(u"COPY");
    for (int i = 0; i < copies; ++i) {
        now += step;
        progress.FileCopied(target(i), 2000);
        const int percent = (i + 1) * 100 / copies;
        progress.StageProgressed(percent);
        progress.SetPercT(std::u16string(1, u'0' + static_cast<char16_t>(percent % 10)));
        progress.Yield();
        check(i);
    }
}

TEST(ProgressOutput, OffATerminalTheCopiesLinesGoOutTogetherBeforeTheDeviceIsFlushed) {
    RecordedStream out;
    ASSERT_NE(out.file(), nullptr);
    double now = 100;
    cli::Progress progress(out.file(), false, [&] { return now; });
    size_t writesBeforeCopies = 0;
    runTurn(progress, now, 0, [&](int i) {
        if (i == 0)
            writesBeforeCopies = out.writes();
        if (i + 1 < copies) {
            EXPECT_GT(out.pending(), 0u) << "copy " << i << " was handed on by itself";
            EXPECT_EQ(out.writes(), writesBeforeCopies);
        } else {
            // The flush of the device follows, which may take long.
            EXPECT_EQ(out.pending(), 0u);
        }
    });
    EXPECT_EQ(out.writes(), writesBeforeCopies + 1);
    progress.DeviceFinished(u"E:\\Music", true);
    EXPECT_EQ(out.pending(), 0u) << "\"safe to remove\" must be seen at once";
    EXPECT_LE(out.writes(), 6u);

    std::string expected = "Walkman: working...\n"
                           "Walkman: deleting 0 files in E:\\Music\n"
                           "Walkman: copying 30 files (58.6 KB) in E:\\Music\n";
    for (int i = 0; i < copies; ++i)
        expected += "  copied E:\\Music\\song" + std::string(1, static_cast<char>('A' + i)) +
                    ".mp3 (2.0 KB)\n";
    expected += "Walkman: done, E:\\Music is safe to remove\n";
    EXPECT_EQ(out.handedOn(), expected);
}

TEST(ProgressOutput, OffATerminalNoLineWaitsLongerThanATenthOfASecondAndOneFile) {
    RecordedStream out;
    ASSERT_NE(out.file(), nullptr);
    double now = 100;
    cli::Progress progress(out.file(), false, [&] { return now; });
    const double step = 0.03;
    double pendingSince = -1; // when the oldest byte still in the buffer was written
    runTurn(progress, now, step, [&](int i) {
        if (out.pending() == 0) {
            pendingSince = -1;
            return;
        }
        if (pendingSince < 0)
            pendingSince = now;
        EXPECT_LT(now - pendingSince, 0.1 + step) << "copy " << i;
    });
    progress.DeviceFinished(u"E:\\Music", true);
    EXPECT_EQ(out.pending(), 0u);
    EXPECT_LT(out.writes(), static_cast<size_t>(copies));
}

TEST(ProgressOutput, OnATerminalEachRedrawOfTheBarIsShownAtOnce) {
    RecordedStream out;
    ASSERT_NE(out.file(), nullptr);
    double now = 100;
    cli::Progress progress(out.file(), true, [&] { return now; });
    size_t bars = 0;
    runTurn(progress, now, 0, [&](int i) {
        EXPECT_EQ(out.pending(), 0u) << "copy " << i;
        const std::string shown = out.handedOn();
        const std::string last = shown.substr(shown.rfind("\r\x1b[K"));
        EXPECT_NE(last.find(std::to_string(i + 1) + "/30 files"), std::string::npos) << last;
        ++bars;
    });
    progress.DeviceFinished(u"E:\\Music", true);
    EXPECT_EQ(out.pending(), 0u);
    EXPECT_EQ(bars, static_cast<size_t>(copies));
}

// One file is "1 file" wherever the command line counts files, and the sizes are in the units
// the windows and the capacity use.
TEST(ProgressOutput, OneFileIsSingularAndSizesAreInTheCapacitysUnits) {
    RecordedStream out;
    ASSERT_NE(out.file(), nullptr);
    double now = 100;
    cli::Progress progress(out.file(), true, [&] { return now; });
    progress.DeviceStarted(0, u"Walkman", u"E:\\Music");
    progress.StageStarted(u"E:\\Music", RunStage::Copy, 1, 1048576);
    progress.SetWorkL(u"COPY");
    now += 1;
    progress.FileCopied(target(0), 1048576);
    progress.DeviceRemoved(u"E:\\Music", 1, 1);
    const std::string shown = out.handedOn();
    EXPECT_NE(shown.find("1/1 file  1.0 MB/1.0 MB"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Walkman: the device was removed after 1 of 1 file\n"), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("files"), std::string::npos) << shown;

    RunReport report;
    DeviceOutcome device;
    device.name = u"Walkman";
    device.folder = u"E:\\Music";
    device.deleted = 1;
    device.copied = 1;
    device.copiedBytes = 1536;
    report.devices.push_back(device);
    EXPECT_NE(cli::SummaryText(report).find(
                  "Walkman (E:\\Music): deleted 1 file, copied 1 file (1.5 KB)\n1 device refilled"),
              std::string::npos)
        << cli::SummaryText(report);

    const struct {
        int64_t bytes;
        const char* text;
    } sizes[] = {{1023, "1023 B"}, {2147483647LL * 1048576, "2048.0 TB"}};
    for (const auto& size : sizes)
        EXPECT_EQ(cli::ByteText(size.bytes), size.text);
}

} // namespace
} // namespace tl
