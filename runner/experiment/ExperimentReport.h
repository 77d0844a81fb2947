#pragma once

#include "runner/compare/SavedRun.h"
#include "runner/experiment/ExperimentResults.h"
#include "runner/report/RunDescription.h"
#include "runner/report/SavedRunFormat.h"

#include <string>
#include <vector>

// The table of cells (inserts, median, p99, page writes, the ratio to the baseline with its 95%
// interval, the blocks it rests on and the quartiles of their ratios), a note for each cell whose pooled
// median leans the other way, and a verdict in words for each cell.
std::vector<std::string> ExperimentLines(const ExperimentPlan& plan, const ExperimentResult& result,
                                         bool interrupted);

// The whole experiment as the document that compare reads, a cell being one of its runs.
SavedExperiment SavedExperimentOf(const ExperimentPlan& plan, const ExperimentResult& result,
                                  const RunDescription& run);

// That document as JSON text.
std::string ExperimentJson(const ExperimentPlan& plan, const ExperimentResult& result,
                           const RunDescription& run);

// The cells as compare takes them from that document, for the plot that compare draws.
std::vector<SavedRun> CellsAsRuns(const ExperimentResult& result);
