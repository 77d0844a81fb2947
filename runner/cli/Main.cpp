#include "datamodules/DModule_BlobBDE.h"
#include "platform/CoreFiles.h"
#include "platform/Exception.h"
#include "platform/MachineFacts.h"
#include "platform/MessageBox.h"
#include "platform/Picture.h"
#include "platform/ProgramPath.h"
#include "platform/RuntimeFolder.h"
#include "platform/SignalWatch.h"
#include "platform/StorageFacts.h"
#include "platform/Terminal.h"
#include "platform/db/ClientLibrary.h"
#include "run/BuiltInPictures.h"
#include "run/InsertRun.h"
#include "runner/cli/CommandLine.h"
#include "runner/cli/ErrorEnding.h"
#include "runner/cli/ExitStatus.h"
#include "runner/cli/ExperimentCommand.h"
#include "runner/cli/SourceRevision.h"
#include "runner/compare/ComparePlot.h"
#include "runner/compare/CompareRuns.h"
#include "runner/compare/SavedRun.h"
#include "runner/identity/ProgramName.h"
#include "runner/load/ClientPool.h"
#include "runner/load/IntervalReport.h"
#include "runner/load/MemoryBudget.h"
#include "runner/load/Payload.h"
#include "runner/report/Outputs.h"
#include "runner/report/SummaryLines.h"
#include "runner/stats/RunStatistics.h"
#include "runner/target/DatabaseSurvey.h"
#include "runner/target/DatabaseTarget.h"
#include "runner/target/DiskProbe.h"
#include "runner/target/TargetCreation.h"

#include <QDateTime>
#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

namespace {

std::atomic<bool> insertsBegun{false};
std::atomic<bool> interrupted{false};

// A signal stops the run after its current insert, as the window's Stop does; before the first
// insert there is none to finish, so the program ends at once.
void TakeSignal(int signal)
{
    if (!insertsBegun.load())
        SignalWatch::EndProcessBy(signal);
    interrupted = true;
}

int Refuse(const std::string& message, int status)
{
    std::cerr << MessagePrefix << message << '\n';
    return status;
}

// What a run is made of, in the order it is made.
struct RunParts {
    TPicture bitmap;
    TPicture jpeg;
    std::unique_ptr<InsertPayload> payload;
    DatabaseTarget target;
    std::unique_ptr<IntervalReport> intervals;
    std::uint64_t MaxRecordsPerClient = UINT64_MAX;
};

// The payload, the settings, the database made when asked for, and the interval report; an exit
// status, after saying why, when the run cannot go on.
std::optional<int> Prepare(const CommandLine& options, const Outputs& outputs, const ClockAnchor& anchor,
                           RunParts& parts)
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
        outputs.Check({parts.target.Connection.DBFile, parts.target.SettingsFile});
        if (options.Create)
            CreateTargetDatabase(parts.target, RequestedCreation(options));
        if (options.ReportIntervals || outputs.IntervalLog())
            parts.intervals = std::make_unique<IntervalReport>(options.Interval,
                                                               options.ReportIntervals ? &std::cerr : nullptr,
                                                               outputs.IntervalLog(), anchor);
        return std::nullopt;
    } catch (...) {
        const ErrorEnding ending = EndingOfCurrentError();
        return Refuse(ending.Message, ending.Status);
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

// The program itself and how it was started, for a run's or an experiment's JSON.
RunDescription DescribeProgram(const QString& startedAt, std::vector<std::string> arguments,
                               const CommandLine& options)
{
    RunDescription run;
    if (!options.ConfigFile.empty())
        run.Config = RunDescription::ConfigFile{options.ConfigFile, options.ConfigContent};
    run.Version = BLOB_INSERT_BENCH_VERSION;
    run.Revision = SourceRevision();
    run.ClientLibrary = ClientLibraryVersion();
    run.StartedAt = startedAt.toStdString();
    run.Arguments = std::move(arguments);
    return run;
}

void Describe(const DatabaseTarget& target, const InsertPayload& payload,
              const std::vector<ClientOutcome>& clients, const CommandLine& options, RunDescription& run)
{
    run.Label = options.Label;
    run.Load = options.Load;
    run.Server = target.Connection.Server;
    run.DBFile = target.Connection.DBFile;
    run.UserID = target.Connection.UserID;
    run.SettingsFile = target.SettingsFile;
    if (options.Create)
        run.Created = RunDescription::Creation{options.PageSize, options.ForcedWrites, options.PageBuffers};
    run.Payload.Files = options.BlobFiles;
    if (!options.BlobSizes.empty())
        run.Payload.Seed = options.Seed;
    if (const auto* data = dynamic_cast<const DataPayload*>(&payload))
        for (const auto& blob : data->Blobs())
            run.Payload.Sizes.push_back(blob->size());
    run.Payload.Kind = !options.BlobFiles.empty() ? "files"
        : !options.BlobSizes.empty()              ? "generated"
                                                  : "pictures";
    run.LogFile = ProgramLogFile();
    run.EngineSampleEvery = options.EngineSampleEvery;
    run.EngineSampleCost = clients.front().EngineSampleCost;
    run.Facts = clients.front().Facts;
    run.FactsError = clients.front().FactsError;
    for (const ClientOutcome& client : clients)
        run.ClientReports.push_back(client.SummaryLines);
    run.Interrupted = interrupted.load();
}

bool AllCommitted(const std::vector<InsertRecord>& records)
{
    return std::all_of(records.begin(), records.end(),
                       [](const InsertRecord& record) { return record.Result == InsertResult::Inserted; });
}

// Reads the command line; an exit status when there is nothing to run: --help, --version, or a
// command line that cannot be run.
std::optional<int> ReadCommandLine(int argc, char* argv[], CommandLine& options)
{
    try {
        options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const OptionsError& error) {
        return Refuse(error.Message() + "\nTry '" + ProgramName + " --help'.", ExitStatus::BadCommandLine);
    }
    switch (options.What) {
    case CommandLine::Action::Help: std::cout << Help(); break;
    case CommandLine::Action::CompareHelp: std::cout << CompareHelp(); break;
    case CommandLine::Action::Version:
        std::cout << ProgramName << ' ' << BLOB_INSERT_BENCH_VERSION << '\n';
        break;
    default: return std::nullopt;
    }
    return std::cout.flush() ? ExitStatus::Committed : ExitStatus::Failed;
}

// The runner needs Qt's event loop for the run's message pump and its fonts for the plot, never a
// display: unless the caller chose a platform, it gets the one that draws into memory.
void PrepareHeadlessQt()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ProvideRuntimeFolder();
}

