#pragma once

#include <atomic>

// An experiment's worker: takes its plan from the experiment's first message on standard input (it
// reads no command line), checks that it runs on the plan's engine, and holds the plan's cells of that
// engine: makes their databases, connects their clients and runs their blocks as the experiment asks,
// answering on standard output, one JSON object a line (WorkerMessages). The experiment's "stop", and
// its "end", which comes early when another worker failed, end its cells' clients after their current
// inserts; stop is set then. The exit status: 0 once it told what its cells did, 1 when the
// experiment's end of the pipe closed first or the plan was not taken.
int WorkerCommand(std::atomic<bool>& stop);
