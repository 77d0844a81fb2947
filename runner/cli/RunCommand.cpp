#include "runner/cli/RunCommand.h"

#include "platform/CoreFiles.h"
#include "platform/Exception.h"
#include "platform/MachineFacts.h"
#include "platform/Picture.h"
#include "platform/SignalWatch.h"
#include "platform/StorageFacts.h"
#include "platform/Terminal.h"
#include "run/BuiltInPictures.h"
#include "runner/cli/ConnectionFailure.h"
#include "runner/cli/ErrorEnding.h"
#include "runner/cli/ExitStatus.h"
#include "runner/engine/FirebirdRuntime.h"
#include "runner/identity/ProgramName.h"
#include "runner/load/ClientPool.h"
#include "runner/load/IntervalReport.h"
#include "runner/load/LoadProgress.h"
#include "runner/load/MemoryBudget.h"
#include "runner/load/Payload.h"
#include "runner/load/ProgressTicker.h"
#include "runner/report/ReportText.h"
#include "runner/report/RunHeader.h"
#include "runner/report/SummaryLines.h"
#include "runner/target/DatabaseSurvey.h"
#include "runner/target/DatabaseTarget.h"
#include "runner/target/DiskProbe.h"
#include "runner/target/MadeDatabase.h"
#include "runner/target/TargetCreation.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

