#pragma once

#include "bench/BenchOptions.h"

#include <functional>

class TestDatabase;

// The window's insert over a long run into one table: the median of its last rows against its first,
// beside a native loop on a small database of its own that runs in blocks inside both windows and
// shows how far the machine itself drifted in between. Prints its table.
void RunTableGrowth(BenchMode mode, int rows, const std::function<TestDatabase(BenchMode)>& fresh);
