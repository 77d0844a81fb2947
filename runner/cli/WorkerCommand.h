#pragma once

#include "runner/cli/CommandLine.h"

#include <atomic>

// The environment variable that makes the program an experiment's worker, naming its engine.
inline constexpr const char* WorkerVariable = "BLOB_INSERT_BENCH_WORKER";

// An experiment's worker: holds the cells of options' experiment that run on its engine
// (options.Engine), and makes their databases, connects their clients and runs their blocks as the
// experiment asks on standard input, answering on standard output, one JSON object a line. Stop ends
// its cells' clients after their current inserts, and so does the experiment's "end", which comes
// early when another worker failed. The exit status: 0 once it told what its cells did, 1 when the
// experiment's end of the pipe closed first.
int WorkerCommand(const CommandLine& options, std::atomic<bool>& stop);