namespace {

int Refuse(const std::string& message, int status)
{
    std::cerr << MessagePrefix << message << '\n';
    return status;
}

// What a run is made of, in the order it is made.
struct RunParts {
    TPicture bitmap;
    TPicture jpeg;
    Payload payload;
    DatabaseTarget target;
    MadeDatabase made;
    std::unique_ptr<IntervalReport> intervals;
    std::uint64_t MaxRecordsPerClient = UINT64_MAX;
};

// The payload, the settings, the database made when asked for, and the interval report; an exit
// status, after saying why, when the run cannot go on.
std::optional<int> Prepare(const CommandLine& options, const EngineInUse& engine, const Outputs& outputs,
                           const ClockAnchor& anchor, RunParts& parts)
{
    try {
        LoadBuiltInPictures(parts.bitmap, parts.jpeg);
        MemoryBudget memory;
        memory.Add(PayloadBytesHeld(RequestedPayload(options)), options.Load.Clients);
        if (!options.Load.Duration && !options.Load.WarmupDuration)
            memory.AddInserts((std::uint64_t{static_cast<std::uint32_t>(options.Load.Count)} +
                               static_cast<std::uint32_t>(options.Load.WarmupCount)) *
                              static_cast<std::uint32_t>(options.Load.Clients));
        const std::optional<std::uint64_t> available = ReadAvailableMemory();
        memory.Check(available);
        // A timed run's inserts are known only as they come: each client keeps records up to its share
        // of the memory that is left.
        if (const std::optional<std::uint64_t> fit = memory.InsertsThatFit(available))
            parts.MaxRecordsPerClient = *fit / static_cast<std::uint64_t>(options.Load.Clients);
        parts.payload = MakePayload(RequestedPayload(options), parts.bitmap, parts.jpeg);
        parts.target = ResolveTarget(RequestedTarget(options));
        if (engine.Runtime)
            if (const std::string why = WhyRuntimeCannotReach(*engine.Runtime, parts.target.Embedded());
                !why.empty())
                throw EngineError("--engine " + engine.Choice.Text() + ": " + why);
        std::vector<std::string> kept{parts.target.Connection.DBFile};
        if (!parts.target.SettingsFile.empty())
            kept.push_back(parts.target.SettingsFile);
        outputs.Check(kept);
        if (options.Create)
            parts.made = MakeTargetDatabase(parts.target, RequestedCreation(options));
        if (options.ReportIntervals || outputs.IntervalLog())
            parts.intervals = std::make_unique<IntervalReport>(options.Interval,
                                                               options.ReportIntervals ? &std::cerr : nullptr,
                                                               outputs.IntervalLog(), anchor);
        return std::nullopt;
    } catch (...) {
        return EndWithCurrentError();
    }
}

// The machine, the database and its disk just before the run, outside every timed span.
void LookAround(const CommandLine& options, const DatabaseTarget& target, RunDescription& run)
{
    run.Machine = ReadMachineFacts();
    // Only what is asked for: the survey is a connection of its own, and its count reads every row.
    if (!options.JsonFile.empty() || options.DiskProbe) {
        try {
            run.Before = SurveyDatabase(target, !options.JsonFile.empty());
        } catch (const Exception& error) {
            // The run's own connection will say what is wrong, and log it as the window does.
            run.SurveyError = error.Message();
        }
    }
    const std::string folder =
        ExtractFilePath(run.Before ? run.Before->Facts.DatabaseFile : target.Connection.DBFile);
    if (target.Embedded()) {
        run.Storage = ReadStorageFacts(folder.empty() ? "." : folder);
        if (run.Storage->SyncProvesNothing())
            std::cerr << MessagePrefix << "warning: " << folder << " is on " << run.Storage->FileSystemType
                      << ", where forced writes promise nothing\n";
    }
    if (!options.DiskProbe)
        return;
    if (!target.Embedded()) {
        run.DiskProbeNote = "skipped: the database is on the server's disk";
    } else if (!run.Before) {
        run.DiskProbeNote = "skipped: the database did not say its page size";
    } else {
        try {
            run.DiskProbe = ProbeDisk(folder, run.Before->Facts.PageSize, run.Before->Facts.ForcedWrites);
        } catch (const Exception& error) {
            run.DiskProbeNote = error.Message();
            std::cerr << MessagePrefix << error.Message() << '\n';
        }
    }
}

// The database and the machine once the run is over.
void LookBack(const CommandLine& options, const DatabaseTarget& target, RunDescription& run)
{
    run.LoadAfter = ReadLoadAverage();
    if (options.JsonFile.empty())
        return;
    try {
        run.After = SurveyDatabase(target, true);
    } catch (const Exception& error) {
        run.SurveyError = error.Message();
    }
}

void Describe(const DatabaseTarget& target, const PayloadDescription& payload,
              const std::vector<ClientOutcome>& clients, const CommandLine& options, RunDescription& run)
{
    run.Label = options.Label;
    run.Load = options.Load;
    run.Writing = options.Writing;
    run.Server = target.Connection.Server;
    run.DBFile = target.Connection.DBFile;
    run.UserID = target.Connection.UserID;
    run.SettingsFile = target.SettingsFile;
    if (options.Create)
        run.Created = RunDescription::Creation{options.PageSize, options.ForcedWrites, options.PageBuffers};
    run.Payload = payload;
    run.LogFile = ProgramLogFile();
    run.EngineSampleEvery = options.EngineSampleEvery;
    run.EngineSampleCost = clients.front().EngineSampleCost;
    run.Facts = clients.front().Facts;
    run.FactsError = clients.front().FactsError;
    for (const ClientOutcome& client : clients)
        run.ClientReports.push_back(client.SummaryLines);
}

bool AllCommitted(const std::vector<InsertRecord>& records)
{
    return std::all_of(records.begin(), records.end(),
                       [](const InsertRecord& record) { return record.Result == InsertResult::Inserted; });
}

// The run's end when a client did not connect, or broke off: then none inserted, or the run cannot be
// trusted.
std::optional<int> ConnectionFailed(const std::vector<ClientOutcome>& clients, const DatabaseTarget& target)
{
    for (const ClientOutcome& client : clients)
        if (!client.Failure.empty())
            std::cerr << MessagePrefix << client.Failure << '\n';
    for (const ClientOutcome& client : clients)
        if (!client.Connected || !client.Failure.empty())
            return Refuse(ConnectionFailure(target, client), ExitStatus::Failed);
    return std::nullopt;
}

// A server of Firebird 3 has no batch interface, whatever the client: --batch is refused before
// the run, as on Firebird 3 itself. A server that cannot be asked is left to the run to say so.
std::optional<int> BatchesRefused(const CommandLine& options, const DatabaseTarget& target)
{
    if (options.Writing.Batch == 0 || target.Embedded())
        return std::nullopt;
    std::string version;
    try {
        version = SurveyDatabase(target, false).Facts.EngineVersion;
    } catch (const Exception&) {
        return std::nullopt;
    }
    if (std::atoi(version.c_str()) >= 4)
        return std::nullopt;
    return Refuse("--batch needs Firebird 4 or 5 as the server too: " + target.Location() +
                      " is on Firebird " + version + ", whose server has no batch interface",
                  ExitStatus::BadCommandLine);
}

std::vector<InsertRecord> AllRecords(const std::vector<ClientOutcome>& clients)
{
    std::vector<InsertRecord> records;
    for (const ClientOutcome& client : clients)
        records.insert(records.end(), client.Records.begin(), client.Records.end());
    return records;
}

// Writes the statistics and the files; the run's exit status.
int Finish(const RunDescription& run, const std::vector<InsertRecord>& records,
           const LoadStatistics& statistics, const Outputs& outputs, IntervalReport* intervals)
{
    std::ostream& report = outputs.ReportStream();
    for (const std::string& line : StatisticsLines(run, statistics))
        report << line << '\n';
    // Each file is written even when the report could not be.
    bool written = outputs.Write(records, run, statistics, std::cerr);
    if (intervals && !intervals->Finish(std::cerr))
        written = false;
    if (!report.flush()) {
        std::cerr << MessagePrefix << "could not write the report to standard output\n";
        written = false;
    }
    if (!written)
        return ExitStatus::Failed;
    if (run.Interrupted)
        return ExitStatus::InterruptedBy(SignalWatch::Received());
    return AllCommitted(records) ? ExitStatus::Committed : ExitStatus::InsertFailed;
}

// The run in parts, which hold what it made.
int RunWith(RunParts& parts, const CommandLine& options, const Outputs& outputs, bool progress,
            std::atomic<bool>& insertsBegun, const std::atomic<bool>& stop, RunDescription run)
{
    PoolOutputs poolOutputs;
    if (const std::optional<int> status = Prepare(options, run.Engine, outputs, poolOutputs.Anchor, parts))
        return *status;
    poolOutputs.Report = &outputs.ReportStream();
    poolOutputs.Quiet = options.Quiet;
    poolOutputs.Progress = progress && options.Load.Clients == 1 ? &std::cerr : nullptr;
    poolOutputs.ReportSharesTerminal = outputs.TakeStandardOutput() ? Terminal::StandardErrorIsTerminal()
                                                                    : Terminal::StandardOutputIsTerminal();
    poolOutputs.Errors = &std::cerr;
    poolOutputs.InsertsBegun = &insertsBegun;
    poolOutputs.Intervals = parts.intervals.get();
    poolOutputs.EngineSampleEvery = options.EngineSampleEvery;
    poolOutputs.MaxRecordsPerClient = parts.MaxRecordsPerClient;

    // Once the database has said what it is: the header, and for several clients their progress line,
    // which the ticker alone writes.
    std::atomic<std::int64_t> measured{0};
    std::unique_ptr<ProgressTicker> ticker;
    const bool severalOnTerminal = progress && options.Load.Clients > 1;
    poolOutputs.Measured = severalOnTerminal ? &measured : nullptr;
    poolOutputs.FirstConnected = [&](const std::optional<ServerFacts>& facts) {
        if (options.Quiet)
            return;
        std::cerr << MessagePrefix << RunHeader(options.Load, facts) << std::endl;
        if (severalOnTerminal)
            ticker = std::make_unique<ProgressTicker>(std::cerr, LoadProgress(options.Load, measured));
    };

    LookAround(options, parts.target, run);
    if (const std::optional<int> status = BatchesRefused(options, parts.target))
        return *status;
    const std::vector<ClientOutcome> clients = RunClients(parts.target.Connection, *parts.payload.Rows,
                                                          options.Writing, options.Load, stop, poolOutputs);
    ticker.reset();
    if (const std::optional<int> status = ConnectionFailed(clients, parts.target))
        return *status;
    // Every client did what it was asked, a run of no inserts too: the database is the run's result.
    parts.made.Keep();

    const std::vector<InsertRecord> records = AllRecords(clients);
    const LoadStatistics statistics = ComputeLoadStatistics(records, parts.payload.Rows->BytesPerRow(),
                                                            options.Load.Clients, EngineOverTheRun(clients));
    LookBack(options, parts.target, run);
    Describe(parts.target, parts.payload.Description, clients, options, run);
    run.Interrupted = stop.load();
    return Finish(run, records, statistics, outputs, parts.intervals.get());
}

}  // namespace

int RunCommand(const CommandLine& options, const Outputs& outputs, bool progress,
               std::atomic<bool>& insertsBegun, const std::atomic<bool>& stop, RunDescription run)
{
    RunParts parts;
    int status = ExitStatus::Failed;
    try {
        status = RunWith(parts, options, outputs, progress, insertsBegun, stop, std::move(run));
    } catch (...) {
        status = EndWithCurrentError();
    }
    // Rows inserted are the run's result whatever ended it; before the first insert, what the run
    // made and could not use is dropped with parts.
    if (insertsBegun.load())
        parts.made.Keep();
    return status;
}