// "compare": saved runs side by side on standard output, and their plot when asked for.
int Compare(const CommandLine& options)
{
    std::vector<SavedRun> runs;
    try {
        for (const std::string& file : options.CompareFiles)
            for (SavedRun& run : ReadSavedRuns(file))
                runs.push_back(std::move(run));
        if (!options.PlotFile.empty())
            OutputFile(options.PlotFile).CheckWritable();
    } catch (...) {
        const ErrorEnding ending = EndingOfCurrentError();
        return Refuse(ending.Message, ending.Status);
    }
    const bool terminal = Terminal::StandardOutputIsTerminal();
    for (const std::string& line : CompareLines(runs, terminal ? "\x1b[1m" : "", terminal ? "\x1b[0m" : ""))
        std::cout << line << '\n';
    if (!options.PlotFile.empty()) {
        try {
            OutputFile(options.PlotFile).Write(PngBytes(DrawComparePlot(runs)));
        } catch (const OutputFileError& error) {
            return Refuse(error.Message(), ExitStatus::Failed);
        }
    }
    return std::cout.flush() ? ExitStatus::Committed : ExitStatus::Failed;
}

// An experiment over --vary's cells. A stop request ends it in order even before its first insert, so
// that the cells' databases are removed.
int Experiment(const CommandLine& options, const Outputs& outputs, RunDescription run)
{
    insertsBegun = true;
    run.Machine = ReadMachineFacts();
    return RunExperimentCommand(options, outputs, interrupted, run);
}

