#include "runner/cli/ExperimentCommand.h"

#include "platform/MachineFacts.h"
#include "platform/Picture.h"
#include "platform/SignalWatch.h"
#include "run/BuiltInPictures.h"
#include "runner/cli/ConnectionFailure.h"
#include "runner/cli/ErrorEnding.h"
#include "runner/cli/ExitStatus.h"
#include "runner/compare/ComparePlot.h"
#include "runner/experiment/CellDatabases.h"
#include "runner/experiment/EngineWorkers.h"
#include "runner/experiment/Experiment.h"
#include "runner/experiment/ExperimentProgress.h"
#include "runner/experiment/ExperimentReport.h"
#include "runner/identity/ProgramName.h"
#include "runner/load/MemoryBudget.h"
#include "runner/load/Payload.h"
#include "runner/target/TargetCreation.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

namespace {

// Why the first cell whose clients did not all connect, or broke off, could not run; none when all ran.
std::optional<std::string> CellFailure(const std::vector<PreparedCell>& cells,
                                       const std::vector<CellOutcome>& outcomes)
{
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        for (const ClientOutcome& client : outcomes[i].Clients) {
            if (!client.Failure.empty())
                return "cell " + cells[i].Cell->Name + ": " + client.Failure;
            if (!client.Connected)
                return "cell " + cells[i].Cell->Name + " " + ConnectionFailure(cells[i].Target, client);
        }
    return std::nullopt;
}

bool AllCommitted(const ExperimentResult& results)
{
    return std::all_of(results.Cells.begin(), results.Cells.end(),
                       [](const CellResult& cell) { return cell.AllCommitted; });
}

// A cell whose database and payload the worker of its engine makes, and holds.
PreparedCell MadeByWorker(EngineWorkers& workers, CellDatabases& databases, const ExperimentCell& cell,
                          std::size_t index, const DatabaseTarget& base)
{
    PreparedCell prepared{&cell, databases.Register(cell, index, base)};
    try {
        prepared.BytesPerRow = workers.Make(index, prepared.Target);
    } catch (...) {
        // The creation removes what it made and refuses, as in this process.
        databases.Forget(prepared.Target);
        throw;
    }
    return prepared;
}

// A cell made in this process, its clients' payload held here.
PreparedCell MadeHere(CellDatabases& databases, const ExperimentCell& cell, std::size_t index,
                      const DatabaseTarget& base, const TargetCreation& creation,
                      const PayloadRequest& payload, const TPicture& bitmap, const TPicture& jpeg)
{
    PreparedCell prepared{&cell, databases.Make(cell, index, base, creation),
                          MakePayload(payload, bitmap, jpeg).Rows};
    prepared.BytesPerRow = prepared.Payload->BytesPerRow();
    return prepared;
}

// The workers of the plan's engines; an engine that names nothing usable is refused as the --vary value
// that named it.
void StartWorkers(std::optional<EngineWorkers>& workers, const ExperimentPlan& plan, const CellsSetUp& setUp,
                  const std::atomic<bool>& stop)
{
    try {
        workers.emplace(plan, setUp, stop);
    } catch (const EngineError& error) {
        throw OptionsError("--vary engine=" + error.Of().Text() + ": " + error.Message());
    }
}

// The turns of the cells in their engines' workers; a worker that fails ends them, and its cells
// come back without outcomes.
std::vector<CellOutcome> RunOnWorkers(const ExperimentPlan& plan, EngineWorkers& workers,
                                      const std::atomic<bool>& stop, const TurnListener& onTurn)
{
    std::atomic<bool> over{stop.load()};
    TakeTurns(plan, plan.Cells.size(), over, onTurn, [&](std::size_t cell) {
        workers.RunBlock(cell);
        over = stop.load() || !workers.Failure().empty();
    });
    return workers.Finish();
}

// The experiment itself; every way out of it, an exception included, takes the cells' databases with
// it unless they are kept.
int Conduct(const CommandLine& options, const Outputs& outputs, bool progress, const std::atomic<bool>& stop,
            RunDescription run)
{
    const ExperimentPlan& plan = options.Experiment;
    TPicture bitmap;
    TPicture jpeg;
    std::vector<PreparedCell> cells;
    std::optional<CellDatabases> databases;
    // Gone before the databases, which a server drops only once no worker is attached to them.
    std::optional<EngineWorkers> workers;
    try {
        LoadBuiltInPictures(bitmap, jpeg);
        // Each cell's payload: the command line's, with the cell's blob sizes.
        const auto payloadOf = [&](const ExperimentCell& cell) {
            PayloadRequest payload = RequestedPayload(options);
            payload.BlobSizes = cell.BlobSizes;
            return payload;
        };
        // Every cell's clients stay connected, and its payload held, from the first block to the last.
        MemoryBudget memory;
        for (const ExperimentCell& cell : plan.Cells) {
            memory.Add(PayloadBytesHeld(payloadOf(cell)), cell.Clients);
            memory.AddInserts(static_cast<std::uint64_t>(cell.Clients) *
                              static_cast<std::uint64_t>(plan.Blocks) *
                              static_cast<std::uint64_t>(plan.BlockRows));
        }
        // Each engine's worker holds its cells' payloads and clients, and a block's records at most,
        // sent on as it ends; this process holds every record.
        if (plan.EnginesVaried())
            memory.AddProcesses(static_cast<int>(plan.Engines().size()));
        memory.Check(ReadAvailableMemory());
        const DatabaseTarget base = ResolveTarget(CellsTarget(options));
        databases.emplace(plan);
        if (plan.EnginesVaried())
            StartWorkers(workers, plan,
                         {base, RequestedCreation(options), RequestedPayload(options), options.Load.Pause},
                         stop);
        for (std::size_t i = 0; i < plan.Cells.size() && !stop.load(); ++i)
            cells.push_back(workers ? MadeByWorker(*workers, *databases, plan.Cells[i], i, base)
                                    : MadeHere(*databases, plan.Cells[i], i, base, RequestedCreation(options),
                                               payloadOf(plan.Cells[i]), bitmap, jpeg));
        if (workers && !stop.load())
            workers->Connect();
    } catch (...) {
        return EndWithCurrentError();
    }
    if (plan.Keep)
        std::cerr << MessagePrefix << "the cells' databases are kept in " << databases->Folder() << '\n';

    ExperimentProgress watch(plan, progress, options.Quiet,
                             options.ReportIntervals ? std::optional(options.Interval) : std::nullopt);
    const TurnListener onTurn = [&watch](int block, std::size_t cell) { watch.Turn(block, cell); };
    std::vector<CellOutcome> outcomes = stop.load() ? std::vector<CellOutcome>(cells.size())
        : workers                                         ? RunOnWorkers(plan, *workers, stop, onTurn)
                  : RunExperiment(plan, cells, options.Load.Pause, stop, onTurn);
    watch.End();
    const std::string workerFailure = workers ? workers->Failure() : "";
    if (!workerFailure.empty())
        std::cerr << MessagePrefix << workerFailure << '\n';
    if (const std::optional<std::string> failure = CellFailure(cells, outcomes); failure && !stop.load()) {
        std::cerr << MessagePrefix << *failure << '\n';
        return ExitStatus::Failed;
    }
    run.Interrupted = stop.load();
    ExperimentResult results = ExperimentResults(plan, cells, std::move(outcomes));
    results.Failure = workerFailure;
    for (std::size_t i = 0; workers && i < results.Cells.size(); ++i)
        if (workers->CellFailed(i))
            results.Cells[i].Failure = workerFailure;
    // The table goes where the JSON does not.
    std::ostream& table = outputs.ReportStream();
    for (const std::string& line : ExperimentLines(plan, results, run.Interrupted))
        table << line << '\n';
    const bool written =
        outputs.WriteExperiment([&] { return ExperimentJson(plan, results, run); },
                                [&] { return DrawComparePlot(CellsAsRuns(results)); }, std::cerr);
    if (!table.flush() || !written || !workerFailure.empty())
        return ExitStatus::Failed;
    if (run.Interrupted)
        return ExitStatus::InterruptedBy(SignalWatch::Received());
    return AllCommitted(results) ? ExitStatus::Committed : ExitStatus::InsertFailed;
}

}  // namespace

int RunExperimentCommand(const CommandLine& options, const Outputs& outputs, bool progress,
                         const std::atomic<bool>& stop, RunDescription run)
{
    try {
        return Conduct(options, outputs, progress, stop, std::move(run));
    } catch (...) {
        // Memory that ran out, most likely: the cells' databases are gone by now.
        const ErrorEnding ending = EndingOfCurrentError();
        std::cerr << MessagePrefix << "the experiment failed: " << ending.Message << '\n';
        return ending.Status;
    }
}
