/*
 * Words the comparison of two medians and lays out the names and notes around its tables. Names
 * pass through EscapeControls before they are measured or printed, and widths are counted in
 * terminal columns by ColumnsOf, not in bytes. NameColumn gives the width that TableRow then pads
 * to, and RowsInUnitsNote hands its text to NoteLines for wrapping. The functions keep no state
 * between calls.
 */
#include "runner/report/Verdict.h"

#include "platform/TerminalText.h"
#include "runner/report/ReportText.h"
#include "runner/stats/Inference.h"

#include <algorithm>
#include <sstream>

namespace {

// A name on a line of its own is cut to this many columns.
constexpr std::size_t LongestName = 100;

// "1.004×", "1.29×", "13.6×", "240×": three figures or more, as a factor is read, and four near 1,
// where three would say "1.00×".
std::string Factor(double factor)
{
    // The precision is passed through the "*" in the format: 1.004 takes three decimals, 1.29 two,
    // 13.6 one and 240 none.
    const int decimals = factor < 1.1 ? 3 : factor < 10 ? 2 : factor < 100 ? 1 : 0;
    return Format("%.*f×", decimals, factor);
}

}  // namespace

std::string Verdict(const std::string& name, double ratio, std::optional<double> low,
                    std::optional<double> high, const std::string& without)
{
    const std::string head = EscapeControls(name) + ": ";
    // Comes before the test for equal medians, so an interval that holds 1 decides the verdict
    // whatever the ratio; a bound of exactly 1 counts as held.
    if (low && high && *low <= 1 && 1 <= *high)
        return head + "no difference to be sure of (the interval holds 1)";
    if (ratio == 1)
        return head + "the same median" + (low ? std::string() : ", " + without);
    const bool faster = ratio < 1;
    std::string verdict = head + Factor(faster ? 1 / ratio : ratio) + (faster ? " faster" : " slower");
    // A ratio below 1 is told as its reciprocal, which reverses the bounds: ratio 0.25 in [0.2,
    // 0.5] becomes "4.00× faster [2.00×, 5.00×]", the low end coming from high.
    if (low && high)
        return verdict + " [" + Factor(faster ? 1 / *high : *low) + ", " + Factor(faster ? 1 / *low : *high) +
            "]";
    return verdict + ", " + without;
}

std::vector<std::string> TableRow(const std::string& name, std::size_t width, const std::string& rest)
{
    const std::string shown = EscapeControls(name);
    const auto trimmed = [](std::string line) {
        // For a line of nothing but spaces the search returns npos, and npos + 1 wraps to 0, so
        // the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        return line;
    };
    if (ColumnsOf(shown) <= width)
        return {trimmed(FitColumns(shown, width) + rest)};
    return {trimmed(FitColumns(shown, LongestName)), trimmed(std::string(width, ' ') + rest)};
}

std::size_t NameColumn(const std::vector<std::string>& names, const std::string& heading, std::size_t most)
{
    std::size_t width = heading.size();
    for (const std::string& name : names)
        width = std::max(width, ColumnsOf(EscapeControls(name)));
    // The limit is applied last and wins even over the heading; TableRow gives wider names their
    // own line.
    return std::min(width, most);
}

std::vector<std::string> NoteLines(const std::string& name, const std::string& note)
{
    // The name as the tables show it, whole up to their longest, and never split.
    std::string line = EscapeControls(name);
    if (ColumnsOf(line) > LongestName) {
        line = FitColumns(line, LongestName);
        line.erase(line.find_last_not_of(' ') + 1);
    }
    line += ":";
    std::vector<std::string> lines;
    std::istringstream words(note);
    for (std::string word; words >> word;) {
        // The 1 is the space before the word. A word too long for any line still goes whole onto
        // one of its own.
        if (ColumnsOf(line) + 1 + ColumnsOf(word) > LongestName) {
            lines.push_back(line);
            line = "  " + word;
        } else {
            line += " " + word;
        }
    }
    lines.push_back(line);
    return lines;
}

std::vector<std::string> RowsInUnitsNote(const std::string& name, std::size_t rows, std::size_t units)
{
    // No units means no figures to explain, and equal counts mean one row to each unit.
    if (units == 0 || rows == units)
        return {};
    return NoteLines(name, Format("%zu rows, its figures over %zu transaction%s", rows, units, units == 1 ? "" : "s"));
}

std::string TooFewBlocks(std::size_t blocks, double confidence)
{
    return Format("too few blocks for an interval (%zu; it takes %zu)", blocks,
                  FewestBlocksForInterval(confidence));
}

std::string OverBlocks(std::size_t blocks, double coverage)
{
    // A coverage of 0 is left out; 0.979 reads "97.9%".
    return coverage > 0 ? Format("over %zu blocks, coverage %.1f%%", blocks, coverage * 100)
                        : Format("over %zu blocks", blocks);
}
