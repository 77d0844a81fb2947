#pragma once

#include "runner/experiment/Experiment.h"
#include "runner/report/SavedRunFormat.h"
#include "runner/stats/Inference.h"
#include "runner/stats/RunStatistics.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What all of an experiment's intervals hold together with.
constexpr double ExperimentConfidence = 0.95;

// A cell's figures over the blocks that every cell finished (a block cut short by a stop, or by a
// client whose series ended, counts for none; the cells of a worker that failed have none and are
// left out), and the ratio to the baseline cell made block by
// block: each block's median over the baseline's in the same block.
struct CellResult {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Values;
    WritingMode Writing;
    // The committed units of the finished blocks, and a row's time by each of them.
    std::vector<UnitTime> Units;
    std::vector<std::int64_t> TimesUs;
    // A finished block's median; none for one without a committed insert of the cell's.
    std::vector<std::optional<double>> BlockMediansUs;
    LoadStatistics Statistics;
    // None for the baseline, and for a cell without a finished block that both committed inserts in.
    std::optional<BlockRatio> Ratio;
    // Every insert that the cell's clients made, in a finished block or not, was committed.
    bool AllCommitted = true;
    // What the cell's database said of itself once its first client connected.
    std::optional<ServerFacts> Facts;
    // Why the cell has no figures: its worker failed. Empty when it has.
    std::string Failure;
};

struct ExperimentResult {
    std::vector<CellResult> Cells;
    // The blocks that every client of every cell finished.
    int BlocksRun = 0;
    // Why the experiment ended before its last block, other than at a stop request; empty when not.
    std::string Failure;
};

// The figures of the cells' outcomes, whose records it takes.
ExperimentResult ExperimentResults(const ExperimentPlan& plan, const std::vector<PreparedCell>& cells,
                                   std::vector<CellOutcome> outcomes);
