#pragma once

#include "runner/stats/Inference.h"

#include <cstdint>
#include <string>
#include <vector>

// An experiment's verdict takes the median of the blocks' ratios, each of two medians within one
// block; the table's median_us pools every block's inserts. Where the blocks differ (a drift, a burst,
// a cell that gains from its turn), the two can point opposite ways, and the table must say which
// one the verdict is made of.

// The note for a cell whose pooled median over the baseline's is above 1 and whose blocks' ratio is
// below, or the other way round: its two figures, which one the verdict rests on and why they can
// differ, within 100 columns. None where they agree, or where either cell committed nothing.
std::vector<std::string> PooledAgainstBlocksNote(const std::string& name,
                                                 const std::vector<std::int64_t>& cellUs,
                                                 const std::vector<std::int64_t>& baselineUs,
                                                 const BlockRatio& blocks);
