#pragma once

#include "runner/compare/SavedRun.h"
#include "runner/experiment/Experiment.h"
#include "runner/report/RunDescription.h"
#include "runner/stats/Inference.h"
#include "runner/stats/RunStatistics.h"

#include <optional>
#include <string>
#include <vector>

// A cell's figures over its committed inserts, and the inference against the baseline cell made block
// by block: each block's median over the baseline's in the same block, bootstrapped over the blocks.
struct CellResult {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Values;
    std::vector<std::int64_t> TimesUs;
    std::vector<double> BlockMediansUs;
    LoadStatistics Statistics;
    // None for the baseline, and for a cell without a committed insert in some block.
    std::optional<RatioInterval> Ratio;
};

std::vector<CellResult> ExperimentResults(const ExperimentPlan& plan, const std::vector<PreparedCell>& cells,
                                          const std::vector<CellOutcome>& outcomes);

// The table of cells: inserts, median, p99, the ratio to the baseline with its 95% interval, page writes.
std::vector<std::string> ExperimentLines(const ExperimentPlan& plan, const std::vector<CellResult>& results,
                                         bool interrupted);

// The whole experiment as a JSON document that compare reads, a cell being one of its runs.
std::string ExperimentJson(const ExperimentPlan& plan, const std::vector<CellResult>& results,
                           const RunDescription& run);

// The cells as saved runs, for the plot that compare draws.
std::vector<SavedRun> CellsAsRuns(const std::vector<CellResult>& results);
