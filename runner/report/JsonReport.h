#pragma once

#include "run/InsertRecord.h"
#include "runner/report/RunDescription.h"
#include "runner/report/SavedRunFormat.h"
#include "runner/stats/RunStatistics.h"

#include <string>
#include <vector>

// What a run's JSON document keeps: the summary, the statistics, the database's facts, the settings
// used and every committed unit's time in microseconds (warm-up left out).
SavedSingleRun SavedRunOf(const RunDescription& run, const LoadStatistics& statistics,
                          const std::vector<InsertRecord>& records);

// That document as JSON text.
std::string JsonReport(const RunDescription& run, const LoadStatistics& statistics,
                       const std::vector<InsertRecord>& records);
