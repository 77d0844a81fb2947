#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The two middles the runner reports, each under its own name. A p50 (and every other pNN) is a
// nearest-rank percentile: a time that some insert took, as the summaries, the plots and compare's
// table show. A median is the ordinary one: what the comparisons' ratios, the experiment's cells and
// the progress line take, and what other tools give, to check against.

// The value at or below which percent of the sorted values lie: the ceil(percent / 100 * n)-th
// smallest, at least the first. sorted must not be empty.
std::int64_t NearestRankPercentile(const std::vector<std::int64_t>& sorted, double percent);
// Where that value stands among count sorted values, from 0; for percentiles of other than times.
std::size_t NearestRankIndex(std::size_t count, double percent);

// The ordinary median: the middle value, or the mean of the two middle values for an even count.
// Not the nearest-rank p50 of the summaries, which for an even count is the lower of the two: that
// leans low by half the middle gap, unequally in two samples, and a ratio of such medians would show
// the difference in leans as one between the set-ups. This is also the median other tools give, to
// check against. values must not be empty.
double MedianOf(std::vector<std::int64_t> values);
double MedianOf(std::vector<double> values);
