/*
 * Works out medians and nearest-rank percentiles from a freshly sorted copy of the samples on each
 * call, and raises when there are none.
 */
#include "bench/Samples.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

double Samples::Median() const
{
    const std::vector<std::int64_t> sorted = Sorted();
    const std::size_t middle = sorted.size() / 2;
    if (sorted.size() % 2 == 1)
        return static_cast<double>(sorted[middle]);
    return static_cast<double>(sorted[middle - 1] + sorted[middle]) / 2;
}

std::int64_t Samples::Percentile(double fraction) const
{
    const std::vector<std::int64_t> sorted = Sorted();
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    // Ranks count from 1: 0.95 of 10 samples gives 9.5, rank 10, index 9. The clamp turns a
    // fraction of 0 into rank 1, the smallest sample.
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

std::vector<std::int64_t> Samples::Sorted() const
{
    if (values_.empty())
        throw std::logic_error("no samples");
    std::vector<std::int64_t> sorted = values_;
    std::ranges::sort(sorted);
    return sorted;
}
