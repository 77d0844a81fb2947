#pragma once

#include "runner/cli/CommandLine.h"

// "compare": the saved runs side by side on standard output, and their plot when asked for; the exit
// status.
int CompareCommand(const CommandLine& options);
