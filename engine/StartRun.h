// One run over every registered device.
#pragma once

#include "engine/RunDisplay.h"
#include "engine/RunState.h"
#include "settings/SetPar.h"

#include <vector>

namespace tl {

class Clock;
class Services;

// Everything the stages of a run read and write.
struct RunContext {
    const SetParState& settings;
    Services& services;
    RunDisplay& display;
    Clock& clock;
    RunState& run;
};

struct RunReport {
    int16_t devicesDone = 0;
    std::vector<RunFailure> failures;
};

// Walks the library once, then locates, filters, scans, selects and synchronises each device
// in turn. A failing file operation skips that file and is listed in the report.
RunReport StartRun(RunContext& context);

// The run state that the program keeps between runs.
RunState& ProgramRunState();

} // namespace tl
