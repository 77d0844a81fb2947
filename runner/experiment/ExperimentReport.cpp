#include "runner/experiment/ExperimentReport.h"

#include "platform/TerminalText.h"
#include "runner/report/ReportText.h"
#include "runner/report/SavedRunFormat.h"
#include "runner/report/StatisticNames.h"
#include "runner/report/Verdict.h"
#include "runner/stats/Percentiles.h"

#include <algorithm>
#include <cstdint>

namespace {

// "95%", "97.5%", "98.33%".
std::string Percent(double share)
{
    return Format("%.4g%%", share * 100);
}

std::string RatioText(const CellResult& cell, bool baseline)
{
    if (baseline)
        return "1 (baseline)";
    if (!cell.Ratio)
        return "-";
    if (!cell.Ratio->Low)
        return Format("%.3f", cell.Ratio->Ratio);
    return Format("%.3f [%.3f, %.3f]", cell.Ratio->Ratio, *cell.Ratio->Low, *cell.Ratio->High);
}

}  // namespace

std::vector<std::string> ExperimentLines(const ExperimentPlan& plan, const ExperimentResult& result,
                                         bool interrupted)
{
    const std::vector<CellResult>& cells = result.Cells;
    std::vector<std::string> lines;
    const std::string blocks = result.BlocksRun == plan.Blocks
        ? std::to_string(plan.Blocks)
        : std::to_string(result.BlocksRun) + " of " + std::to_string(plan.Blocks);
    lines.push_back(Format("--- %zu cells, %s blocks of %d rows a client, interleaved%s ---", cells.size(),
                           blocks.c_str(), plan.BlockRows, interrupted ? ", interrupted" : ""));
    std::vector<std::string> names;
    for (const CellResult& cell : cells)
        names.push_back(cell.Name);
    const std::size_t width = NameColumn(names, "cell", 34);
    const double each = ConfidenceOfEach(ExperimentConfidence, cells.size() - 1);
    const std::string ratioHeading = "median ratio [" + Percent(each) + " CI]";
    const char* const row = " %7s %10s %8s %7s  %-*s %6s";
    const int ratioWidth = static_cast<int>(std::max<std::size_t>(21, ratioHeading.size()));
    lines.push_back(FitColumns("cell", width) +
                    Format(row, "inserts", InMicroseconds(Statistic::Median).c_str(),
                           InMicroseconds(Statistic::P99).c_str(), "writes", ratioWidth, ratioHeading.c_str(),
                           "blocks"));
    for (const CellResult& cell : cells) {
        const bool baseline = &cell == &cells.front();
        const std::optional<double> pageWrites = PageWritesPerInsert(cell.Statistics);
        const std::string figures =
            Format(row, std::to_string(cell.Statistics.Total.Committed).c_str(),
                   cell.TimesUs.empty() ? "-" : Format("%.0f", MedianOf(cell.TimesUs)).c_str(),
                   std::to_string(cell.Statistics.Total.P99).c_str(),
                   pageWrites ? Format("%.1f", *pageWrites).c_str() : "-", ratioWidth,
                   RatioText(cell, baseline).c_str(),
                   baseline || !cell.Ratio ? "" : std::to_string(cell.Ratio->Blocks).c_str());
        for (std::string& line : TableRow(cell.Name, width, figures))
            lines.push_back(std::move(line));
    }
    lines.emplace_back();
    for (std::size_t i = 1; i < cells.size(); ++i) {
        const CellResult& cell = cells[i];
        if (!cell.Failure.empty()) {
            lines.push_back(EscapeControls(cell.Name) + ": no figures, its worker failed");
            continue;
        }
        if (!cell.Ratio) {
            lines.push_back(EscapeControls(cell.Name) + ": no finished block with inserts of both, no ratio");
            continue;
        }
        lines.push_back(Verdict(cell.Name, cell.Ratio->Ratio, cell.Ratio->Low, cell.Ratio->High,
                                TooFewBlocks(cell.Ratio->Blocks, cell.Ratio->Confidence)));
    }
    lines.emplace_back();
    const Writer writer = plan.Cells.front().Writing.WrittenBy();
    const bool oneWriter = std::all_of(plan.Cells.begin(), plan.Cells.end(), [writer](const ExperimentCell& cell) {
        return cell.Writing.WrittenBy() == writer;
    });
    if (oneWriter)
        lines.push_back(writer == Writer::Window ? "Every cell wrote through the window's insert."
                                                 : "Every cell wrote through the runner's writer.");
    lines.push_back(
        "The ratio is the median over the blocks of each block's median against the baseline's in");
    lines.push_back(
        "the same block: the cells took their turns in every block, so the machine's drift touched");
    lines.push_back(
        "them alike, and a burst inside one block does not move it. Its interval comes from the");
    lines.push_back(
        "order statistics of the blocks' ratios and holds its coverage for any distribution of them.");
    const std::size_t fewest = FewestBlocksForInterval(each);
    if (cells.size() > 2) {
        lines.push_back(Format("With %zu cells against one baseline, each interval is of %s (Bonferroni's "
                               "correction), so",
                               cells.size() - 1, Percent(each).c_str()));
        lines.push_back(Format("that all of them hold together at %s; each takes at least %zu finished blocks. "
                               "An interval",
                               Percent(ExperimentConfidence).c_str(), fewest));
        lines.push_back("without 1 is a difference between the set-ups.");
    } else {
        lines.push_back(Format("The interval is of %s and takes at least %zu finished blocks. An interval "
                               "without 1 is a",
                               Percent(each).c_str(), fewest));
        lines.push_back("difference between the set-ups.");
    }
    const bool onServer = std::any_of(plan.Cells.begin(), plan.Cells.end(),
                                      [](const ExperimentCell& cell) { return cell.OnServer; });
    if (plan.EnginesVaried() && onServer) {
        lines.emplace_back();
        lines.push_back(
            "The mode=server cells reach the server of --server, whichever their engine: there the");
        lines.push_back("engine is the client library's, and the server's own Firebird is the same for all.");
    }
    return lines;
}

