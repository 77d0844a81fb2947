#include "runner/cli/RunCommand.h"

#include "platform/SignalWatch.h"
#include "runner/cli/ConnectionFailure.h"
#include "runner/cli/ErrorEnding.h"
#include "runner/cli/ExitStatus.h"
#include "runner/cli/OptionsError.h"
#include "runner/engine/FirebirdRuntime.h"
#include "runner/identity/ProgramName.h"
#include "runner/single/SingleRun.h"

#include <iostream>
#include <string>
#include <utility>

namespace {

int Refuse(const std::string& message, int status)
{
    std::cerr << MessagePrefix << message << '\n';
    return status;
}

// The parts of the command line that a single run takes, each in the request of its room.
SingleRunRequest RequestedRun(const CommandLine& options)
{
    SingleRunRequest request;
    request.Target = RequestedTarget(options);
    if (options.Create)
        request.Creation = RequestedCreation(options);
    request.Payload = RequestedPayload(options);
    request.Load = options.Load;
    request.Writing = options.Writing;
    request.Interval = options.Interval;
    request.ReportIntervals = options.ReportIntervals;
    request.EngineSampleEvery = options.EngineSampleEvery;
    request.Quiet = options.Quiet;
    request.WindowLines = options.WindowLines;
    request.WritesJson = !options.JsonFile.empty();
    request.DiskProbe = options.DiskProbe;
    request.Label = options.Label;
    return request;
}

// The run conducted; an engine's refusal is given by the option that named the engine.
SingleRun::Ending Conducted(SingleRun& single, const Outputs& outputs, bool progress,
                            const std::atomic<bool>& stop, RunDescription run)
{
    try {
        return single.Conduct(outputs, progress, stop, std::move(run));
    } catch (const EngineError& error) {
        throw OptionsError("--engine " + error.Of().Text() + ": " + error.Message());
    }
}

// The exit status of how run ended, after saying why it was refused or a client did not connect.
int StatusOf(const SingleRun::Ending& ending, const SingleRun& run)
{
    using Kind = SingleRun::Ending::Kind;
    switch (ending.How) {
    case Kind::Committed: return ExitStatus::Committed;
    case Kind::InsertFailed: return ExitStatus::InsertFailed;
    case Kind::Interrupted: return ExitStatus::InterruptedBy(SignalWatch::Received());
    case Kind::NotWritten: return ExitStatus::Failed;
    case Kind::Refused: return Refuse(ending.Refusal, ExitStatus::BadCommandLine);
    case Kind::NotConnected:
        return Refuse(ConnectionFailure(run.Target(), *ending.Unconnected), ExitStatus::Failed);
    }
    return ExitStatus::Failed;
}

}  // namespace

int RunCommand(const CommandLine& options, const Outputs& outputs, bool progress,
               std::atomic<bool>& insertsBegun, const std::atomic<bool>& stop, RunDescription run)
{
    // What the run made goes with it once its ending is said, kept when its inserts had begun.
    SingleRun single(RequestedRun(options), insertsBegun);
    try {
        return StatusOf(Conducted(single, outputs, progress, stop, std::move(run)), single);
    } catch (...) {
        return EndWithCurrentError();
    }
}
