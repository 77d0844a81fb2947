#pragma once

#include "run/InsertRecord.h"
#include "runner/report/RunDescription.h"
#include "runner/stats/RunStatistics.h"

#include <string>
#include <vector>

// The summary, the statistics, the database's facts, the settings used and every committed insert's
// time in microseconds (warm-up left out), as a JSON document.
std::string JsonReport(const RunDescription& run, const LoadStatistics& statistics,
                       const std::vector<InsertRecord>& records);
