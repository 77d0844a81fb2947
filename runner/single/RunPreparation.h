#pragma once

#include "platform/Picture.h"
#include "runner/engine/EngineInUse.h"
#include "runner/load/ClockAnchor.h"
#include "runner/load/IntervalReport.h"
#include "runner/load/Payload.h"
#include "runner/report/Outputs.h"
#include "runner/single/SingleRunRequest.h"
#include "runner/target/DatabaseTarget.h"
#include "runner/target/MadeDatabase.h"

#include <cstdint>
#include <memory>

// What a single run is made of, in the order it is made.
struct RunParts {
    TPicture bitmap;
    TPicture jpeg;
    Payload payload;
    DatabaseTarget target;
    MadeDatabase made;
    std::unique_ptr<IntervalReport> intervals;
    std::uint64_t MaxRecordsPerClient = UINT64_MAX;
};

// Makes request's payload within the memory there is, its target with the database made when asked
// for, and the interval report, into parts, which keep what was made when a later step fails.
// Raises the rooms' errors: a load too large for the memory left or a payload that cannot be made
// (LoadError), a target that cannot be used (TargetError) or reached by engine (EngineError), an
// output that would replace the database or its settings (OutputsError), a database that cannot be
// made (TargetCreationError).
void PrepareRun(const SingleRunRequest& request, const EngineInUse& engine, const Outputs& outputs,
                const ClockAnchor& anchor, RunParts& parts);
