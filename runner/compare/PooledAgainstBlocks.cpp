#include "runner/compare/PooledAgainstBlocks.h"

#include "platform/TerminalText.h"
#include "runner/report/ReportText.h"
#include "runner/stats/Percentiles.h"

#include <sstream>

std::vector<std::string> PooledAgainstBlocksNote(const std::string& name,
                                                 const std::vector<std::int64_t>& cellUs,
                                                 const std::vector<std::int64_t>& baselineUs,
                                                 const BlockRatio& blocks)
{
    if (cellUs.empty() || baselineUs.empty())
        return {};
    const double pooled = MedianOf(cellUs) / MedianOf(baselineUs);
    if (!(pooled > 1 && blocks.Ratio < 1) && !(pooled < 1 && blocks.Ratio > 1))
        return {};
    const std::string note = EscapeControls(name) +
        Format(": pooled ratio %.3f; the verdict's %.3f compares medians within each block", pooled,
               blocks.Ratio);
    // A long name pushes the rest onto a line of its own, indented under it.
    std::vector<std::string> lines;
    std::string line;
    std::istringstream words(note);
    for (std::string word; words >> word;) {
        if (!line.empty() && ColumnsOf(line) + 1 + ColumnsOf(word) > 100) {
            lines.push_back(line);
            line = "  " + word;
        } else {
            line += (line.empty() ? "" : " ") + word;
        }
    }
    lines.push_back(line);
    return lines;
}
