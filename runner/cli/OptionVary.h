#pragma once

#include "runner/experiment/ExperimentPlan.h"

#include <set>
#include <string>
#include <vector>

// The cells of --vary's dimensions, each "NAME=V1,V2,..." with NAME one of the options' records'
// dimensions (OptionRecord.h), every value checked as its own option checks it: every combination in
// the order given, the first dimension's values changing slowest, each cell starting from baseline.
// given holds the options on the command line, none of which may set a varied dimension too. No more
// than Limits::Cells cells are made, nor any before their number is known to be within it. Raises
// OptionsError.
std::vector<ExperimentCell> ParseVary(const std::vector<std::string>& dimensions,
                                      const ExperimentCell& baseline, const std::set<std::string>& given);
