#include "runner/ExperimentCommand.h"

#include "platform/Picture.h"
#include "platform/SignalWatch.h"
#include "platform/db/DatabaseFile.h"
#include "run/BuiltInPictures.h"
#include "runner/ComparePlot.h"
#include "runner/ExitStatus.h"
#include "runner/Experiment.h"
#include "runner/ExperimentReport.h"
#include "runner/RunnerPayload.h"
#include "runner/TargetCreation.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace {

const char* const ProgramName = "blob-insert-bench";

// The cells' databases, dropped or removed when it ends unless they are to be kept.
class CellDatabases {
public:
    CellDatabases(const ExperimentPlan& plan) : plan_(plan)
    {
        if (plan.Folder.empty()) {
            temporary_.emplace(QDir::tempPath() + "/blob-insert-bench-XXXXXX");
            temporary_->setAutoRemove(!plan.Keep);
            if (!temporary_->isValid())
                throw RunnerOptionsError("cannot make a temporary folder: " +
                                         temporary_->errorString().toStdString());
            folder_ = temporary_->path().toStdString();
        } else {
            folder_ = plan.Folder;
            if (!QDir().mkpath(QString::fromStdString(folder_)))
                throw RunnerOptionsError("cannot make the folder " + folder_);
        }
    }
    ~CellDatabases()
    {
        if (plan_.Keep)
            return;
        for (const RunnerTarget& made : made_) {
            try {
                if (made.Embedded())
                    std::remove(made.Connection.DBFile.c_str());
                else
                    DropDatabase(made.Location(), made.Connection.UserID, made.Connection.Passwd);
            } catch (const Exception& error) {
                std::cerr << ProgramName << ": could not drop " << made.Location() << ": " << error.Message()
                          << '\n';
            }
        }
    }
    CellDatabases(const CellDatabases&) = delete;
    CellDatabases& operator=(const CellDatabases&) = delete;

    // The database of cell number index, made as --create makes one.
    RunnerTarget Make(const ExperimentCell& cell, std::size_t index, const RunnerTarget& base,
                      const RunnerOptions& options)
    {
        RunnerTarget target = base;
        const std::string name =
            "blob-insert-bench-" + std::to_string(::getpid()) + "-cell" + std::to_string(index + 1) + ".fdb";
        target.Connection.Server = cell.OnServer ? plan_.Server : "";
        target.Connection.DBFile = (cell.OnServer ? plan_.ServerFolder : folder_) + "/" + name;
        RunnerOptions creation = options;
        creation.PageSize = cell.PageSize;
        creation.ForcedWrites = cell.ForcedWrites;
        creation.Recreate = false;
        CreateTargetDatabase(target, creation);
        made_.push_back(target);
        return target;
    }

    const std::string& Folder() const { return folder_; }

private:
    const ExperimentPlan& plan_;
    std::optional<QTemporaryDir> temporary_;
    std::string folder_;
    std::vector<RunnerTarget> made_;
};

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

bool AllCommitted(const std::vector<CellResult>& results)
{
    return std::all_of(results.begin(), results.end(), [](const CellResult& cell) {
        return cell.Statistics.RolledBack == 0 && cell.Statistics.Raised == 0;
    });
}

}  // namespace

int RunExperimentCommand(const RunnerOptions& options, const RunnerOutputs& outputs,
                         const std::atomic<bool>& stop, RunDescription run)
{
    const ExperimentPlan& plan = options.Experiment;
    TPicture bitmap;
    TPicture jpeg;
    std::vector<PreparedCell> cells;
    std::optional<CellDatabases> databases;
    try {
        LoadBuiltInPictures(bitmap, jpeg);
        const RunnerTarget base = ResolveRunnerTarget(options);
        databases.emplace(plan);
        for (std::size_t i = 0; i < plan.Cells.size() && !stop.load(); ++i) {
            RunnerOptions payload = options;
            payload.BlobSizes = plan.Cells[i].BlobSizes;
            cells.push_back({&plan.Cells[i], databases->Make(plan.Cells[i], i, base, options),
                             MakeRunnerPayload(payload, bitmap, jpeg)});
        }
    } catch (const RunnerOptionsError& error) {
        std::cerr << ProgramName << ": " << error.Message() << '\n';
        return ExitStatus::BadCommandLine;
    } catch (const TargetCreationError& error) {
        std::cerr << ProgramName << ": " << error.Message() << '\n';
        return error.Status();
    } catch (const Exception& error) {
        std::cerr << ProgramName << ": " << error.Message() << '\n';
        return ExitStatus::Failed;
    }
    if (plan.Keep)
        std::cerr << ProgramName << ": the cells' databases are kept in " << databases->Folder() << '\n';

    const std::vector<CellOutcome> outcomes = stop.load()
        ? std::vector<CellOutcome>(cells.size())
        : RunExperiment(plan, cells, options.Load.Pause, stop);
    std::string failure;
    if (!stop.load() && !AllConnected(outcomes, failure)) {
        std::cerr << ProgramName << ": a cell could not connect: " << failure << '\n';
        return ExitStatus::Failed;
    }
    run.Interrupted = stop.load();
    const std::vector<CellResult> results = ExperimentResults(plan, cells, outcomes);
    for (const std::string& line : ExperimentLines(plan, results, run.Interrupted))
        std::cout << line << '\n';
    const bool written =
        outputs.WriteExperiment([&] { return ExperimentJson(plan, results, run); },
                                [&] { return DrawComparePlot(CellsAsRuns(results)); }, std::cerr);
    if (!std::cout.flush() || !written)
        return ExitStatus::Failed;
    if (run.Interrupted)
        return ExitStatus::InterruptedBy(SignalWatch::Received());
    return AllCommitted(results) ? ExitStatus::Committed : ExitStatus::InsertFailed;
}
