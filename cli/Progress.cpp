// Progress bars, plain lines and the summary.
#include "cli/Progress.h"

#include "base/ByteSize.h"
#include "base/Text.h"
#include "cli/Columns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tl::cli {

namespace {

// How long a line may wait in the buffer, at most, while the files go by.
constexpr double flushEvery = 0.1;

std::string U8(const std::u16string& text) {
    return Utf16ToUtf8(text);
}

std::string countText(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string durationText(double seconds) {
    const long total = static_cast<long>(std::lround(seconds));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::string skipText(const DeviceSkip& skip) {
    switch (skip.reason) {
    case SkipReason::NoMatchingLibraryFile:
        return "no library file matches its extensions, so its files stay";
    case SkipReason::NegativeCapacity:
        return "its capacity is below 0 (an old settings file), so its files stay";
    case SkipReason::InsideLibrary:
        return "the device folder is inside the library folder " + U8(skip.detail);
    case SkipReason::ContainsLibrary:
        return "the device folder contains the library folder " + U8(skip.detail);
    case SkipReason::PlaceUnknown:
        return "whether the device folder lies in the library folder cannot be told (" +
               U8(skip.detail) + "), so its files stay";
    case SkipReason::OtherVolume:
        return "a folder of that name on another volume";
    }
    return "left alone";
}

} // namespace

std::string ByteText(int64_t bytes) {
    // The windows show the same units, and the capacity's MB is the same 1,048,576 bytes.
    return ScaledByteText(bytes).value_or(std::to_string(bytes) + " B");
}

Progress::Progress(std::FILE* out, bool terminal, std::function<double()> seconds,
                   std::function<int()> columns)
    : m_out(out), m_terminal(terminal), m_seconds(std::move(seconds)),
      m_columns(std::move(columns)) {}

void Progress::DeviceStarted(int32_t, const std::u16string& name, const std::u16string&) {
    endBar();
    m_inTurn = true;
    m_name = name;
    m_removed = false;
    m_inStage = false;
    m_percent = 0;
    if (!m_terminal)
        std::fprintf(m_out, "%s: working...\n", U8(m_name).c_str());
    flush(); // the scans and the selection follow
}

void Progress::DeviceSkipped(const DeviceSkip&) {
    // A device whose turn had begun has nothing to be refilled with: its turn ends untouched.
    if (!m_inTurn)
        return;
    endBar();
    m_inTurn = false;
    flush();
}

void Progress::SetWorkL(const std::u16string& text) {
    m_workText = text;
    draw();
}

void Progress::SetPercT(const std::u16string&) {
    draw();
}

void Progress::Yield() {
    // A bar on a terminal was handed on as it was drawn.
    if (!m_terminal && m_seconds() - m_flushed >= flushEvery)
        flush();
}

void Progress::StageStarted(const std::u16string& devicePath, RunStage stage, int64_t files,
                            int64_t bytes) {
    m_inStage = true;
    m_stage = stage;
    m_stageFiles = files;
    m_stageBytes = bytes;
    m_doneFiles = 0;
    m_doneBytes = 0;
    m_stageEnded = false;
    m_stageStart = m_seconds();
    if (!m_terminal && m_inTurn)
        std::fprintf(m_out, "%s: %s %s%s in %s\n", U8(m_name).c_str(),
                     stage == RunStage::Delete ? "deleting" : "copying",
                     countText(files, "file", "files").c_str(),
                     bytes < 0 ? "" : (" (" + ByteText(bytes) + ")").c_str(),
                     U8(devicePath).c_str());
    flush();
}

void Progress::StageProgressed(int percent) {
    m_percent = percent;
    // The stage's last file: after the copies the device is flushed, which may take long.
    if (percent >= 100)
        flush();
}

void Progress::FileDeleted(const std::u16string& path) {
    ++m_doneFiles;
    if (!m_terminal)
        std::fprintf(m_out, "  deleted %s\n", U8(path).c_str());
}

void Progress::FileCopied(const std::u16string& target, int64_t bytes) {
    ++m_doneFiles;
    m_doneBytes += bytes;
    if (!m_terminal)
        std::fprintf(m_out, "  copied %s (%s)\n", U8(target).c_str(), ByteText(bytes).c_str());
}

void Progress::DeviceRemoved(const std::u16string&, int64_t copied, int64_t planned) {
    m_removed = m_inTurn;
    m_stageEnded = true;
    draw();
    endBar();
    if (m_inTurn)
        std::fprintf(m_out, "%s: the device was removed after %lld of %s\n", U8(m_name).c_str(),
                     static_cast<long long>(copied), countText(planned, "file", "files").c_str());
    flush();
}

void Progress::DeviceFinished(const std::u16string& devicePath, bool flushed) {
    if (m_removed) {
        // Its turn ended with the line that said so.
        m_inTurn = false;
        return;
    }
    m_stageEnded = true;
    draw();
    endBar();
    if (m_inTurn)
        std::fprintf(m_out, "%s: %s\n", U8(m_name).c_str(),
                     flushed ? ("done, " + U8(devicePath) + " is safe to remove").c_str()
                             : "done, but its copies could not be flushed to it");
    flush();
    m_inTurn = false;
}

void Progress::draw() {
    if (!m_terminal || !m_inTurn)
        return;
    const std::string head = U8(m_name) + "  " + U8(m_workText);
    std::string line = head;
    if (m_inStage) {
        // What was done of what the stage set out to do: a file that failed is not done, so a
        // stage whose files failed never shows a full bar. Without a count, the run's own
        // percentage.
        int percent = 0;
        if (m_stage == RunStage::Copy && m_stageBytes > 0) {
            percent = static_cast<int>(m_doneBytes * 100 / m_stageBytes);
        } else if (m_stageFiles > 0) {
            percent = static_cast<int>(m_doneFiles * 100 / m_stageFiles);
        } else {
            percent = m_percent;
        }
        percent = std::clamp(percent, 0, 100);
        const std::string files =
            "  " + std::to_string(m_doneFiles) + "/" + countText(m_stageFiles, "file", "files");
        std::string bytes, rateAndTime;
        if (m_stage == RunStage::Copy) {
            bytes = "  " + ByteText(m_doneBytes) + "/" + ByteText(m_stageBytes);
            const double elapsed = m_seconds() - m_stageStart;
            // A stage that has ended, its files done or not, has nothing left to wait for.
            const bool complete = m_doneFiles >= m_stageFiles || m_stageEnded;
            // The first moments give no fair rate; a finished stage says how long it took.
            if (m_doneBytes > 0 && elapsed > 0 && (elapsed > 0.2 || complete)) {
                const double rate = static_cast<double>(m_doneBytes) / elapsed;
                rateAndTime =
                    "  " + ByteText(static_cast<int64_t>(rate)) + "/s  " +
                    (complete
                         ? "took " + durationText(elapsed)
                         : durationText(static_cast<double>(m_stageBytes - m_doneBytes) / rate) +
                               " left");
            } else if (!complete) {
                rateAndTime = "  --/s  --:-- left";
            }
        }
        line = fitted(head, percent, {files, rateAndTime, bytes});
    } else if (const int room = this->room(); room > 0) {
        line = CutToColumns(line, room);
    }
    // Back to the line's start and clear it, so the bar is drawn over itself.
    std::fprintf(m_out, "\r\x1b[K%s", line.c_str());
    m_barOpen = true;
    flush();
}

int Progress::room() const {
    // The last column is left free: a terminal that wraps on reaching it would start a new
    // line for every redraw.
    const int columns = m_columns ? m_columns() : 0;
    return columns > 0 ? std::max(columns - 1, 1) : 0;
}

std::string Progress::fitted(const std::string& head, int percent,
                             const std::vector<std::string>& extras) const {
    const auto bar = [&](int width) {
        const int filled = percent * width / 100;
        return " [" + std::string(static_cast<size_t>(filled), '#') +
               std::string(static_cast<size_t>(width - filled), '-') + "] " +
               std::to_string(percent) + "%";
    };
    // `extras` in the order they are shown; dropped from the last one given (the byte counts),
    // after the bar has narrowed to its least.
    const auto line = [&](int width, size_t kept) {
        std::string text = head + bar(width);
        // Shown as files, bytes, rate: the order of the output, whatever is kept.
        const size_t order[] = {0, 2, 1};
        for (size_t k : order)
            if (k < kept && k < extras.size())
                text += extras[k];
        return text;
    };
    constexpr int fullBar = 24, leastBar = 10;
    const int room = this->room();
    if (room == 0)
        return line(fullBar, extras.size());
    for (size_t kept = extras.size() + 1; kept-- > 0;)
        for (int width = fullBar; width >= leastBar; width -= 2)
            if (std::string text = line(width, kept); TextColumns(text) <= room)
                return text;
    // Too narrow even for the name and the bar: the percentage goes first, then the name.
    const std::string tail = bar(leastBar);
    const int left = room - TextColumns(tail);
    if (left >= 4)
        return CutToColumns(head, left) + tail;
    return CutToColumns(head + tail, room);
}

void Progress::flush() {
    std::fflush(m_out);
    m_flushed = m_seconds();
}

void Progress::endBar() {
    if (m_barOpen)
        std::fputc('\n', m_out);
    m_barOpen = false;
}

namespace {

// The albums of a device in album mode, one a line, their tracks and sizes in columns.
std::string albumsText(const std::vector<SelectionAlbum>& albums) {
    if (albums.empty())
        return {};
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"Album", "Tracks", "Size"});
    for (const SelectionAlbum& a : albums)
        rows.push_back({U8(a.name), std::to_string(a.tracks), ByteText(a.bytes)});
    return TableText(rows, "    ");
}

} // namespace

