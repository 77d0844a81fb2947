#pragma once

#include "runner/stats/Percentiles.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// What comparing the runs of two set-ups needs: how much slower or faster one is, with an interval,
// and whether the two could be the same at all.

struct RatioInterval {
    double Ratio = 0;  // on the data
    double Low = 0;
    double High = 0;
};

// A percentile bootstrap interval for median(other) / median(baseline) of two independent samples,
// neither empty: each of the resamples, at least one, draws both samples anew with replacement. Low
// and High are the nearest-rank percentiles (as in RunStatistics) of the resampled ratios at
// (1 - confidence) / 2 and (1 + confidence) / 2. A resample's median is drawn from the sorted sample
// through the order statistics of its draws, whose distribution is known, rather than by drawing
// every value: the cost is the sort's, n log n, and the resamples', which do not grow with n (a
// million inserts each take well under a second). The draws use the engine's own output, not the
// library's distributions, whose algorithms the standard leaves open: a seed gives the same interval
// with any compiler.
RatioInterval BootstrapMedianRatio(const std::vector<std::int64_t>& baseline,
                                   const std::vector<std::int64_t>& other, double confidence = 0.95,
                                   int resamples = 2000, std::uint64_t seed = 1);

// The ratio of an interleaved experiment's cell to its baseline, over the blocks that both finished:
// the median of the blocks' ratios (each block's median of the cell over the baseline's in the same
// block). Not their geometric mean, natural as that is for ratios: a burst that makes one block of ten
// three times slower raises the geometric mean by 12% (3^(1/10)), while the median stays with the
// other blocks. So a burst inside one block cannot pass for a difference.
//
// Its interval is the distribution-free one of a median: the k-th smallest and the k-th largest of the
// blocks' ratios, with k the largest for which the binomial distribution gives a coverage of at least
// confidence, whatever the ratios' distribution, as long as the blocks are independent. A bootstrap
// over a handful of blocks claims its coverage without holding it (two identical set-ups over two
// blocks: 0.720 [0.705, 0.735]); this one holds it exactly, and below FewestBlocksForInterval there is
// none.
struct BlockRatio {
    double Ratio = 0;
    std::size_t Blocks = 0;
    // Both or neither.
    std::optional<double> Low;
    std::optional<double> High;
    // The confidence asked for, and what the interval holds the median's ratio with: at least that.
    double Confidence = 0.95;
    double Coverage = 0;
    // The nearest-rank quartiles of the blocks' ratios: how far apart the blocks are, beside the
    // median the verdict takes. Not their least and largest, which over the few blocks of an
    // experiment are often the interval itself.
    double LowerQuartile = 0;
    double UpperQuartile = 0;
};
// blockRatios must not be empty.
BlockRatio MedianOfBlockRatios(const std::vector<double>& blockRatios, double confidence = 0.95);

// A cell's ratio to the baseline block by block, over the blocks in which both have a median (none for
// a block without a committed insert): each block's median over the baseline's in the same block, then
// MedianOfBlockRatios of those. None when no block has both. The two have a median a block each.
std::optional<BlockRatio> RatioOverBlocks(const std::vector<std::optional<double>>& baselineMedians,
                                          const std::vector<std::optional<double>>& cellMedians,
                                          double confidence = 0.95);

// The fewest blocks that give an interval of that confidence: 6 for 95%.
std::size_t FewestBlocksForInterval(double confidence = 0.95);

// The confidence each of intervals intervals needs for all of them to hold together with at least
// confidence: Bonferroni's, 1 - (1 - confidence) / intervals. With k cells against one baseline, k
// intervals of 95% each exclude a true ratio somewhere more often than 1 in 20; these do not, whatever
// the intervals' dependence on each other (they share the baseline).
double ConfidenceOfEach(double confidence, std::size_t intervals);

// The two-sided Mann-Whitney U test of two independent samples, neither empty. U is a's: the pairs in
// which a's value is the larger, a tie counting half, from midranks. z and p come from the normal
// approximation with the variance corrected for ties and a continuity correction of 1/2 toward the
// mean; z is positive when a's values tend to be the larger, and 0 with p 1 when U is within 1/2 of
// its mean. No exact p for small samples: the runs compared hold hundreds of inserts and more.
struct MannWhitneyResult {
    double U = 0;
    double Z = 0;
    double P = 1;
};
MannWhitneyResult MannWhitney(const std::vector<double>& a, const std::vector<double>& b);
