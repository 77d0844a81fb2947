#include "runner/stats/Inference.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <utility>

namespace {

// A uniform draw in (0, 1) from the engine's raw output: its top 53 bits, centred in their step.
double Uniform(std::mt19937_64& engine)
{
    return (static_cast<double>(engine() >> 11) + 0.5) * 0x1p-53;
}

// A standard normal draw, by Marsaglia's polar method (the second value of a pair is not kept).
double Normal(std::mt19937_64& engine)
{
    for (;;) {
        const double u = 2 * Uniform(engine) - 1;
        const double v = 2 * Uniform(engine) - 1;
        const double s = u * u + v * v;
        if (s > 0 && s < 1)
            return u * std::sqrt(-2 * std::log(s) / s);
    }
}

// A Gamma(shape, 1) draw for a shape of at least 1, by Marsaglia and Tsang's method.
double Gamma(std::mt19937_64& engine, double shape)
{
    const double d = shape - 1.0 / 3;
    const double c = 1 / std::sqrt(9 * d);
    for (;;) {
        const double x = Normal(engine);
        const double cube = 1 + c * x;
        if (cube <= 0)
            continue;
        const double v = cube * cube * cube;
        if (std::log(Uniform(engine)) < x * x / 2 + d - d * v + d * std::log(v))
            return d * v;
    }
}

// The median of a resample with replacement of sorted: each drawn value is sorted[floor(n u)] for a
// uniform u, so the resample's k-th smallest is sorted[floor(n U(k))], U(k) being the k-th smallest of
// n uniforms, which is Beta(k, n - k + 1); the next one lies above it as the least of the n - k
// uniforms left. The same distribution as drawing every value anew, at a cost that does not grow
// with n.
double ResampledMedian(const std::vector<std::int64_t>& sorted, std::mt19937_64& engine)
{
    const std::size_t n = sorted.size();
    const std::size_t k = (n + 1) / 2;
    const auto at = [&](double u) {
        return static_cast<double>(
            sorted[std::min(n - 1, static_cast<std::size_t>(static_cast<double>(n) * u))]);
    };
    const double a = Gamma(engine, static_cast<double>(k));
    const double b = Gamma(engine, static_cast<double>(n - k + 1));
    const double lower = a / (a + b);
    if (n % 2 == 1)
        return at(lower);
    const double upper =
        lower + (1 - lower) * (1 - std::pow(Uniform(engine), 1.0 / static_cast<double>(n - k)));
    return (at(lower) + at(upper)) / 2;
}

RatioInterval PercentileInterval(double ratio, std::vector<double> resampled, double confidence)
{
    std::sort(resampled.begin(), resampled.end());
    const double tail = (1 - confidence) / 2 * 100;
    return {ratio, resampled[NearestRankIndex(resampled.size(), tail)],
            resampled[NearestRankIndex(resampled.size(), 100 - tail)]};
}

}  // namespace

RatioInterval BootstrapMedianRatio(const std::vector<std::int64_t>& baseline,
                                   const std::vector<std::int64_t>& other, double confidence, int resamples,
                                   std::uint64_t seed)
{
    std::mt19937_64 engine(seed);
    std::vector<std::int64_t> sortedBaseline = baseline;
    std::vector<std::int64_t> sortedOther = other;
    std::sort(sortedBaseline.begin(), sortedBaseline.end());
    std::sort(sortedOther.begin(), sortedOther.end());
    std::vector<double> ratios;
    for (int i = 0; i < resamples; ++i) {
        // Named, since the order of a call's arguments is unspecified and the draws must come in one.
        const double baselineMedian = ResampledMedian(sortedBaseline, engine);
        ratios.push_back(ResampledMedian(sortedOther, engine) / baselineMedian);
    }
    return PercentileInterval(MedianOf(other) / MedianOf(baseline), std::move(ratios), confidence);
}

namespace {

// The coverage of [k-th smallest, k-th largest] of n values as an interval of their median:
// 1 - 2 P(X <= k - 1) for X ~ Binomial(n, 1/2), summed exactly in doubles (n is a count of blocks).
double OrderStatisticCoverage(std::size_t n, std::size_t k)
{
    double below = 0;
    double term = std::pow(0.5, static_cast<double>(n));  // P(X = 0)
    for (std::size_t i = 0; i < k; ++i) {
        below += term;
        term = term * static_cast<double>(n - i) / static_cast<double>(i + 1);
    }
    return 1 - 2 * below;
}

// The largest k, from 1, whose coverage holds confidence among n values; 0 for none.
std::size_t OrderStatisticRank(std::size_t n, double confidence)
{
    std::size_t k = 0;
    while (k + 1 <= n / 2 && OrderStatisticCoverage(n, k + 1) >= confidence)
        ++k;
    return k;
}

}  // namespace

BlockRatio MedianOfBlockRatios(const std::vector<double>& blockRatios, double confidence)
{
    BlockRatio result;
    result.Ratio = MedianOf(blockRatios);
    result.Blocks = blockRatios.size();
    result.Confidence = confidence;
    std::vector<double> sorted = blockRatios;
    std::sort(sorted.begin(), sorted.end());
    result.LowerQuartile = sorted[NearestRankIndex(sorted.size(), 25)];
    result.UpperQuartile = sorted[NearestRankIndex(sorted.size(), 75)];
    const std::size_t k = OrderStatisticRank(blockRatios.size(), confidence);
    if (k == 0)
        return result;
    result.Low = sorted[k - 1];
    result.High = sorted[sorted.size() - k];
    result.Coverage = OrderStatisticCoverage(sorted.size(), k);
    return result;
}

std::optional<BlockRatio> RatioOverBlocks(const std::vector<std::optional<double>>& baselineMedians,
                                          const std::vector<std::optional<double>>& cellMedians,
                                          double confidence)
{
    std::vector<double> ratios;
    for (std::size_t block = 0; block < baselineMedians.size() && block < cellMedians.size(); ++block)
        if (baselineMedians[block] && cellMedians[block])
            ratios.push_back(*cellMedians[block] / *baselineMedians[block]);
    if (ratios.empty())
        return std::nullopt;
    return MedianOfBlockRatios(ratios, confidence);
}

std::size_t FewestBlocksForInterval(double confidence)
{
    std::size_t n = 2;
    while (OrderStatisticRank(n, confidence) == 0)
        ++n;
    return n;
}

double ConfidenceOfEach(double confidence, std::size_t intervals)
{
    return 1 - (1 - confidence) / static_cast<double>(std::max<std::size_t>(intervals, 1));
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
