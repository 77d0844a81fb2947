/*
 * Runs the cells of an experiment in turns, a block of rows at a time, with the clients of all
 * cells alive throughout. CellClients starts one task for each cell and holds its clients at a
 * gate; TakeTurns decides whose gate opens next. RunExperiment joins the two within this process,
 * while TakeTurns takes any function as the way to run a block. Outcomes are complete only after
 * Finish has released the gates and ended the tasks.
 */
#include "runner/experiment/Experiment.h"

#include "runner/load/BlockGate.h"

void TakeTurns(const ExperimentPlan& plan, std::size_t cells, const std::atomic<bool>& stop,
               const TurnListener& onTurn, const std::function<void(std::size_t cell)>& runBlock)
{
    int block = 0;
    for (; block < plan.Blocks && !stop.load(); ++block)
        for (std::size_t turn = 0; turn < cells && !stop.load(); ++turn) {
            // Each round starts one cell further on, so that no cell keeps the same place: three
            // cells run as 0 1 2, then 1 2 0, then 2 0 1.
            const std::size_t cell = (static_cast<std::size_t>(block) + turn) % cells;
            if (onTurn)
                onTurn(block, cell);
            runBlock(cell);
        }
    // A cell number equal to cells marks the end. After a stop within a round, block counts that
    // round too.
    if (onTurn)
        onTurn(block, cells);
}

CellClients::CellClients(const ExperimentPlan& plan, const std::vector<PreparedCell>& cells,
                         std::chrono::microseconds pause, const std::atomic<bool>& stop)
    : outcomes_(cells.size())
{
    // All gates exist before the first task starts, since the tasks index gates_ while they run.
    for (const PreparedCell& cell : cells)
        gates_.push_back(std::make_unique<BlockGate>(cell.Cell->Clients, plan.BlockRows));
    // The index and pause are copied, but plan, cells and stop are used by reference and must
    // outlive the tasks.
    for (std::size_t i = 0; i < cells.size(); ++i)
        running_.emplace_back([&, i, pause] {
            LoadShape shape;
            shape.Clients = cells[i].Cell->Clients;
            shape.Count = plan.Blocks * plan.BlockRows;
            shape.Pause = pause;
            PoolOutputs outputs;
            outputs.Gate = gates_[i].get();
            outcomes_[i].Clients = RunClients(cells[i].Target.Connection, *cells[i].Payload,
                                              cells[i].Cell->Writing, shape, stop, outputs);
        });
    for (const auto& gate : gates_)
        gate->AwaitReady();
}

CellClients::~CellClients()
{
    // A client held at its gate could not finish, so the gates open before the tasks are cleared.
    // After Finish this releases each gate a second time.
    for (const auto& gate : gates_)
        gate->Release();
    running_.clear();
}

void CellClients::RunBlock(std::size_t cell)
{
    gates_[cell]->RunBlock();
}

std::vector<std::vector<InsertRecord>> CellClients::TakeRecords(std::size_t cell)
{
    return gates_[cell]->TakeRecords();
}

std::vector<CellOutcome> CellClients::Finish()
{
    for (const auto& gate : gates_)
        gate->Release();
    running_.clear();
    // Each client's records handed over at its gates come before those it made after the last one.
    for (std::size_t cell = 0; cell < outcomes_.size(); ++cell) {
        std::vector<std::vector<InsertRecord>> handedOver = gates_[cell]->TakeRecords();
        std::vector<ClientOutcome>& clients = outcomes_[cell].Clients;
        for (std::size_t client = 0; client < clients.size() && client < handedOver.size(); ++client) {
            std::vector<InsertRecord>& records = handedOver[client];
            records.insert(records.end(), clients[client].Records.begin(), clients[client].Records.end());
            clients[client].Records = std::move(records);
        }
    }
    // Moved out, so a second call would have no outcomes to give.
    return std::move(outcomes_);
}

std::vector<CellOutcome> RunExperiment(const ExperimentPlan& plan, const std::vector<PreparedCell>& cells,
                                       std::chrono::microseconds pause, const std::atomic<bool>& stop,
                                       const TurnListener& onTurn)
{
    CellClients clients(plan, cells, pause, stop);
    TakeTurns(plan, cells.size(), stop, onTurn, [&](std::size_t cell) { clients.RunBlock(cell); });
    return clients.Finish();
}