std::string SummaryText(const RunReport& report) {
    std::string text = "Summary:\n";
    if (report.libraryUnreadable)
        text += "  The library folder " + U8(report.libraryUnreadable->path) +
                " could not be read (" + U8(report.libraryUnreadable->reason) +
                "); no device was touched.\n";
    // The devices left alone are listed below with their reasons.
    const int64_t refilled = static_cast<int64_t>(report.devices.size());
    for (const DeviceOutcome& d : report.devices)
        text += "  " + U8(d.name) + " (" + U8(d.folder) + "): deleted " +
                countText(d.deleted, "file", "files") + ", copied " +
                countText(d.copied, "file", "files") + " (" + ByteText(d.copiedBytes) + ")\n" +
                albumsText(d.albums);
    for (const DeviceSkip& s : report.skipped)
        text += "  skipped " + U8(s.name) + " (" + U8(s.folder) + "): " + skipText(s) + "\n";
    for (const RunFailure& f : report.failures)
        text += "  failed: " + U8(f.path) + ": " + U8(f.reason) + "\n";
    if (refilled == 0 && report.skipped.empty() && !report.libraryUnreadable)
        text += "  No device is present.\n";
    text += countText(refilled, "device", "devices") + " refilled, " +
            std::to_string(report.skipped.size()) + " skipped, " +
            countText(static_cast<int64_t>(report.failures.size()), "failure", "failures") + ".\n";
    return text;
}

