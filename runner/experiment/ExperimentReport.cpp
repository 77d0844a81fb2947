/*
 * Turns an experiment's results into text for a reader and into the saved document.
 * ExperimentLines makes two passes over the cells, one for the column widths and one for the rows,
 * then adds notes and a verdict for each cell after the first. The saved side goes through
 * SavedCellOf for each cell, whether the whole experiment is wanted, its JSON, or just the cells
 * as runs for a plot. Both sides take the first cell as the baseline, so the order of the cells
 * has to stay that of the plan.
 */
#include "runner/experiment/ExperimentReport.h"

#include "platform/TerminalText.h"
#include "runner/compare/PooledAgainstBlocks.h"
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
    // A ratio can come without an interval. High is read on the strength of Low alone, so the two
    // have to be set together.
    if (!cell.Ratio->Low)
        return Format("%.3f", cell.Ratio->Ratio);
    return Format("%.3f [%.3f, %.3f]", cell.Ratio->Ratio, *cell.Ratio->Low, *cell.Ratio->High);
}

// The quartiles of the blocks' ratios.
std::string QuartilesText(const CellResult& cell)
{
    return cell.Ratio ? Format("%.3f..%.3f", cell.Ratio->LowerQuartile, cell.Ratio->UpperQuartile)
                      : std::string();
}

}  // namespace

// Needs at least one cell in both plan and result: front() is taken of each, and cells.size() - 1
// would wrap around for none.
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
    // One comparison for each cell but the baseline, the same count that the intervals themselves
    // were made with.
    const double each = ConfidenceOfEach(ExperimentConfidence, cells.size() - 1);
    const std::string ratioHeading = "ratio [" + Percent(each) + " CI]";
    const std::string quartilesHeading = "quartiles";
    std::vector<std::string> names;
    std::size_t ratioWidth = ratioHeading.size();
    std::size_t quartilesWidth = quartilesHeading.size();
    // The widths have to be known before the heading is made, so every cell's texts are made once
    // here to be measured and again for its row. The baseline is told by its address, not its
    // name.
    for (const CellResult& cell : cells) {
        names.push_back(cell.Name);
        ratioWidth = std::max(ratioWidth, RatioText(cell, &cell == &cells.front()).size());
        quartilesWidth = std::max(quartilesWidth, QuartilesText(cell).size());
    }
    // Each %-*s takes two arguments, a width and then the text; the width has to be an int, hence
    // the casts from size_t below.
    const char* const row = " %7s %9s %7s %6s %-*s %6s %-*s";
    const auto figuresOf = [&](const char* inserts, const char* median, const char* p99, const char* writes,
                               const std::string& ratio, const char* over, const std::string& quartiles) {
        return Format(row, inserts, median, p99, writes, static_cast<int>(ratioWidth), ratio.c_str(), over,
                      static_cast<int>(quartilesWidth), quartiles.c_str());
    };
    // Made before the name column, which gets what the figures leave. When the headings fit their
    // columns, a ratio column of 20 and a quartiles column of 12 make 42 + 20 + 12 = 74
    // characters, so the names get at most 26. Capping the length at 90 leaves them 10 at least
    // and keeps the unsigned subtraction from wrapping.
    const std::string heading =
        figuresOf("inserts", InMicroseconds(Statistic::Median).c_str(),
                  InMicroseconds(Statistic::P99).c_str(), "writes", ratioHeading, "blocks", quartilesHeading);
    // Within 100 columns: a name wider than what the figures leave gets a line of its own.
    const std::size_t width =
        std::min(NameColumn(names, "cell", 34), 100 - std::min<std::size_t>(heading.size(), 90));
    // The last column is padded on its right, so the heading's trailing blanks are cut off.
    lines.push_back(FitColumns("cell", width) + heading.substr(0, heading.find_last_not_of(' ') + 1));
    for (const CellResult& cell : cells) {
        const bool baseline = &cell == &cells.front();
        const std::optional<double> pageWrites = PageWritesPerInsert(cell.Statistics);
        // The c_str() pointers are into temporaries, which live until the whole call has returned;
        // they can't be kept in variables for a later one.
        const std::string figures = figuresOf(
            std::to_string(cell.Statistics.Total.Committed).c_str(),
            cell.TimesUs.empty() ? "-" : Format("%.0f", MedianOf(cell.TimesUs)).c_str(),
            std::to_string(cell.Statistics.Total.P99).c_str(),
            pageWrites ? Format("%.1f", *pageWrites).c_str() : "-", RatioText(cell, baseline),
            baseline || !cell.Ratio ? "" : std::to_string(cell.Ratio->Blocks).c_str(), QuartilesText(cell));
        for (std::string& line : TableRow(cell.Name, width, figures))
            lines.push_back(std::move(line));
    }
    for (const CellResult& cell : cells)
        for (std::string& line : RowsInUnitsNote(cell.Name, cell.Statistics.Total.Committed, cell.Units.size()))
            lines.push_back(std::move(line));
    // The verdicts take the blocks' ratios; where the pooled medians above lean the other way, say so.
    for (std::size_t i = 1; i < cells.size(); ++i)
        if (cells[i].Ratio)
            for (std::string& line : PooledAgainstBlocksNote(cells[i].Name, cells[i].TimesUs,
                                                             cells.front().TimesUs, *cells[i].Ratio))
                lines.push_back(std::move(line));
    lines.emplace_back();
    for (std::size_t i = 1; i < cells.size(); ++i) {
        const CellResult& cell = cells[i];
        // Asked before the ratio: a cell whose worker failed has no figures to make one of, and
        // would otherwise be put down to unfinished blocks.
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
    // How the ratio and its interval are made is the help's and the manual's to say; only what this
    // run's own figures need is said here.
    std::vector<std::string> notes;
    // The note is given only when one writer served every cell; with both in use nothing is said
    // here.
    const Writer writer = plan.Cells.front().Writing.WrittenBy();
    const bool oneWriter = std::all_of(plan.Cells.begin(), plan.Cells.end(), [writer](const ExperimentCell& cell) {
        return cell.Writing.WrittenBy() == writer;
    });
    if (oneWriter)
        notes.emplace_back(writer == Writer::Window ? "Every cell wrote through the window's insert."
                                                    : "Every cell wrote through the runner's writer.");
    // Two cells make a single comparison, which needs no correction. Three make two, each at 1 -
    // 0.05 / 2, so 97.5%.
    if (cells.size() > 2)
        notes.push_back(
            Format("Each interval is of %s (Bonferroni's correction), so that the %zu hold together "
                   "at %s.",
                   Percent(each).c_str(), cells.size() - 1, Percent(ExperimentConfidence).c_str()));
    if (!notes.empty()) {
        lines.emplace_back();
        lines.insert(lines.end(), notes.begin(), notes.end());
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

// The one place where a cell's result becomes its saved form, so that the document and the plot
// can't differ. What the cell lacks, such as facts or a ratio, is left unset.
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
        saved.BlockRatioQuartiles = SavedCell::Quartiles{r.LowerQuartile, r.UpperQuartile};
    }
    return saved;
}

}  // namespace

SavedExperiment SavedExperimentOf(const ExperimentPlan& plan, const ExperimentResult& result,
                                  const RunDescription& run)
{
    // Blocks is what was planned and BlocksRun what every client finished; after an early end the
    // second is the smaller.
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
    // Only the cells are filled in; the head and the block counts keep their defaults.
    for (const CellResult& cell : result.Cells)
        cells.Cells.push_back(SavedCellOf(cell));
    return SavedRunsOf(cells, "");
}
