#pragma once

#include "runner/cli/CommandLine.h"
#include "runner/report/Outputs.h"
#include "runner/report/RunDescription.h"
#include "runner/stats/RunStatistics.h"

#include <atomic>

// An experiment over --vary's cells from start to end: a fresh database for each cell (in the plan's
// folder, a temporary one by default, removed on every way out unless kept), the cells interleaved in
// blocks, the table on standard output, and the JSON and the plot when asked for. run holds the facts
// gathered before; the exit status.
// progress asks for a progress line on standard error, a terminal.
int RunExperimentCommand(const CommandLine& options, const Outputs& outputs, bool progress,
                         const std::atomic<bool>& stop, RunDescription run);
