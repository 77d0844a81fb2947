#pragma once

#include "bench/BenchOptions.h"

#include <functional>

class TestDatabase;

// Every comparison of the tool with the native loop on the client library's engine, for each mode,
// way of writing and client count, and A/A rows of the native loop against itself at each client
// count, printed as one table as they end. fresh makes a database of a mode.
void RunComparisonTable(const BenchOptions& options, const std::function<TestDatabase(BenchMode)>& fresh);
