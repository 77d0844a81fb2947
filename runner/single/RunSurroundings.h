#pragma once

#include "runner/report/RunDescription.h"
#include "runner/single/SingleRunRequest.h"
#include "runner/target/DatabaseTarget.h"

// The machine, the database and its disk just before the run, outside every timed span, into run:
// the database surveyed and the disk probed only as far as request asks.
void LookAround(const SingleRunRequest& request, const DatabaseTarget& target, RunDescription& run);

// The database and the machine once the run is over.
void LookBack(const SingleRunRequest& request, const DatabaseTarget& target, RunDescription& run);
