#pragma once

#include "runner/compare/SavedRun.h"

#include <string>
#include <vector>

// Saved runs side by side, the first being the baseline: their figures, each median's ratio to the
// baseline's with a 95% bootstrap interval and the Mann-Whitney test's p-value, then every set-up
// fact that differs between them (marked by highlight, when not empty, on either side of the name),
// and what two separate runs cannot tell.
std::vector<std::string> CompareLines(const std::vector<SavedRun>& runs, const std::string& highlightOn = {},
                                      const std::string& highlightOff = {});
