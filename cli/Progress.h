// What tumbleload-cli shows while a run goes on: a bar per device on a terminal, plain lines
// elsewhere, and the summary at the end.
#pragma once

#include "engine/RefillPlan.h"
#include "engine/RunDisplay.h"
#include "engine/RunObserver.h"
#include "engine/StartRun.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tl::cli {

// Off a terminal, the lines wait in `out`'s buffer and are handed on in batches: whenever a
// reader must see them before something that may take long (a device's scans, a stage, the
// flush at its end), at each device's end, and otherwise every tenth of a second at most, so a
// reader of a pipe still follows the copies as they go.
class Progress final : public RunDisplay, public RunObserver {
public:
    // `seconds` reads a clock in seconds, for the rate, the time left and the batches;
    // `columns` the terminal's width, which each redraw of the bar keeps within (none, or 0:
    // no limit).
    Progress(std::FILE* out, bool terminal, std::function<double()> seconds,
             std::function<int()> columns = {});

    void SetMessL(const std::u16string&) override {}
    void SetWorkL(const std::u16string& text) override;
    void SetPercL(const std::u16string&) override {}
    void SetPercT(const std::u16string& text) override;
    void Yield() override;
    void SetMainEnabled(bool) override {}

    void DeviceStarted(int32_t profile, const std::u16string& name,
                       const std::u16string& devicePath) override;
    void DeviceSkipped(const DeviceSkip& skip) override;
    void StageStarted(const std::u16string& devicePath, RunStage stage, int64_t files,
                      int64_t bytes) override;
    void StageProgressed(int percent) override;
    void FileDeleted(const std::u16string& path) override;
    void FileCopied(const std::u16string& target, int64_t bytes) override;
    void DeviceRemoved(const std::u16string& devicePath, int64_t copied, int64_t planned) override;
    void DeviceFinished(const std::u16string& devicePath, bool flushed) override;

private:
    void draw();
    // The columns a redraw may take; 0 when there is no limit.
    int room() const;
    // The name and stage, the bar at `percent` and as many of `extras` (the file counts, the
    // rate and time, the byte counts) as fit.
    std::string fitted(const std::string& head, int percent,
                       const std::vector<std::string>& extras) const;
    void endBar();
    // Hands the lines written so far to the system, for a reader who must see them now.
    void flush();

    std::FILE* m_out;
    bool m_terminal;
    std::function<double()> m_seconds;
    std::function<int()> m_columns;
    // The device whose turn goes on, if any.
    bool m_inTurn = false;
    std::u16string m_name;
    bool m_removed = false; // it went during its turn
    bool m_barOpen = false;
    // What the main window's work label shows, drawn as it is.
    std::u16string m_workText;
    bool m_inStage = false; // the deletions or the copies have begun
    int m_percent = 0;      // the run's own percentage of the stage
    RunStage m_stage = RunStage::Delete;
    int64_t m_stageFiles = 0;
    int64_t m_stageBytes = 0;
    int64_t m_doneFiles = 0;
    int64_t m_doneBytes = 0;
    double m_stageStart = 0;
    bool m_stageEnded = false; // the device's turn is over, whatever the stage had left
    double m_flushed = 0;      // when the lines were last handed to the system
};

// "1.5 MB", "312 B": a byte count for people, in the units the windows use (base/ByteSize.h).
std::string ByteText(int64_t bytes);

// The summary after a run: each device's deletions and copies, the devices left alone and why,
// every failure with its path and reason, and a closing line.
std::string SummaryText(const RunReport& report);

// What a run would do, as a table of a line a device under a heading: the device and its
// folder, the files and bytes it would delete and copy, the files that stay, the free space;
// then the devices it would leave alone and why, and those not connected.
std::string PlanText(const RunPlan& plan);

} // namespace tl::cli