// The run's end when a client did not connect, or broke off: then none inserted, or the run cannot be
// trusted.
std::optional<int> ConnectionFailed(const std::vector<ClientOutcome>& clients, const DatabaseTarget& target)
{
    for (const ClientOutcome& client : clients)
        if (!client.Failure.empty())
            std::cerr << MessagePrefix << client.Failure << '\n';
    for (const ClientOutcome& client : clients) {
        if (client.Connected && client.Failure.empty())
            continue;
        if (client.OpenFailure.empty())
            return Refuse("could not connect to the database; " + ProgramLogFile() + " says why",
                          ExitStatus::Failed);
        return Refuse("could not connect to " + target.Location() + ": " + client.OpenFailure,
                      ExitStatus::Failed);
    }
    return std::nullopt;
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
    for (const std::string& line : StatisticsLines(run, statistics))
        std::cout << line << '\n';
    bool written = outputs.Write(records, run, statistics, std::cerr);
    if (intervals && !intervals->Finish(std::cerr))
        written = false;
    if (!std::cout.flush()) {
        std::cerr << MessagePrefix << "could not write the report to standard output\n";
        written = false;
    }
    if (!written)
        return ExitStatus::Failed;
    if (interrupted)
        return ExitStatus::InterruptedBy(SignalWatch::Received());
    return AllCommitted(records) ? ExitStatus::Committed : ExitStatus::InsertFailed;
}

}  // namespace

int main(int argc, char* argv[])
{
    DisableCoreFiles();
    const SignalWatch signalWatch(TakeSignal);
    CommandLine options;
    if (const std::optional<int> status = ReadCommandLine(argc, argv, options))
        return *status;

    PrepareHeadlessQt();
    // Qt sees no arguments but the program's name: the command line is the runner's own.
    int qtArgc = 1;
    const QGuiApplication application(qtArgc, argv);
    const QString startedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    if (options.What == CommandLine::Action::Compare)
        return Compare(options);

    const std::string program = ProgramFilePath();
    const Outputs outputs(RequestedOutputs(options));
    try {
        std::vector<std::string> kept{program, ExtractFilePath(program) + "DM_BlobBDE.ini", ProgramLogFile()};
        kept.insert(kept.end(), options.BlobFiles.begin(), options.BlobFiles.end());
        outputs.Check(kept);
    } catch (...) {
        const ErrorEnding ending = EndingOfCurrentError();
        return Refuse(ending.Message, ending.Status);
    }

    const bool oneClientLine = options.Load.Clients == 1 && !options.ReportIntervals;
    const bool progress = !options.Quiet && oneClientLine && Terminal::StandardErrorIsTerminal();
    // There is no window to show an insert's message box on; its text goes to standard error.
    SetMessageHandler([progress](const std::string& text) {
        static std::mutex shown;
        const std::lock_guard lock(shown);
        std::cerr << (progress ? "\r\x1b[K" : "") << MessagePrefix << text << std::endl;
    });

    if (!options.Experiment.Cells.empty())
        return Experiment(options, outputs, DescribeProgram(startedAt, {argv + 1, argv + argc}, options));

    PoolOutputs poolOutputs;
    RunParts parts;
    if (const std::optional<int> status = Prepare(options, outputs, poolOutputs.Anchor, parts))
        return *status;
    poolOutputs.Report = &std::cout;
    poolOutputs.Quiet = options.Quiet;
    poolOutputs.Progress = progress ? &std::cerr : nullptr;
    poolOutputs.ReportSharesTerminal = Terminal::StandardOutputIsTerminal();
    poolOutputs.Errors = &std::cerr;
    poolOutputs.InsertsBegun = &insertsBegun;
    poolOutputs.Intervals = parts.intervals.get();
    poolOutputs.EngineSampleEvery = options.EngineSampleEvery;
    poolOutputs.MaxRecordsPerClient = parts.MaxRecordsPerClient;

    RunDescription run = DescribeProgram(startedAt, {argv + 1, argv + argc}, options);
    LookAround(options, parts.target, run);
    const std::vector<ClientOutcome> clients =
        RunClients(parts.target.Connection, *parts.payload, options.Load, interrupted, poolOutputs);
    if (const std::optional<int> status = ConnectionFailed(clients, parts.target))
        return *status;

    const std::vector<InsertRecord> records = AllRecords(clients);
    const LoadStatistics statistics = ComputeLoadStatistics(records, parts.payload->BytesPerRow(),
                                                            options.Load.Clients, EngineOverTheRun(clients));
    LookBack(options, parts.target, run);
    Describe(parts.target, *parts.payload, clients, options, run);
    return Finish(run, records, statistics, outputs, parts.intervals.get());
}
