/*
 * Picks nearest-rank percentiles from samples already sorted, and takes medians of unsorted ones
 * by partial ordering of a copy. Both need at least one value.
 */
#include "runner/stats/Percentiles.h"

#include <algorithm>
#include <cmath>

std::size_t NearestRankIndex(std::size_t count, double percent)
{
    // The small allowance keeps a rank that is whole in decimal (99.9% of 2000 = 1998) from being
    // pushed up by the binary rounding of the product.
    const double rank = std::ceil(percent / 100.0 * static_cast<double>(count) - 1e-9);
    // Ranks count from 1: 25% of 10 values is 2.5, rank 3, index 2. A percent of 0 is raised to
    // rank 1.
    const std::size_t index = static_cast<std::size_t>(std::max(rank, 1.0)) - 1;
    return std::min(index, count - 1);
}

std::int64_t NearestRankPercentile(const std::vector<std::int64_t>& sorted, double percent)
{
    return sorted[NearestRankIndex(sorted.size(), percent)];
}

namespace {

template <typename T>
double Median(std::vector<T> values)
{
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
    const double upper = static_cast<double>(values[half]);
    if (values.size() % 2 == 1)
        return upper;
    // nth_element left nothing larger before half, so the greatest there is the lower middle: 4,
    // 1, 3, 2 give 2 and 3, hence 2.5.
    const auto lower = std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
    return (static_cast<double>(*lower) + upper) / 2;
}

}  // namespace

double MedianOf(std::vector<std::int64_t> values)
{
    return Median(std::move(values));
}

double MedianOf(std::vector<double> values)
{
    return Median(std::move(values));
}
