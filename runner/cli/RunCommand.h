#pragma once

#include "runner/cli/CommandLine.h"
#include "runner/report/Outputs.h"
#include "runner/report/RunDescription.h"

#include <atomic>

// A run of the command line's load from start to end: the payload, the database made when asked
// for (dropped again when the run fails before its first insert),
// the clients' inserts with their report lines, the statistics on standard output and the
// files. progress asks for the progress line on standard error; insertsBegun is set before the first
// insert; stop, once set, ends every client after its current insert. run holds the facts gathered
// before; the exit status.
int RunCommand(const CommandLine& options, const Outputs& outputs, bool progress,
               std::atomic<bool>& insertsBegun, const std::atomic<bool>& stop, RunDescription run);