std::string PlanText(const RunPlan& plan) {
    std::string text = "What a run would do (nothing is changed):\n";
    if (plan.libraryUnreadable) {
        text += "  The library folder " + U8(plan.libraryUnreadable->path) + " cannot be read (" +
                U8(plan.libraryUnreadable->reason) + "); no device would be touched.\n";
        return text;
    }
    // One line a device under a heading, each figure in its column.
    std::vector<std::vector<std::string>> rows;
    if (!plan.devices.empty())
        rows.push_back({"Device", "Delete", "Copy", "Keep", "Free space"});
    for (const DevicePlan& d : plan.devices)
        rows.push_back(
            {U8(d.name) + " (" + U8(d.folder) + ")",
             countText(d.deleteCount, "file", "files") + " (" + ByteText(d.deleteBytes) + ")",
             countText(d.copyCount, "file", "files") + " (" + ByteText(d.copyBytes) + ")",
             countText(d.stayCount, "file", "files"),
             d.freeSpace ? ByteText(*d.freeSpace) : "unknown"});
    text += TableText(rows, "  ");
    for (const DevicePlan& d : plan.devices)
        if (d.convertCount > 0)
            text += "  " + U8(d.name) + ": of the copies, " +
                    countText(d.convertCount, "file is", "files are") + " converted (about " +
                    ByteText(d.convertBytes) + ")\n";
    for (const DevicePlan& d : plan.devices)
        if (!d.albums.empty())
            text += "  " + U8(d.name) + ": " +
                    countText(static_cast<int64_t>(d.albums.size()), "album", "albums") + "\n" +
                    albumsText(d.albums);
    for (const DeviceSkip& s : plan.skipped)
        text += "  would skip " + U8(s.name) + " (" + U8(s.folder) + "): " + skipText(s) + "\n";
    for (const std::u16string& name : plan.absent)
        text += "  " + U8(name) + ": not connected\n";
    for (const RunFailure& f : plan.failures)
        text += "  cannot read: " + U8(f.path) + ": " + U8(f.reason) + "\n";
    if (plan.devices.empty() && plan.skipped.empty())
        text += "  No device is present.\n";
    return text;
}

} // namespace tl::cli
