#pragma once

#include "runner/compare/SavedRun.h"

#include <QImage>

#include <vector>

// Saved runs' insert times drawn together as empirical distribution functions on a logarithmic time
// axis: the share of inserts at or below each time, one line a run, so that a shift, a longer tail
// or a second mode is seen at a glance.
QImage DrawComparePlot(const std::vector<SavedRun>& runs);
