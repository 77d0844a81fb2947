#pragma once

#include <string>

// How a command ends on the error that stopped it: its exit status (ExitStatus.h) and the message for
// standard error. Every room raises errors of its own; this is the one place that knows what each
// means for the process.
struct ErrorEnding {
    int Status = 0;
    std::string Message;
};

// The ending for the exception being handled: call it inside a catch block.
ErrorEnding EndingOfCurrentError();

// The same, said on standard error with the program's name before it; the exit status.
int EndWithCurrentError();
