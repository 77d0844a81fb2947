#pragma once

#include "run/InsertPayload.h"
#include "runner/experiment/ExperimentPlan.h"
#include "runner/load/ClientPool.h"
#include "runner/load/LoadShape.h"
#include "runner/target/DatabaseTarget.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// A cell ready to run: where its database is and what its rows carry.
struct PreparedCell {
    const ExperimentCell* Cell = nullptr;
    DatabaseTarget Target;
    std::unique_ptr<InsertPayload> Payload;
};

// What a cell's clients did; every record's Index counts the client's inserts, so block b holds the
// indices from b * BlockRows on.
struct CellOutcome {
    std::vector<ClientOutcome> Clients;
};

// Runs the cells interleaved: each cell's clients connect once and keep their connections; then, block
// after block, the cells take their turns, the first cell of a block being the one after the previous
// block's first, and each client of the cell in turn makes plan.BlockRows inserts, pace pausing
// between them. Stop ends the cells after their current inserts. onTurn, when set, hears of each turn
// as it begins (the block from 0 and the cell's place in cells), and of the end with the block after
// the last one made.
std::vector<CellOutcome> RunExperiment(const ExperimentPlan& plan, const std::vector<PreparedCell>& cells,
                                       std::chrono::microseconds pause, const std::atomic<bool>& stop,
                                       const std::function<void(int block, std::size_t cell)>& onTurn = {});
