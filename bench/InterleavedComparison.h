#pragma once

#include "bench/UnitClients.h"
#include "runner/stats/Inference.h"

#include <cstddef>
#include <functional>
#include <memory>

class TestDatabase;

// Makes one client of a side on a database.
using ClientMaker = std::function<std::unique_ptr<UnitClient>(const TestDatabase&)>;

// How a comparison is run: the clients of each side, the blocks, and the units that each client
// writes in a block.
struct ComparisonShape {
    int Clients = 1;
    int Blocks = 30;
    int BlockUnits = 20;
};

struct ComparisonResult {
    // The other side's time a row over the baseline's, made block by block.
    BlockRatio Ratio;
    // Each side's median of a row's time over all its blocks, in microseconds.
    double BaselineMedianUs = 0;
    double OtherMedianUs = 0;
};

// The runner's experiments' design between two sides, each with its clients connected to a fresh
// database of its own for the whole comparison: in every block, the two take turns (which goes first
// alternates from block to block), all clients of the side under way writing their units at once, a
// thread each. A sample is a unit's time over its rows; a block's ratio is the other side's median
// over the baseline's in that block, and the comparison's is their median with the order-statistics
// interval (stats/). Each client's first unit pays for once-only work and is not counted.
ComparisonResult CompareInBlocks(const ClientMaker& baseline, const ClientMaker& other, std::int32_t unitRows,
                                 const ComparisonShape& shape, const std::function<TestDatabase()>& fresh,
                                 double confidence);
