#pragma once

#include "bench/Samples.h"

#include <functional>
#include <string>
#include <vector>

class TestDatabase;

// The runner's own writer against the native writing loop, for each way of writing: the tool's
// units through the same writer that the runner's runs use, each side on a fresh database of its
// own, interleaved in blocks. A sample is a unit's time over its rows.
struct WritingComparison {
    std::string mode;
    Samples tool;
    Samples native;
};

// The ways of writing compared: rows per transaction, stream blobs in small segments and, where the
// client library has them (Firebird 4 and later), batches. fresh makes a database.
std::vector<WritingComparison> CompareWritingModes(int blocks, int blockRows,
                                                   const std::function<TestDatabase()>& fresh);
