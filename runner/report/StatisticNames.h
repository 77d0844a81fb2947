#pragma once

#include <string>

// A statistic of a run's times as every output names it: its key in the saved run's JSON, and its
// name in a line of text.
struct StatisticName {
    const char* Key;
    const char* Text;
};

// Every statistic that an output names, each once. The p50 is the nearest-rank percentile, the median
// the ordinary one: they are named apart.
namespace Statistic {
constexpr StatisticName P50{"p50", "p50"};
constexpr StatisticName P90{"p90", "p90"};
constexpr StatisticName P99{"p99", "p99"};
constexpr StatisticName P999{"p99_9", "p99.9"};
constexpr StatisticName Max{"max", "max"};
constexpr StatisticName Min{"min", "min"};
constexpr StatisticName Mean{"mean", "mean"};
constexpr StatisticName StandardDeviation{"standard_deviation", "standard deviation"};
constexpr StatisticName Median{"median", "median"};
}  // namespace Statistic

// The key of a figure in microseconds, and a table's heading of one: "p99_us".
inline std::string InMicroseconds(const StatisticName& statistic)
{
    return std::string(statistic.Key) + "_us";
}
