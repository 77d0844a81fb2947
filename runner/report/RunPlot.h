#pragma once

#include "run/InsertRecord.h"
#include "runner/stats/RunStatistics.h"

#include <QImage>

#include <string>
#include <vector>

// A picture of a run: each insert's time against its index, with the p50 and p99 lines, and beside it
// a histogram of the committed inserts' times on the same logarithmic time axis, so that the bulk and
// the slow few both stay readable; below them, the mean insert split into its three steps. title goes
// above all, engine (what the engine did per insert, or empty) into the line below it.
QImage DrawRunPlot(const std::vector<InsertRecord>& records, const RunStatistics& statistics,
                   const std::string& title, const std::string& engine = {});
