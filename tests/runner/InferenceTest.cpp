#include "runner/stats/Inference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Insert times spread evenly over 1000..2008 us in a scrambled order, as many as asked for; offset
// gives another sample of the same spread.
std::vector<std::int64_t> SpreadTimes(int count, int offset = 0)
{
    std::vector<std::int64_t> times;
    for (int i = 0; i < count; ++i)
        times.push_back(1000 + (std::int64_t{i} * 7919 + offset) % 1009);
    return times;
}

std::vector<std::int64_t> Scaled(std::vector<std::int64_t> times, std::int64_t factor)
{
    for (std::int64_t& time : times)
        time *= factor;
    return times;
}

TEST(InferenceTest, MedianOfOddAndEvenCounts)
{
    struct Case {
        const char* name;
        std::vector<std::int64_t> values;
        double median;
    };
    const Case cases[] = {
        {"one value", {7}, 7},
        {"odd count, the middle one", {30, 10, 20}, 20},
        {"even count, the mean of the middle two", {40, 10, 30, 20}, 25},
        {"even count, a half", {4, 1, 3, 2}, 2.5},
        {"even count, the middle two equal", {5, 9, 1, 5}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(MedianOf(c.values), c.median);
    }
}

TEST(InferenceTest, MannWhitneyMatchesPublishedAndWorkedValues)
{
    struct Case {
        const char* name;
        std::vector<double> a;
        std::vector<double> b;
        double u;
        double z;
        double p;
    };
    // p from SciPy 1.10.1: scipy.stats.mannwhitneyu(a, b, use_continuity=True, alternative='two-sided',
    // method='asymptotic'), which also gives the U of a.
    const Case cases[] = {
        // Wikipedia's race of six tortoises and six hares, finishing THHHHHTTTTTH, the places as values:
        // a tortoise finishes behind a hare 25 times and ahead of one 11 times (the article's U_T = 11).
        // No ties: variance 6 * 6 * 13 / 12 = 39, z = (25 - 18 - 0.5) / sqrt(39).
        {"tortoises against hares",
         {1, 7, 8, 9, 10, 11},
         {2, 3, 4, 5, 6, 12},
         25,
         6.5 / std::sqrt(39.0),
         0.2979530616081678},
        {"hares against tortoises",
         {2, 3, 4, 5, 6, 12},
         {1, 7, 8, 9, 10, 11},
         11,
         -6.5 / std::sqrt(39.0),
         0.2979530616081678},
        // Pooled 1a 2a 2a 2b 3b 4a 4b 4b 5b: midranks 1, 3, 3, 3, 5, 7, 7, 7, 9, so a's rank sum is
        // 1 + 3 + 3 + 7 = 14 and U = 14 - 4 * 5 / 2 = 4, against a mean of 10. Two runs of three ties:
        // variance 4 * 5 / 12 * (10 - 2 * 24 / (9 * 8)) = 140 / 9, z = -(10 - 4 - 0.5) / sqrt(140 / 9).
        {"ties", {1, 2, 2, 4}, {2, 3, 4, 4, 5}, 4, -16.5 / std::sqrt(140.0), 0.16316530543754282},
        {"every value the same", {3, 3, 3}, {3, 3}, 3, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MannWhitneyResult result = MannWhitney(c.a, c.b);
        EXPECT_DOUBLE_EQ(result.U, c.u);
        EXPECT_NEAR(result.Z, c.z, 1e-12);
        EXPECT_NEAR(result.P, c.p, 1e-12);
    }
}

TEST(InferenceTest, BootstrapsMatchAReferenceOutsideThisCode)
{
    // From tests/runner/BootstrapReference.py, its own mt19937_64 and the same draws.
    const RatioInterval independent =
        BootstrapMedianRatio({812, 845, 790, 1210, 830, 801, 875, 822, 5400, 798, 840, 815},
                             {901, 950, 887, 915, 1320, 940, 899, 925, 910, 7100, 930, 905, 921, 944, 896});
    EXPECT_DOUBLE_EQ(independent.Ratio, 921.0 / 826.0);
    EXPECT_DOUBLE_EQ(independent.Low, 1.058139534883721);
    EXPECT_DOUBLE_EQ(independent.High, 1.155500921942225);

    const BlockRatio blocks =
        MedianOfBlockRatios({1.08, 1.12, 1.05, 1.10, 3.2, 1.09, 1.11, 1.07, 1.13, 1.06});
    EXPECT_DOUBLE_EQ(blocks.Ratio, 1.095);
    EXPECT_EQ(blocks.Blocks, 10u);
    EXPECT_EQ(blocks.Low, 1.06);
    EXPECT_EQ(blocks.High, 1.13);
    EXPECT_DOUBLE_EQ(blocks.Coverage, 0.978515625);
    EXPECT_EQ(FewestBlocksForInterval(), 6u);
}

TEST(InferenceTest, TheSameSeedGivesTheSameIntervalAndAnotherSeedANearbyOne)
{
    const std::vector<std::int64_t> baseline = SpreadTimes(200);
    const std::vector<std::int64_t> other = SpreadTimes(200, 500);
    const RatioInterval first = BootstrapMedianRatio(baseline, other, 0.95, 2000, 1);
    const RatioInterval again = BootstrapMedianRatio(baseline, other, 0.95, 2000, 1);
    const RatioInterval reseeded = BootstrapMedianRatio(baseline, other, 0.95, 2000, 2);
    EXPECT_EQ(again.Low, first.Low);
    EXPECT_EQ(again.High, first.High);
    EXPECT_EQ(reseeded.Ratio, first.Ratio);
    EXPECT_TRUE(reseeded.Low != first.Low || reseeded.High != first.High);
    const double width = first.High - first.Low;
    EXPECT_NEAR(reseeded.Low, first.Low, width / 10);
    EXPECT_NEAR(reseeded.High, first.High, width / 10);
}

TEST(InferenceTest, TheIntervalHoldsTheFactorBetweenTheSamples)
{
    const std::vector<std::int64_t> baseline = SpreadTimes(100);
    for (const std::int64_t factor : {1, 2}) {
        SCOPED_TRACE(factor);
        const RatioInterval interval = BootstrapMedianRatio(baseline, Scaled(baseline, factor));
        EXPECT_EQ(interval.Ratio, static_cast<double>(factor));
        EXPECT_LE(interval.Low, interval.Ratio);
        EXPECT_GE(interval.High, interval.Ratio);
        EXPECT_EQ(interval.Low > 1, factor > 1);
    }
}

TEST(InferenceTest, FourTimesTheInsertsHalveTheInterval)
{
    const RatioInterval small = BootstrapMedianRatio(SpreadTimes(100), SpreadTimes(100, 500));
    const RatioInterval large = BootstrapMedianRatio(SpreadTimes(400), SpreadTimes(400, 500));
    for (const RatioInterval& interval : {small, large}) {
        EXPECT_LE(interval.Low, interval.Ratio);
        EXPECT_GE(interval.High, interval.Ratio);
    }
    EXPECT_LT(large.High - large.Low, 0.7 * (small.High - small.Low));
}

TEST(InferenceTest, ABurstInsideOneBlockDoesNotPassForADifference)
{
    const BlockRatio ratio = MedianOfBlockRatios({1.01, 0.99, 1.00, 1.02, 0.98, 3.0, 1.01, 0.99, 1.00, 0.97});
    EXPECT_DOUBLE_EQ(ratio.Ratio, 1.0);
    EXPECT_LT(*ratio.Low, 1.0);
    EXPECT_LT(*ratio.High, 1.03);
}

TEST(InferenceTest, FewBlocksGiveTheRatioWithoutAnInterval)
{
    // Two identical set-ups over two blocks once looked 28% apart with a bootstrap's "95%" interval.
    for (const std::vector<double>& blocks :
         {std::vector<double>{0.705, 0.735}, {1.037}, {1.1, 0.9, 1.0, 1.2, 0.95}}) {
        SCOPED_TRACE(blocks.size());
        const BlockRatio ratio = MedianOfBlockRatios(blocks);
        EXPECT_EQ(ratio.Ratio, MedianOf(blocks));
        EXPECT_FALSE(ratio.Low.has_value());
        EXPECT_FALSE(ratio.High.has_value());
    }
    EXPECT_TRUE(MedianOfBlockRatios({1.1, 0.9, 1.0, 1.2, 0.95, 1.05}).Low.has_value());
}

TEST(InferenceTest, TheBlocksIntervalHoldsItsCoverageOnSimulatedAaExperiments)
{
    // Identical set-ups: every block's ratio scatters around 1 with a skewed, heavy tail, as inserts do.
    std::mt19937_64 engine(7);
    std::lognormal_distribution<double> scatter(0.0, 0.3);
    for (const std::size_t blocks : {6u, 10u, 20u}) {
        SCOPED_TRACE(blocks);
        int held = 0;
        const int experiments = 4000;
        double coverage = 0;
        for (int i = 0; i < experiments; ++i) {
            std::vector<double> ratios(blocks);
            for (double& ratio : ratios)
                ratio = scatter(engine);
            const BlockRatio ratio = MedianOfBlockRatios(ratios);
            ASSERT_TRUE(ratio.Low.has_value());
            held += *ratio.Low <= 1.0 && 1.0 <= *ratio.High ? 1 : 0;
            coverage = ratio.Coverage;
        }
        // The binomial coverage is exact: the share held stays within sampling error of it.
        const double share = static_cast<double>(held) / experiments;
        EXPECT_GE(coverage, 0.95);
        EXPECT_NEAR(share, coverage, 3 * std::sqrt(coverage * (1 - coverage) / experiments));
    }
}

TEST(InferenceTest, TheIntervalsOfSeveralCellsHoldTogetherOnSimulatedAaExperiments)
{
    // k identical cells against one baseline over 20 blocks: each block has a drift that touches all
    // the cells alike, and each cell's median its own scatter; every ratio shares the baseline's.
    std::mt19937_64 engine(11);
    std::lognormal_distribution<double> drift(0.0, 0.5);
    std::lognormal_distribution<double> scatter(0.0, 0.2);
    const std::size_t blocks = 20;
    const int experiments = 4000;
    for (const std::size_t cells : {2u, 4u}) {
        SCOPED_TRACE(cells);
        const double each = ConfidenceOfEach(0.95, cells);
        int allHeld = 0;
        int allHeldUncorrected = 0;
        for (int i = 0; i < experiments; ++i) {
            std::vector<std::vector<double>> ratios(cells);
            for (std::size_t block = 0; block < blocks; ++block) {
                const double shared = drift(engine);
                const double baseline = shared * scatter(engine);
                for (std::vector<double>& cell : ratios)
                    cell.push_back(shared * scatter(engine) / baseline);
            }
            bool held = true;
            bool heldUncorrected = true;
            for (const std::vector<double>& cell : ratios) {
                const BlockRatio corrected = MedianOfBlockRatios(cell, each);
                const BlockRatio plain = MedianOfBlockRatios(cell);
                held = held && *corrected.Low <= 1.0 && 1.0 <= *corrected.High;
                heldUncorrected = heldUncorrected && *plain.Low <= 1.0 && 1.0 <= *plain.High;
            }
            allHeld += held ? 1 : 0;
            allHeldUncorrected += heldUncorrected ? 1 : 0;
        }
        const double sampling = 3 * std::sqrt(0.95 * 0.05 / experiments);
        EXPECT_GE(static_cast<double>(allHeld) / experiments, 0.95 - sampling);
        // Uncorrected, some cell's interval misses 1 more often than 1 in 20.
        EXPECT_LT(static_cast<double>(allHeldUncorrected) / experiments, 0.95 - sampling);
    }
    EXPECT_DOUBLE_EQ(ConfidenceOfEach(0.95, 1), 0.95);
    EXPECT_DOUBLE_EQ(ConfidenceOfEach(0.95, 2), 0.975);
    EXPECT_EQ(FewestBlocksForInterval(0.975), 7u);
}

}  // namespace
