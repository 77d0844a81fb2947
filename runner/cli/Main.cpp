#include "platform/CoreFiles.h"
#include "platform/MachineFacts.h"
#include "platform/MessageBox.h"
#include "platform/ParentChannel.h"
#include "platform/ProgramPath.h"
#include "platform/RuntimeFolder.h"
#include "platform/SignalWatch.h"
#include "platform/Terminal.h"
#include "platform/db/ClientLibrary.h"
#include "runner/cli/CommandLine.h"
#include "runner/cli/CompareCommand.h"
#include "runner/cli/ErrorEnding.h"
#include "runner/cli/ExitStatus.h"
#include "runner/cli/ExperimentCommand.h"
#include "runner/cli/RunCommand.h"
#include "runner/cli/SourceRevision.h"
#include "runner/cli/WorkerCommand.h"
#include "runner/engine/EngineInUse.h"
#include "runner/experiment/WorkerMessages.h"
#include "runner/identity/ProgramName.h"
#include "runner/report/Outputs.h"

#include <QDateTime>
#include <QGuiApplication>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>

namespace {

std::atomic<bool> insertsBegun{false};
std::atomic<bool> interrupted{false};

// A signal stops the run after its current insert, as the window's Stop does; before the first
// insert there is none to finish, so the program ends at once. (An experiment's worker ends by it
// once its clients are off the engine: see WorkerCommand.)
void TakeSignal(int signal)
{
    if (!insertsBegun.load())
        SignalWatch::EndProcessBy(signal);
    interrupted = true;
}

// The program itself and how it was started, for a run's or an experiment's JSON.
RunDescription DescribeProgram(const QString& startedAt, std::vector<std::string> arguments,
                               const CommandLine& options, EngineInUse engine)
{
    RunDescription run;
    run.Engine = std::move(engine);
    if (!options.ConfigFile.empty())
        run.Config = RunDescription::ConfigFile{options.ConfigFile, options.ConfigContent};
    run.Version = BLOB_INSERT_BENCH_VERSION;
    run.Revision = SourceRevision();
    run.ClientLibrary = ClientLibraryVersion();
    run.StartedAt = startedAt.toStdString();
    run.Arguments = std::move(arguments);
    return run;
}

// Reads the command line; an exit status when there is nothing to run: --help, --version, or a
// command line that cannot be run.
std::optional<int> ReadCommandLine(int argc, char* argv[], CommandLine& options)
{
    try {
        options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const OptionsError& error) {
        const bool compare = dynamic_cast<const CompareOptionsError*>(&error) != nullptr;
        std::cerr << MessagePrefix << error.Message() << "\nTry '" << ProgramName
                  << (compare ? " compare" : "") << " --help'.\n";
        return ExitStatus::BadCommandLine;
    }
    switch (options.What) {
    case CommandLine::Action::Help: std::cout << Help(); break;
    case CommandLine::Action::CompareHelp: std::cout << CompareHelp(); break;
    case CommandLine::Action::Version:
        std::cout << ProgramName << ' ' << BLOB_INSERT_BENCH_VERSION << " (revision " << SourceRevision()
                  << ")\n";
        break;
    default: return std::nullopt;
    }
    return std::cout.flush() ? ExitStatus::Committed : ExitStatus::Failed;
}

// Puts the process on the engine of --engine (TakeEngine), whose name an engine's refusal is given by.
EngineInUse TakeOptionsEngine(const EngineChoice& choice, char* argv[])
{
    try {
        return TakeEngine(choice, argv);
    } catch (const EngineError& error) {
        throw OptionsError("--engine " + error.Of().Text() + ": " + error.Message());
    }
}

// A worker is what an experiment started over a socket of its own; in anyone else's environment the
// variable means nothing, and goes.
bool IsExperimentsWorker()
{
    if (!std::getenv(WorkerVariable))
        return false;
    if (StandardStreamsAreParentsChannel())
        return true;
    ::unsetenv(WorkerVariable);
    return false;
}

// The runner needs Qt's event loop for the run's message pump and its fonts for the plot, never a
// display: unless the caller chose a platform, it gets the one that draws into memory.
void PrepareHeadlessQt()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ProvideRuntimeFolder();
}

// An experiment over --vary's cells. A stop request ends it in order even before its first insert, so
// that the cells' databases are removed.
int Experiment(const CommandLine& options, const Outputs& outputs, bool progress, RunDescription run)
{
    insertsBegun = true;
    run.Machine = ReadMachineFacts();
    return RunExperimentCommand(options, outputs, progress, interrupted, run);
}

// There is no window to show an insert's message box on; its text goes to standard error, wiping the
// progress line first when there is one.
void SayMessagesOnStandardError(bool progress)
{
    SetMessageHandler([progress](const std::string& text) {
        static std::mutex shown;
        const std::lock_guard lock(shown);
        std::cerr << (progress ? "\r\x1b[K" : "") << MessagePrefix << text << std::endl;
    });
}

// After everything is written, an interrupted run ends by the signal that stopped it, as a program
// that has no handler for it would.
void EndBySignalIfInterrupted(int status)
{
    const int signal = SignalWatch::Received();
    if (signal == 0 || status != ExitStatus::InterruptedBy(signal))
        return;
    std::cout.flush();
    std::cerr.flush();
    SignalWatch::EndProcessBy(signal);
}

}  // namespace

int main(int argc, char* argv[])
{
    DisableCoreFiles();
    const SignalWatch signalWatch(TakeSignal);
    // An experiment's worker takes its plan, and the engine it was started on, from the experiment.
    const bool worker = IsExperimentsWorker();
    CommandLine options;
    if (!worker)
        if (const std::optional<int> status = ReadCommandLine(argc, argv, options))
            return *status;
    EngineInUse engine;
    if (!worker && options.What != CommandLine::Action::Compare) {
        try {
            engine = TakeOptionsEngine(options.Engine, argv);
        } catch (...) {
            return EndWithCurrentError();
        }
    }

    PrepareHeadlessQt();
    // Qt sees no arguments but the program's name: the command line is the runner's own.
    int qtArgc = 1;
    const QGuiApplication application(qtArgc, argv);
    if (worker) {
        insertsBegun = true;
        SayMessagesOnStandardError(false);
        return WorkerCommand(interrupted);
    }
    const QString startedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    if (options.What == CommandLine::Action::Compare)
        return CompareCommand(options);

    const std::string program = ProgramFilePath();
    const Outputs outputs(RequestedOutputs(options));
    try {
        std::vector<std::string> kept{program, ExtractFilePath(program) + "DM_BlobBDE.ini", ProgramLogFile()};
        kept.insert(kept.end(), options.BlobFiles.begin(), options.BlobFiles.end());
        outputs.Check(kept);
    } catch (...) {
        return EndWithCurrentError();
    }

    // The interval report's lines stand where a progress line would, and so do an interval log's rows.
    const bool progress = !options.Quiet && !options.ReportIntervals &&
        !outputs.LogsWhereStandardErrorGoes() && Terminal::StandardErrorIsTerminal() &&
        Terminal::TakesEscapes();
    SayMessagesOnStandardError(progress);

    const int status = !options.Experiment.Cells.empty()
        ? Experiment(options, outputs, progress,
                     DescribeProgram(startedAt, {argv + 1, argv + argc}, options, engine))
        : RunCommand(options, outputs, progress, insertsBegun, interrupted,
                     DescribeProgram(startedAt, {argv + 1, argv + argc}, options, engine));
    EndBySignalIfInterrupted(status);
    return status;
}
