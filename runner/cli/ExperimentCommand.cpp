#include "runner/cli/ExperimentCommand.h"

#include "platform/MachineFacts.h"
#include "platform/Picture.h"
#include "platform/SignalWatch.h"
#include "platform/TerminalText.h"
#include "run/BuiltInPictures.h"
#include "runner/cli/ErrorEnding.h"
#include "runner/cli/ExitStatus.h"
#include "runner/compare/ComparePlot.h"
#include "runner/experiment/CellDatabases.h"
#include "runner/experiment/Experiment.h"
#include "runner/experiment/ExperimentReport.h"
#include "runner/identity/ProgramName.h"
#include "runner/load/MemoryBudget.h"
#include "runner/load/Payload.h"
#include "runner/load/ProgressTicker.h"
#include "runner/report/ReportText.h"
#include "runner/target/TargetCreation.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

namespace {

bool AllConnected(const std::vector<CellOutcome>& outcomes, std::string& failure)
{
    for (const CellOutcome& cell : outcomes)
        for (const ClientOutcome& client : cell.Clients)
            if (!client.Connected || !client.Failure.empty()) {
                failure = client.Failure.empty() ? client.OpenFailure : client.Failure;
                return false;
            }
    return true;
}

bool AllCommitted(const ExperimentResult& results)
{
    return std::all_of(results.Cells.begin(), results.Cells.end(),
                       [](const CellResult& cell) { return cell.AllCommitted; });
}

// What an experiment says on standard error as it goes: its cells and blocks before the first, how
// long the first took and what that makes of the whole, and on a terminal a progress line of the
// block and the cell under way with the time left.
class ExperimentProgress {
public:
    // Says nothing when quiet.
    ExperimentProgress(const ExperimentPlan& plan, bool onTerminal, bool quiet)
        : plan_(plan), onTerminal_(onTerminal), quiet_(quiet)
    {
        started_ = std::chrono::steady_clock::now();
        if (quiet_)
            return;
        std::string cells;
        for (const ExperimentCell& cell : plan.Cells)
            cells += (cells.empty() ? "" : ", ") + EscapeControls(cell.Name);
        std::cerr << MessagePrefix << plan.Cells.size() << " cells, " << plan.Blocks << " blocks of "
                  << plan.BlockRows << " rows a client, the first cell the baseline: " << cells << std::endl;
    }

    // On the scheduler's thread, the one that makes and ends the ticker.
    void Turn(int block, std::size_t cell)
    {
        {
            const std::lock_guard lock(mutex_);
            block_ = block;
            cell_ = cell;
        }
        if (block == 1 && !firstBlock_ && !quiet_) {
            firstBlock_ = std::chrono::steady_clock::now() - started_;
            ticker_.reset();
            const double seconds = std::chrono::duration<double>(*firstBlock_).count();
            std::cerr << MessagePrefix
                      << Format("the first block took %.1f s: the experiment takes about %.0f s", seconds,
                                seconds * plan_.Blocks)
                      << std::endl;
        }
        if (block >= plan_.Blocks)
            ticker_.reset();
        else if (onTerminal_ && !ticker_)
            ticker_ = std::make_unique<ProgressTicker>(std::cerr, [this] { return Line(); });
    }

    void End() { ticker_.reset(); }

private:
    std::string Line()
    {
        const std::lock_guard lock(mutex_);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        std::string left;
        if (block_ > 0)
            left = Format(", about %.0f s left", std::max(0.0, elapsed / block_ * plan_.Blocks - elapsed));
        const std::string cell = cell_ < plan_.Cells.size() ? EscapeControls(plan_.Cells[cell_].Name) : "";
        return Format("block %d of %d, cell %s  %.0f s%s", block_ + 1, plan_.Blocks, cell.c_str(), elapsed,
                      left.c_str());
    }

    const ExperimentPlan& plan_;
    const bool onTerminal_;
    const bool quiet_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point started_;
    std::optional<std::chrono::steady_clock::duration> firstBlock_;
    int block_ = 0;
    std::size_t cell_ = 0;
    std::unique_ptr<ProgressTicker> ticker_;
};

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
        memory.Check(ReadAvailableMemory());
        const DatabaseTarget base = ResolveTarget(RequestedTarget(options));
        databases.emplace(plan);
        for (std::size_t i = 0; i < plan.Cells.size() && !stop.load(); ++i)
            cells.push_back({&plan.Cells[i],
                             databases->Make(plan.Cells[i], i, base, RequestedCreation(options)),
                             MakePayload(payloadOf(plan.Cells[i]), bitmap, jpeg).Rows});
    } catch (...) {
        return EndWithCurrentError();
    }
    if (plan.Keep)
        std::cerr << MessagePrefix << "the cells' databases are kept in " << databases->Folder() << '\n';

    ExperimentProgress watch(plan, progress, options.Quiet);
    const std::vector<CellOutcome> outcomes = stop.load()
        ? std::vector<CellOutcome>(cells.size())
        : RunExperiment(plan, cells, options.Load.Pause, stop,
                        [&watch](int block, std::size_t cell) { watch.Turn(block, cell); });
    watch.End();
    std::string failure;
    if (!stop.load() && !AllConnected(outcomes, failure)) {
        std::cerr << MessagePrefix << "a cell could not connect: " << failure << '\n';
        return ExitStatus::Failed;
    }
    run.Interrupted = stop.load();
    const ExperimentResult results = ExperimentResults(plan, cells, outcomes);
    // The table goes where the JSON does not.
    std::ostream& table = outputs.TakeStandardOutput() ? std::cerr : std::cout;
    for (const std::string& line : ExperimentLines(plan, results, run.Interrupted))
        table << line << '\n';
    const bool written =
        outputs.WriteExperiment([&] { return ExperimentJson(plan, results, run); },
                                [&] { return DrawComparePlot(CellsAsRuns(results)); }, std::cerr);
    if (!table.flush() || !written)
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
