#pragma once

#include "runner/cli/CommandLine.h"
#include "runner/experiment/WorkerMessages.h"

#include <atomic>

// An experiment's worker: holds the cells of options' experiment that run on its engine
// (options.Engine), and makes their databases, connects their clients and runs their blocks as the
// experiment asks on standard input, answering on standard output, one JSON object a line. The
// experiment's "stop", and its "end", which comes early when another worker failed, end its cells'
// clients after their current inserts; stop is set then. The exit status: 0 once it told what its
// cells did, 1 when the experiment's end of the pipe closed first.
int WorkerCommand(const CommandLine& options, std::atomic<bool>& stop);
