#include "runner/Inference.h"
#include "runner/RunStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <utility>

namespace {

template <typename T>
double Median(std::vector<T> values)
{
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
    const double upper = static_cast<double>(values[half]);
    if (values.size() % 2 == 1)
        return upper;
    const auto lower = std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
    return (static_cast<double>(*lower) + upper) / 2;
}

// A uniform index below count from the engine's raw output: the lowest 2^64 mod count outputs are
// drawn again, which leaves a multiple of count to reduce modulo count without bias. mt19937_64's
// output is fixed by the standard, so this is the same on every library.
std::size_t UniformIndex(std::mt19937_64& engine, std::size_t count)
{
    const std::uint64_t n = count;
    const std::uint64_t rejected = (0 - n) % n;
    std::uint64_t drawn = engine();
    while (drawn < rejected)
        drawn = engine();
    return static_cast<std::size_t>(drawn % n);
}

template <typename T>
std::vector<T> Resample(const std::vector<T>& values, std::mt19937_64& engine)
{
    std::vector<T> drawn(values.size());
    for (T& value : drawn)
        value = values[UniformIndex(engine, values.size())];
    return drawn;
}

RatioInterval PercentileInterval(double ratio, std::vector<double> resampled, double confidence)
{
    std::sort(resampled.begin(), resampled.end());
    const double tail = (1 - confidence) / 2 * 100;
    return {ratio, resampled[NearestRankIndex(resampled.size(), tail)],
            resampled[NearestRankIndex(resampled.size(), 100 - tail)]};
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

RatioInterval BootstrapMedianRatio(const std::vector<std::int64_t>& baseline,
                                   const std::vector<std::int64_t>& other, double confidence, int resamples,
                                   std::uint64_t seed)
{
    std::mt19937_64 engine(seed);
    std::vector<double> ratios;
    for (int i = 0; i < resamples; ++i) {
        // Named, since the order of a call's arguments is unspecified and the draws must come in one.
        const double baselineMedian = MedianOf(Resample(baseline, engine));
        ratios.push_back(MedianOf(Resample(other, engine)) / baselineMedian);
    }
    return PercentileInterval(MedianOf(other) / MedianOf(baseline), std::move(ratios), confidence);
}

RatioInterval BootstrapBlockRatio(const std::vector<double>& blockRatios, double confidence, int resamples,
                                  std::uint64_t seed)
{
    std::mt19937_64 engine(seed);
    std::vector<double> medians;
    for (int i = 0; i < resamples; ++i)
        medians.push_back(MedianOf(Resample(blockRatios, engine)));
    return PercentileInterval(MedianOf(blockRatios), std::move(medians), confidence);
}

MannWhitneyResult MannWhitney(const std::vector<double>& a, const std::vector<double>& b)
{
    // Each value with whether it is a's, in order; a run of equal values shares the mean of its ranks.
    std::vector<std::pair<double, bool>> pooled;
    for (const double value : a)
        pooled.emplace_back(value, true);
    for (const double value : b)
        pooled.emplace_back(value, false);
    std::sort(pooled.begin(), pooled.end());
    double rankSumA = 0;
    double tieTerm = 0;  // the sum of t^3 - t over the runs of t equal values
    for (std::size_t first = 0; first < pooled.size();) {
        std::size_t end = first;
        int fromA = 0;
        for (; end < pooled.size() && pooled[end].first == pooled[first].first; ++end)
            fromA += pooled[end].second ? 1 : 0;
        const double t = static_cast<double>(end - first);
        rankSumA += fromA * (static_cast<double>(first + end) + 1) / 2;
        tieTerm += t * t * t - t;
        first = end;
    }

    const double na = static_cast<double>(a.size());
    const double nb = static_cast<double>(b.size());
    const double n = na + nb;
    MannWhitneyResult result;
    result.U = rankSumA - na * (na + 1) / 2;
    const double variance = na * nb / 12 * (n + 1 - tieTerm / (n * (n - 1)));
    // When every value is the same, U is at its mean and the variance 0.
    const double distance = std::abs(result.U - na * nb / 2) - 0.5;
    if (distance <= 0)
        return result;
    result.Z = std::copysign(distance / std::sqrt(variance), result.U - na * nb / 2);
    result.P = std::erfc(std::abs(result.Z) / std::sqrt(2.0));
    return result;
}
