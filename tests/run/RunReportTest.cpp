/*
 * Checks the report's text on fixed values: how an average is rounded and written, and the exact
 * wording of the lines built around the figures.
 */
#include "run/RunReport.h"

#include <gtest/gtest.h>

namespace {

TEST(RunReportTest, TheAverageIsPlainDecimalWith15SignificantDigits)
{
    struct Case {
        double value;
        const char* text;
    };
    // Rounding is to 15 digits counted from the first non-zero one, without an exponent: large
    // values are filled up with zeros, tiny ones get leading zeros, and trailing zeros after the
    // point are dropped.
    const Case cases[] = {
        {15, "15"},
        {12.5, "12.5"},
        {1000.0 / 3, "333.333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.0000001, "0.0000001"},
        {123456789012345678.0, "123456789012346000"},
        {-2.5, "-2.5"},
        {1e-20 / 3, "0.00000000000000000000333333333333333"},
        {999.99999999999999, "1000"},
        {0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RunReport::FormatAverage(c.value), c.text);
    }
}

TEST(RunReportTest, LinesReadAsTheReportShowsThem)
{
    EXPECT_EQ(RunReport::InsertLine(0, 31), "0回目Insert時間 --- \t31ミリ秒");
    EXPECT_EQ(RunReport::AverageLine(3, 1000.0 / 3), "--- 3回 Insert の平均 : \t333.333333333333ミリ秒");
    // The count is printed as given, even when negative.
    EXPECT_EQ(RunReport::LargestLine(-1, 31), "--- -1回 Insert の最大 : \t31ミリ秒");
    EXPECT_EQ(RunReport::SmallestLine(3, 15), "--- 3回 Insert の最小 : \t15ミリ秒");
}

}  // namespace
