/*
 * Builds the report's lines as text; the three summary lines share one template and differ in
 * their word and value. The average alone needs number formatting, which works on decimal digits
 * as text, so rounding happens once, in to_chars.
 */
#include "run/RunReport.h"

#include "platform/Locale.h"

#include <charconv>
#include <cmath>

namespace RunReport {

const char* const FailureLine = "Blobのインサートに失敗";
const char* const EndLine = "--- 終了 ---";

namespace {

constexpr int SignificantDigits = 15;

std::string SummaryLine(const char* what, std::int32_t count, const std::string& value)
{
    return "--- " + std::to_string(count) + "回 Insert の" + what + " : \t" + value + "ミリ秒";
}

}  // namespace

std::string InsertLine(std::int32_t index, std::uint32_t elapsed)
{
    return std::to_string(index) + "回目Insert時間 --- \t" + std::to_string(elapsed) + "ミリ秒";
}

std::string AverageLine(std::int32_t count, double average)
{
    return SummaryLine("平均", count, FormatAverage(average));
}

std::string LargestLine(std::int32_t count, std::uint32_t largest)
{
    return SummaryLine("最大", count, std::to_string(largest));
}

std::string SmallestLine(std::int32_t count, std::uint32_t smallest)
{
    return SummaryLine("最小", count, std::to_string(smallest));
}

std::string FormatAverage(double average)
{
    if (average == 0 || !std::isfinite(average))
        return "0";
    // Rounded in scientific form ("d.ddddddddddddddde+x"), whose digits are then set out in plain
    // decimal notation. to_chars ignores the C locale: the locale's separator is put in at the end.
    char buffer[64];
    // One digit stands before the point, so a precision of 14 gives 15 significant digits. The
    // sign is left out here and put back at the end.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(average),
                                       std::chars_format::scientific, SignificantDigits - 1);
    const std::string scientific(buffer, written.ptr);
    const std::size_t e = scientific.find('e');
    const std::string digits = scientific.substr(0, 1) + scientific.substr(2, e - 2);
    const int exponent = std::stoi(scientific.substr(e + 1));

    std::string integer;
    std::string fraction;
    // The exponent places the point among the 15 digits. 0.05 has exponent -2, so one zero
    // precedes the digits; 1e15 needs 16 places, so one zero is appended; 1234.5 has exponent 3,
    // so four digits go to integer.
    if (exponent < 0) {
        integer = "0";
        fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
        integer = digits + std::string(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
    } else {
        integer = digits.substr(0, static_cast<std::size_t>(exponent) + 1);
        fraction = digits.substr(static_cast<std::size_t>(exponent) + 1);
    }
    // When fraction is empty or all zeros, the search returns npos, and npos + 1 wraps to 0, which
    // erases everything and so drops the separator too.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    return (average < 0 ? "-" : "") + integer + (fraction.empty() ? "" : DecimalSeparator() + fraction);
}

}  // namespace RunReport
