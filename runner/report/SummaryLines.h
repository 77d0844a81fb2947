#pragma once

#include "runner/report/RunDescription.h"
#include "runner/stats/RunStatistics.h"

#include <string>
#include <vector>

// The plot's second title line: what the engine did per insert, when it said.
std::string EngineSummary(const LoadStatistics& statistics);

// The lines that follow the report's summary on standard output.
std::vector<std::string> StatisticsLines(const RunDescription& run, const LoadStatistics& statistics);
