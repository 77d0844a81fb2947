#include "runner/cli/ErrorEnding.h"

#include "platform/OutputFile.h"
#include "runner/cli/CommandLine.h"
#include "runner/cli/ExitStatus.h"
#include "runner/compare/SavedRun.h"
#include "runner/engine/FirebirdRuntime.h"
#include "runner/experiment/EngineWorkers.h"
#include "runner/identity/ProgramName.h"
#include "runner/load/PayloadRequest.h"
#include "runner/report/OutputFiles.h"
#include "runner/target/DatabaseTarget.h"
#include "runner/target/TargetCreation.h"

#include <exception>
#include <iostream>

ErrorEnding EndingOfCurrentError()
{
    try {
        throw;
    } catch (const TargetCreationError& error) {
        return {error.By() == TargetCreationError::RefusedBy::Creation ? ExitStatus::BadCommandLine
                                                                       : ExitStatus::Failed,
                error.Message()};
    } catch (const WorkerError& error) {
        return {error.Status(), error.Message()};
    } catch (const EngineError& error) {
        return {ExitStatus::BadCommandLine, error.Message()};
    } catch (const OptionsError& error) {
        return {ExitStatus::BadCommandLine, error.Message()};
    } catch (const TargetError& error) {
        return {ExitStatus::BadCommandLine, error.Message()};
    } catch (const LoadError& error) {
        return {ExitStatus::BadCommandLine, error.Message()};
    } catch (const OutputsError& error) {
        return {ExitStatus::BadCommandLine, error.Message()};
    } catch (const SavedRunError& error) {
        return {ExitStatus::BadCommandLine, error.Message()};
    } catch (const OutputFileError& error) {
        // Raised before a run, where an output is checked or the interval log opened: a FIFO that no
        // process reads, or a file that cannot be made.
        return {ExitStatus::BadCommandLine, error.Message()};
    } catch (const Exception& error) {
        // A log that cannot be written, a picture that cannot be read.
        return {ExitStatus::Failed, error.Message()};
    } catch (const std::exception& error) {
        // Memory that ran out, most likely.
        return {ExitStatus::Failed, error.what()};
    }
}

int EndWithCurrentError()
{
    const ErrorEnding ending = EndingOfCurrentError();
    std::cerr << MessagePrefix << ending.Message << '\n';
    return ending.Status;
}
