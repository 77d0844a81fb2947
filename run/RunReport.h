#pragma once

#include <cstdint>
#include <string>

// The lines that a benchmark run writes to its report.
namespace RunReport {

// "<index>回目Insert時間 --- <TAB><elapsed>ミリ秒"
std::string InsertLine(std::int32_t index, std::uint32_t elapsed);
extern const char* const FailureLine;
extern const char* const EndLine;
// "--- <count>回 Insert の平均 : <TAB><average>ミリ秒", and likewise for the largest and smallest.
std::string AverageLine(std::int32_t count, double average);
std::string LargestLine(std::int32_t count, std::uint32_t largest);
std::string SmallestLine(std::int32_t count, std::uint32_t smallest);

// A number in plain decimal notation rounded to 15 significant digits, trailing zeros after the
// separator dropped and no separator for a whole value; the separator is the locale's.
std::string FormatAverage(double average);

}  // namespace RunReport
