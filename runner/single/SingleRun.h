#pragma once

#include "runner/load/ClientPool.h"
#include "runner/report/Outputs.h"
#include "runner/report/RunDescription.h"
#include "runner/single/RunPreparation.h"
#include "runner/single/SingleRunRequest.h"
#include "runner/target/DatabaseTarget.h"

#include <atomic>
#include <optional>
#include <string>

// A run of a single load from start to end: the payload, the database made when asked for, the
// clients' inserts (with the window's report lines when asked for), the statistics and the files.
// What the run made lives as long as it does: the database made stays once the first insert has
// begun, and is dropped again when the run ends before that.
class SingleRun {
public:
    // How the run ended, for its command to say and to turn into an exit status.
    struct Ending {
        enum class Kind {
            // Every insert made was committed; a run of no inserts too.
            Committed,
            // An insert was rolled back or raised.
            InsertFailed,
            // The stop request ended it, after everything was written.
            Interrupted,
            // The report or a file could not be written, as said on standard error.
            NotWritten,
            // Refused before the first client connected: Refusal says why.
            Refused,
            // Unconnected, the first client that did not connect or broke off: then none inserted, or
            // the run cannot be trusted. What broke each client off is said on standard error.
            NotConnected,
        };
        Kind How = Kind::Committed;
        std::string Refusal;
        std::optional<ClientOutcome> Unconnected;
    };

    // insertsBegun is set before the first insert.
    SingleRun(SingleRunRequest request, std::atomic<bool>& insertsBegun);
    ~SingleRun();
    SingleRun(const SingleRun&) = delete;
    SingleRun& operator=(const SingleRun&) = delete;

    // progress asks for the progress line on standard error; stop, once set, ends every client after
    // its current insert; run holds the facts gathered before. Raises what PrepareRun raises when
    // the run cannot be made.
    Ending Conduct(const Outputs& outputs, bool progress, const std::atomic<bool>& stop, RunDescription run);

    // The database that the run reaches, once prepared.
    const DatabaseTarget& Target() const { return parts_.target; }

private:
    const SingleRunRequest request_;
    std::atomic<bool>& insertsBegun_;
    RunParts parts_;
};
