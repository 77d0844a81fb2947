#include "runner/ExperimentCommand.h"

#include "platform/MachineFacts.h"
#include "platform/Picture.h"
#include "platform/SignalWatch.h"
#include "platform/db/DatabaseFile.h"
#include "run/BuiltInPictures.h"
#include "runner/ComparePlot.h"
#include "runner/ExitStatus.h"
#include "runner/Experiment.h"
#include "runner/ExperimentReport.h"
#include "runner/MemoryBudget.h"
#include "runner/RunnerPayload.h"
#include "runner/TargetCreation.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>

namespace {

const char* const ProgramName = "blob-insert-bench";

// The cells' databases, dropped or removed when it ends unless they are to be kept; embedded ones are
// also removed when a second signal ends the program at once, and server ones then named as left
// behind, since dropping them needs the engine.
class CellDatabases {
public:
    CellDatabases(const ExperimentPlan& plan) : plan_(plan), token_(UniqueToken())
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
            SayLeftovers();
        }
        SignalWatch::SetLastAction([this] { RemoveAtOnce(); });
    }
    ~CellDatabases()
    {
        SignalWatch::SetLastAction({});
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
        const std::string name = FilePrefix + token_ + "-cell" + std::to_string(index + 1) + ".fdb";
        target.Connection.Server = cell.OnServer ? plan_.Server : "";
        target.Connection.DBFile = (cell.OnServer ? plan_.ServerFolder : folder_) + "/" + name;
        RunnerOptions creation = options;
        creation.PageSize = cell.PageSize;
        creation.ForcedWrites = cell.ForcedWrites;
        creation.Recreate = false;
        {
            // Listed before it is made, so that a second signal during the creation takes it too.
            const std::lock_guard lock(madeMutex_);
            made_.push_back(target);
        }
        try {
            CreateTargetDatabase(target, creation);
        } catch (...) {
            // The creation removes what it made and refuses; nothing of this cell is left to drop.
            const std::lock_guard lock(madeMutex_);
            made_.pop_back();
            throw;
        }
        return target;
    }

    const std::string& Folder() const { return folder_; }

private:
    static constexpr const char* FilePrefix = "blob-insert-bench-";

    // Names this run's files apart from those of any other run, one that died with the same process
    // id included.
    static std::string UniqueToken()
    {
        char token[16];
        std::snprintf(token, sizeof token, "%08x", static_cast<unsigned>(std::random_device()()));
        return token;
    }

    // Cells' databases that an earlier run did not remove (killed, or with --keep) stay as they are:
    // they may still be in use.
    void SayLeftovers() const
    {
        std::vector<std::string> found;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(FilePrefix, 0) == 0 && name.find("-cell") != std::string::npos &&
                entry.path().extension() == ".fdb")
                found.push_back(name);
        }
        if (found.empty())
            return;
        std::sort(found.begin(), found.end());
        std::cerr << ProgramName << ": " << folder_ << " holds " << found.size()
                  << " cell database(s) of another or an earlier run, left as they are:";
        for (const std::string& name : found)
            std::cerr << ' ' << name;
        std::cerr << '\n';
    }

    // On the signal's thread, as the program ends at once: no engine, only the files that are ours.
    void RemoveAtOnce()
    {
        const std::lock_guard lock(madeMutex_);
        if (plan_.Keep)
            return;
        for (const RunnerTarget& made : made_) {
            if (made.Embedded())
                std::remove(made.Connection.DBFile.c_str());
            else
                std::cerr << ProgramName << ": left behind on the server: " << made.Location() << '\n';
        }
        if (temporary_) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    const ExperimentPlan& plan_;
    const std::string token_;
    std::optional<QTemporaryDir> temporary_;
    std::string folder_;
    std::mutex madeMutex_;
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

// The experiment itself; every way out of it, an exception included, takes the cells' databases with
// it unless they are kept.
int Conduct(const RunnerOptions& options, const RunnerOutputs& outputs, const std::atomic<bool>& stop,
            RunDescription run)
{
    const ExperimentPlan& plan = options.Experiment;
    TPicture bitmap;
    TPicture jpeg;
    std::vector<PreparedCell> cells;
    std::optional<CellDatabases> databases;
    try {
        LoadBuiltInPictures(bitmap, jpeg);
        // Every cell's clients stay connected, and its payload held, from the first block to the last.
        MemoryBudget memory;
        for (const ExperimentCell& cell : plan.Cells) {
            RunnerOptions payload = options;
            payload.BlobSizes = cell.BlobSizes;
            memory.Add(PayloadBytesHeld(payload), cell.Clients);
            memory.AddInserts(static_cast<std::uint64_t>(cell.Clients) *
                              static_cast<std::uint64_t>(plan.Blocks) *
                              static_cast<std::uint64_t>(plan.BlockRows));
        }
        memory.Check(ReadAvailableMemory());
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

}  // namespace

int RunExperimentCommand(const RunnerOptions& options, const RunnerOutputs& outputs,
                         const std::atomic<bool>& stop, RunDescription run)
{
    try {
        return Conduct(options, outputs, stop, std::move(run));
    } catch (const std::exception& error) {
        // Memory that ran out, most likely: the cells' databases are gone by now.
        std::cerr << ProgramName << ": the experiment failed: " << error.what() << '\n';
        return ExitStatus::Failed;
    }
}
