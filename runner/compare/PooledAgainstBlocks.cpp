/*
 * Compares the direction of two ratios for the same cell, the pooled medians' and the blocks', and
 * yields a note only when they fall on opposite sides of 1.
 */
#include "runner/compare/PooledAgainstBlocks.h"

#include "runner/report/ReportText.h"
#include "runner/report/Verdict.h"
#include "runner/stats/Percentiles.h"

std::vector<std::string> PooledAgainstBlocksNote(const std::string& name,
                                                 const std::vector<std::int64_t>& cellUs,
                                                 const std::vector<std::int64_t>& baselineUs,
                                                 const BlockRatio& blocks)
{
    if (cellUs.empty() || baselineUs.empty())
        return {};
    const double pooled = MedianOf(cellUs) / MedianOf(baselineUs);
    // Pooled 1.040 against blocks' 0.970 gives the note; a ratio of exactly 1 on either side gives
    // none.
    if (!(pooled > 1 && blocks.Ratio < 1) && !(pooled < 1 && blocks.Ratio > 1))
        return {};
    return NoteLines(name, Format("pooled ratio %.3f; the verdict's %.3f compares medians within each block", pooled,
                                  blocks.Ratio));
}
