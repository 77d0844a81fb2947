#pragma once

#include <functional>
#include <string>
#include <vector>

// The runner's own experiment (blob-insert-bench --vary ... on fresh embedded databases), made again and
// again: how often the second cell's 95% interval for its ratio to the first holds 1.0.
struct RepeatsResult {
    int Repeats = 0;
    int HoldingOne = 0;
};

// vary holds the --vary arguments; progress hears of each repeat as it ends.
RepeatsResult RepeatExperiment(const std::vector<std::string>& vary, int repeats, int blocks, int blockRows,
                               const std::function<void(int repeat, double low, double high)>& progress);
