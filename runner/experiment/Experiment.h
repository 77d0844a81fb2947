#pragma once

#include "run/InsertPayload.h"
#include "runner/experiment/ExperimentPlan.h"
#include "runner/load/ClientPool.h"
#include "runner/load/LoadShape.h"
#include "runner/target/DatabaseTarget.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class BlockGate;

// A cell ready to run: where its database is and what its rows carry.
struct PreparedCell {
    const ExperimentCell* Cell = nullptr;
    DatabaseTarget Target;
    // Held in the process that runs the cell's clients: none in the experiment for a worker's cell.
    std::unique_ptr<InsertPayload> Payload;
    // The blob bytes of a row, wherever the payload is held.
    std::size_t BytesPerRow = 0;
};

// What a cell's clients did; every record's Index counts the client's inserts, so block b holds the
// indices from b * BlockRows on. None for a cell whose clients never ran.
struct CellOutcome {
    std::vector<ClientOutcome> Clients;
};

// Hears of each turn as it begins (the block from 0 and the cell's place among the cells), and of
// the end with the block after the last one made.
using TurnListener = std::function<void(int block, std::size_t cell)>;

// Block after block, the cells take their turns, the first cell of a block being the one after the
// previous block's first; runBlock makes a cell's block. Stop ends the turns between two of them.
void TakeTurns(const ExperimentPlan& plan, std::size_t cells, const std::atomic<bool>& stop,
               const TurnListener& onTurn, const std::function<void(std::size_t cell)>& runBlock);

// The clients of cells in this process, each cell's connected once and keeping its connections,
// inserting plan.BlockRows rows each whenever their cell's block runs, pace pausing between them.
// Stop ends the cells after their current inserts.
class CellClients {
public:
    // Returns once every cell's clients are connected and waiting, or have given up; so that no
    // connection is made while another cell inserts.
    CellClients(const ExperimentPlan& plan, const std::vector<PreparedCell>& cells,
                std::chrono::microseconds pause, const std::atomic<bool>& stop);
    ~CellClients();
    CellClients(const CellClients&) = delete;
    CellClients& operator=(const CellClients&) = delete;

    void RunBlock(std::size_t cell);
    // The records of the cell's blocks made since they were last taken, each client's in order: all
    // but those of the block under way or last made.
    std::vector<std::vector<InsertRecord>> TakeRecords(std::size_t cell);
    // Ends every cell's clients; what each did, with the records not taken yet.
    std::vector<CellOutcome> Finish();

private:
    std::vector<std::unique_ptr<BlockGate>> gates_;
    std::vector<CellOutcome> outcomes_;
    std::vector<std::jthread> running_;
};

// Runs the cells interleaved in this process: CellClients taking turns.
std::vector<CellOutcome> RunExperiment(const ExperimentPlan& plan, const std::vector<PreparedCell>& cells,
                                       std::chrono::microseconds pause, const std::atomic<bool>& stop,
                                       const TurnListener& onTurn = {});
