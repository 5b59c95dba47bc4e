// One run over every registered device.
#pragma once

#include "engine/RunTypes.h"

namespace tl {

// Walks the library once, then locates, filters, scans, selects and synchronises each device
// in turn. A failing file operation skips that file and is listed in the report.
RunReport StartRun(RunContext& context);

// The run state that the program keeps between runs.
RunState& ProgramRunState();

} // namespace tl
