#include "tests/support/ChildRun.h"

ChildRun AwaitChild(QProcess& process, std::chrono::milliseconds limit)
{
    const auto started = std::chrono::steady_clock::now();
    ChildRun run;
    run.Finished = process.waitForFinished(static_cast<int>(limit.count()));
    run.Took = std::chrono::steady_clock::now() - started;
    if (!run.Finished) {
        process.kill();
        process.waitForFinished();
    }
    run.ExitCode = run.Finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // For a process that a signal ended, Qt gives the signal's number as its exit code.
    run.Signal = run.Finished && process.exitStatus() == QProcess::CrashExit ? process.exitCode() : 0;
    run.Out = process.readAllStandardOutput().toStdString();
    run.Errors = process.readAllStandardError().toStdString();
    return run;
}
