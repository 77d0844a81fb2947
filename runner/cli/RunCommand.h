#pragma once

#include "runner/cli/CommandLine.h"
#include "runner/report/Outputs.h"
#include "runner/report/RunDescription.h"

#include <atomic>

// The command line's single run (SingleRun), made from its requests: its exit status, after saying
// what ended it. progress asks for the progress line on standard error; insertsBegun is set before
// the first insert; stop, once set, ends every client after its current insert. run holds the facts
// gathered before.
int RunCommand(const CommandLine& options, const Outputs& outputs, bool progress,
               std::atomic<bool>& insertsBegun, const std::atomic<bool>& stop, RunDescription run);
