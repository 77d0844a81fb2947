#pragma once

#include <QProcess>

#include <chrono>
#include <string>

// A program that a test started, run to its end or killed when it has not ended within its limit, so
// that a hang fails the test instead of holding the suite.
struct ChildRun {
    // It ended within the limit.
    bool Finished = false;
    // -1 when it was killed or did not end on its own.
    int ExitCode = -1;
    // The signal that ended it, when one did; 0 otherwise.
    int Signal = 0;
    std::string Out;
    std::string Errors;
    // From the call to its end.
    std::chrono::steady_clock::duration Took{};
};

// Waits for process, started already, for at most limit.
ChildRun AwaitChild(QProcess& process, std::chrono::milliseconds limit);
