#include "datamodules/DModule_BlobBDE.h"
#include "platform/CoreFiles.h"
#include "platform/Exception.h"
#include "platform/MessageBox.h"
#include "platform/Picture.h"
#include "platform/ProgramPath.h"
#include "platform/RuntimeFolder.h"
#include "platform/SignalWatch.h"
#include "platform/Terminal.h"
#include "run/BuiltInPictures.h"
#include "run/InsertRun.h"
#include "runner/ExitStatus.h"
#include "runner/RunStatistics.h"
#include "runner/RunnerFront.h"
#include "runner/RunnerOptions.h"
#include "runner/RunnerOutputs.h"
#include "runner/RunnerPayload.h"
#include "runner/RunnerReport.h"
#include "runner/RunnerTarget.h"
#include "runner/TargetCreation.h"

#include <QDateTime>
#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>
#include <optional>

namespace {

const std::string ProgramName = "blob-insert-bench";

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
    std::cerr << ProgramName << ": " << message << '\n';
    return status;
}

// What a run is made of, in the order it is made.
struct RunParts {
    TPicture bitmap;
    TPicture jpeg;
    std::unique_ptr<InsertPayload> payload;
    RunnerTarget target;
    std::unique_ptr<TDM_BlobBDE> module;
};

// The payload, the settings, the database made when asked for, and the module that connects to it; an
// exit status, after saying why, when the run cannot go on.
std::optional<int> Prepare(const RunnerOptions& options, const RunnerOutputs& outputs, RunParts& parts)
{
    try {
        LoadBuiltInPictures(parts.bitmap, parts.jpeg);
        parts.payload = MakeRunnerPayload(options, parts.bitmap, parts.jpeg);
        parts.target = ResolveRunnerTarget(options);
        outputs.Check({parts.target.Connection.DBFile, parts.target.SettingsFile});
        if (options.Create)
            CreateTargetDatabase(parts.target, options);
        parts.module = std::make_unique<TDM_BlobBDE>(nullptr, parts.target.Connection);
        return std::nullopt;
    } catch (const RunnerOptionsError& error) {
        return Refuse(error.Message(), ExitStatus::BadCommandLine);
    } catch (const TargetCreationError& error) {
        return Refuse(error.Message(), error.Status());
    } catch (const Exception& error) {
        // A log that cannot be written, or a picture that cannot be read.
        return Refuse(error.Message(), ExitStatus::Failed);
    }
}

RunDescription Describe(const TDM_BlobBDE& module, const RunnerTarget& target, const InsertPayload& payload,
                        const RunnerFront& front, const RunnerOptions& options, const QString& startedAt)
{
    RunDescription run;
    run.Version = BLOB_INSERT_BENCH_VERSION;
    run.StartedAt = startedAt.toStdString();
    run.Count = options.Count;
    run.Server = module.Server();
    run.DBFile = module.DBFile();
    run.UserID = module.UserID();
    run.SettingsFile = target.SettingsFile;
    if (options.Create)
        run.Created = RunDescription::Creation{options.PageSize, options.ForcedWrites, options.PageBuffers};
    run.Payload.Files = options.BlobFiles;
    if (!options.BlobSizes.empty())
        run.Payload.Seed = options.Seed;
    if (const auto* data = dynamic_cast<const DataPayload*>(&payload))
        for (const auto& blob : data->Blobs())
            run.Payload.Sizes.push_back(blob.size());
    run.Payload.Kind = !options.BlobFiles.empty() ? "files"
        : !options.BlobSizes.empty()              ? "generated"
                                                  : "pictures";
    run.LogFile = ChangeFileExt(ProgramFilePath(), ".log");
    run.Facts = front.Facts();
    run.FactsError = front.FactsError();
    run.SummaryLines = front.SummaryLines();
    run.Interrupted = interrupted.load();
    return run;
}

bool AllCommitted(const std::vector<InsertRecord>& records)
{
    return std::all_of(records.begin(), records.end(),
                       [](const InsertRecord& record) { return record.Result == InsertResult::Inserted; });
}

