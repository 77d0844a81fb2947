#include "runner/experiment/Experiment.h"

#include "runner/load/BlockGate.h"

#include <thread>

std::vector<CellOutcome> RunExperiment(const ExperimentPlan& plan, const std::vector<PreparedCell>& cells,
                                       std::chrono::microseconds pause, const std::atomic<bool>& stop,
                                       const std::function<void(int block, std::size_t cell)>& onTurn)
{
    std::vector<std::unique_ptr<BlockGate>> gates;
    for (const PreparedCell& cell : cells)
        gates.push_back(std::make_unique<BlockGate>(cell.Cell->Clients, plan.BlockRows));
    std::vector<CellOutcome> outcomes(cells.size());
    {
        std::vector<std::jthread> running;
        for (std::size_t i = 0; i < cells.size(); ++i)
            running.emplace_back([&, i] {
                LoadShape shape;
                shape.Clients = cells[i].Cell->Clients;
                shape.Count = plan.Blocks * plan.BlockRows;
                shape.Pause = pause;
                PoolOutputs outputs;
                outputs.Gate = gates[i].get();
                outcomes[i].Clients =
                    RunClients(cells[i].Target.Connection, *cells[i].Payload, shape, stop, outputs);
            });
        // Every cell connected and waiting before the first block, so that no connection is made
        // while another cell inserts.
        for (const auto& gate : gates)
            gate->AwaitReady();
        int block = 0;
        for (; block < plan.Blocks && !stop.load(); ++block)
            for (std::size_t turn = 0; turn < cells.size() && !stop.load(); ++turn) {
                const std::size_t cell = (static_cast<std::size_t>(block) + turn) % cells.size();
                if (onTurn)
                    onTurn(block, cell);
                gates[cell]->RunBlock();
            }
        if (onTurn)
            onTurn(block, cells.size());
        for (const auto& gate : gates)
            gate->Release();
    }
    return outcomes;
}
