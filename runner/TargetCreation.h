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
// buffers of options. Without --recreate anything already there is refused; with it, what opens as a
// Firebird database is dropped first, and anything else is left as it is and refused.
void CreateTargetDatabase(const RunnerTarget& target, const RunnerOptions& options);