namespace {

SavedCell SavedCellOf(const CellResult& cell)
{
    SavedCell saved;
    saved.Values = cell.Values;
    saved.Writing = SavedWritingOf(cell.Writing, cell.Statistics.Total.BlobBytesPerRow);
    saved.BlockMediansUs = cell.BlockMediansUs;
    saved.Failure = cell.Failure;
    if (cell.Facts)
        saved.Facts = SavedCell::Database{cell.Facts->EngineVersion, cell.Facts->OdsVersion};
    saved.Figures = SavedFiguresOf(cell.Name, cell.Statistics, cell.Units);
    if (cell.Ratio) {
        const BlockRatio& r = *cell.Ratio;
        // A coverage is an interval's.
        saved.RatioToBaseline =
            SavedCell::Ratio{r.Ratio,      r.Low,
                             r.High,       static_cast<std::int64_t>(r.Blocks),
                             r.Confidence, r.Low ? std::optional(r.Coverage) : std::nullopt};
    }
    return saved;
}

}  // namespace

SavedExperiment SavedExperimentOf(const ExperimentPlan& plan, const ExperimentResult& result,
                                  const RunDescription& run)
{
    SavedExperiment saved;
    saved.Head = SavedHeadOf(run);
    saved.Blocks = plan.Blocks;
    saved.BlocksRun = result.BlocksRun;
    saved.BlockRows = plan.BlockRows;
    for (const CellResult& cell : result.Cells)
        saved.Cells.push_back(SavedCellOf(cell));
    if (!result.Failure.empty())
        saved.Failure = result.Failure;
    return saved;
}

std::string ExperimentJson(const ExperimentPlan& plan, const ExperimentResult& result,
                           const RunDescription& run)
{
    return SavedRunJson(SavedExperimentOf(plan, result, run));
}

std::vector<SavedRun> CellsAsRuns(const ExperimentResult& result)
{
    // As compare takes them from the document, so the plot shows what compare would.
    SavedExperiment cells;
    for (const CellResult& cell : result.Cells)
        cells.Cells.push_back(SavedCellOf(cell));
    return SavedRunsOf(cells, "");
}