// Reads the command line; an exit status when there is nothing to run: --help, --version, or a
// command line that cannot be run.
std::optional<int> ReadCommandLine(int argc, char* argv[], RunnerOptions& options)
{
    try {
        options = ParseRunnerOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const RunnerOptionsError& error) {
        return Refuse(error.Message() + "\nTry '" + ProgramName + " --help'.", ExitStatus::BadCommandLine);
    }
    if (options.What == RunnerOptions::Action::Help)
        std::cout << RunnerUsage(ProgramName);
    if (options.What == RunnerOptions::Action::Version)
        std::cout << ProgramName << ' ' << BLOB_INSERT_BENCH_VERSION << '\n';
    if (options.What != RunnerOptions::Action::Run)
        return ExitStatus::Committed;
    return std::nullopt;
}

// The runner needs Qt's event loop for the run's message pump and its fonts for the plot, never a
// display: unless the caller chose a platform, it gets the one that draws into memory.
void PrepareHeadlessQt()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ProvideRuntimeFolder();
}

int ConnectionFailed(const TDM_BlobBDE& module, const RunnerTarget& target)
{
    if (module.OpenFailure().empty())
        return Refuse("could not connect to the database; " + ChangeFileExt(ProgramFilePath(), ".log") +
                          " says why",
                      ExitStatus::Failed);
    return Refuse("could not connect to " + target.Location() + ": " + module.OpenFailure(),
                  ExitStatus::Failed);
}

// Writes the statistics and the files; the run's exit status.
int Finish(const RunDescription& run, const std::vector<InsertRecord>& records,
           const RunStatistics& statistics, const RunnerOutputs& outputs)
{
    for (const std::string& line : StatisticsLines(run, statistics))
        std::cout << line << '\n';
    bool written = outputs.Write(records, run, statistics, std::cerr);
    if (!std::cout.flush()) {
        std::cerr << ProgramName << ": could not write the report to standard output\n";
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
    RunnerOptions options;
    if (const std::optional<int> status = ReadCommandLine(argc, argv, options))
        return *status;

    PrepareHeadlessQt();
    // Qt sees no arguments but the program's name: the command line is the runner's own.
    int qtArgc = 1;
    const QGuiApplication application(qtArgc, argv);
    const QString startedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);

    const std::string program = ProgramFilePath();
    const RunnerOutputs outputs(options);
    try {
        std::vector<std::string> kept{program, ExtractFilePath(program) + "DM_BlobBDE.ini",
                                      ChangeFileExt(program, ".log")};
        kept.insert(kept.end(), options.BlobFiles.begin(), options.BlobFiles.end());
        outputs.Check(kept);
    } catch (const RunnerOptionsError& error) {
        return Refuse(error.Message(), ExitStatus::BadCommandLine);
    }

    const bool progress = !options.Quiet && Terminal::StandardErrorIsTerminal();
    // There is no window to show an insert's message box on; its text goes to standard error.
    SetMessageHandler([progress](const std::string& text) {
        std::cerr << (progress ? "\r\x1b[K" : "") << ProgramName << ": " << text << std::endl;
    });

    RunParts parts;
    if (const std::optional<int> status = Prepare(options, outputs, parts))
        return *status;
    TDM_BlobBDE& module = *parts.module;

    RunnerFront front(module, std::cout, interrupted,
                      {options.Count, options.Quiet, progress ? &std::cerr : nullptr,
                       Terminal::StandardOutputIsTerminal(), &std::cerr, &insertsBegun});
    bool connected = false;
    try {
        connected = RunInserts(module, front, *parts.payload);
    } catch (const Exception& error) {
        // Only a log that cannot be written gets here.
        std::cerr << ProgramName << ": " << error.Message() << '\n';
    }
    if (!connected)
        return ConnectionFailed(module, parts.target);

    const RunStatistics statistics = ComputeRunStatistics(front.Records(), parts.payload->BytesPerRow());
    return Finish(Describe(module, parts.target, *parts.payload, front, options, startedAt), front.Records(),
                  statistics, outputs);
}
