#pragma once

#include "platform/Exception.h"
#include "runner/RunnerOptions.h"
#include "runner/RunnerTarget.h"

// A database that --create could not make; the message says why, the status is the runner's exit
// status for it.
class TargetCreationError : public Exception {
public:
    TargetCreationError(const std::string& message, int status) : Exception(message), status_(status) { }
    int Status() const { return status_; }

private:
    int status_;
};

// Makes a fresh database with T_BLOB at target's location, with the page size, forced writes and page
// buffers of options. Refused before Firebird is called (ExitStatus::BadCommandLine): an embedded
// path that leads to anything but a regular file or nothing, a file already there without
// --recreate, one there that does not open as a Firebird database, a page size that the engine is
// known not to make. ExitStatus::Failed when Firebird could not drop or create the database, or
// made it with another page size than asked for; what the run made is then removed again.
void CreateTargetDatabase(const RunnerTarget& target, const RunnerOptions& options);
