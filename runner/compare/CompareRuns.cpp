/*
 * Writes the comparison as lines of text, in the runs' order, with the first run as the baseline.
 * It first settles whether the runs are all cells of one experiment, because that decides where
 * the verdicts come from and which caution closes the text. Two tables of figures follow, then a
 * verdict for each later run, then the set-up facts that differ. Cells of one experiment use the
 * ratio already attached to them; separate runs have theirs computed here from their times.
 */
#include "runner/compare/CompareRuns.h"

#include "platform/TerminalText.h"
#include "runner/compare/PooledAgainstBlocks.h"
#include "runner/report/ReportText.h"
#include "runner/report/StatisticNames.h"
#include "runner/report/Verdict.h"
#include "runner/stats/Inference.h"
#include "runner/stats/Percentiles.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// The fewest samples of each run that a bootstrap interval of the median's ratio rests on.
constexpr std::size_t FewestSamplesForInterval = 20;

// Four decimals would print 0.00004 as 0.0000, which reads as an exact zero, so smaller values are
// given as a bound.
std::string PValue(double p)
{
    return p < 0.0001 ? "<0.0001" : Format("%.4f", p);
}

std::vector<double> AsDoubles(const std::vector<std::int64_t>& values)
{
    return {values.begin(), values.end()};
}

}  // namespace

namespace {

// The text is built by the caller before this is called, known or not, so it must be formed
// without reading a missing value.
std::string OrDash(bool known, const std::string& text)
{
    return known ? text : "-";
}

// A run's verdict against the baseline, and the line of figures under it.
std::vector<std::string> VerdictLines(const SavedRun& run, const SavedRun& baseline, bool oneExperiment)
{
    if (oneExperiment) {
        if (!run.BlockRatio)
            return {EscapeControls(run.Name) + ": no finished block with inserts of both, no ratio"};
        const BlockRatio& ratio = *run.BlockRatio;
        // Low alone decides whether an interval is shown, and High is read along with it, so the
        // two must be present together. Without them the ratio stands alone.
        const std::string interval =
            ratio.Low ? Format(" [%.3f, %.3f]", *ratio.Low, *ratio.High) : std::string();
        return {Verdict(run.Name, ratio.Ratio, ratio.Low, ratio.High,
                        TooFewBlocks(ratio.Blocks, ratio.Confidence)),
                Format("  median ratio %.3f%s, ", ratio.Ratio, interval.c_str()) +
                    OverBlocks(ratio.Blocks, ratio.Coverage) +
                    Format(", block quartiles %.3f to %.3f", ratio.LowerQuartile, ratio.UpperQuartile)};
    }
    if (run.TimesUs.empty() || baseline.TimesUs.empty())
        return {EscapeControls(run.Name) + ": no committed inserts to compare"};
    // A transaction of many rows is one sample: a run of a few of them gives a median but no
    // interval that holds its coverage.
    const std::size_t samples = std::min(run.TimesUs.size(), baseline.TimesUs.size());
    // The smaller of the two runs decides: 500 transactions against 12 count as 12, below 20, so
    // the verdict carries the ratio and the reason why it has no interval.
    if (samples < FewestSamplesForInterval) {
        const double ratio = MedianOf(run.TimesUs) / MedianOf(baseline.TimesUs);
        const std::string without = Format("too few transactions for an interval (%zu; it takes %zu)",
                                           samples, FewestSamplesForInterval);
        return {Verdict(run.Name, ratio, std::nullopt, std::nullopt, without),
                Format("  median ratio %.3f, of the separate runs' transactions", ratio)};
    }
    // The baseline comes first here but second in the Mann-Whitney call below. The ratio is the
    // run's median over the baseline's, as in the short case above, so above 1 means the run was
    // slower.
    const RatioInterval ratio = BootstrapMedianRatio(baseline.TimesUs, run.TimesUs);
    const double p = MannWhitney(AsDoubles(run.TimesUs), AsDoubles(baseline.TimesUs)).P;
    return {
        Verdict(run.Name, ratio.Ratio, ratio.Low, ratio.High, ""),
        Format("  median ratio %.3f [%.3f, %.3f], bootstrap over separate runs' inserts, Mann-Whitney p %s",
               ratio.Ratio, ratio.Low, ratio.High, PValue(p).c_str())};
}

}  // namespace

// There must be at least one run: the first is read without a check, as the baseline and as the
// experiment the others are matched against. An empty experiment name marks a run of its own, so
// such runs never count as cells of one experiment, even though their names are equal.
std::vector<std::string> CompareLines(const std::vector<SavedRun>& runs, const std::string& highlightOn,
                                      const std::string& highlightOff)
{
    std::vector<std::string> lines;
    // The cells of one experiment keep the ratios it made block by block.
    const bool oneExperiment = !runs.front().Experiment.empty() &&
        std::all_of(runs.begin(), runs.end(),
                    [&](const SavedRun& run) { return run.Experiment == runs.front().Experiment; });
    std::vector<std::string> runNames;
    for (const SavedRun& run : runs)
        runNames.push_back(run.Name);
    // Both tables share this width, so their name columns line up.
    const std::size_t width = NameColumn(runNames, "run", 40);

    // The heading and the rows go through the same format, and so the figures are turned into
    // strings first. Their temporaries live until the call ends, which keeps the c_str() pointers
    // valid.
    const char* const times = " %7s %10s %8s %8s %10s %7s";
    lines.push_back(FitColumns("run", width) +
                    Format(times, "inserts", InMicroseconds(Statistic::Median).c_str(),
                           InMicroseconds(Statistic::P90).c_str(), InMicroseconds(Statistic::P99).c_str(),
                           InMicroseconds(Statistic::Mean).c_str(), "writes"));
    for (const SavedRun& run : runs) {
        // The first figure counts rows while the median and percentiles are taken over the timed
        // units, which may hold several rows each. The page writes use value_or because their text
        // is formed even when a dash is printed in its place.
        const std::string figures = run.TimesUs.empty()
            ? Format(" %7s  %s", "0", "no committed inserts")
            : Format(times, std::to_string(run.Rows).c_str(), Format("%.0f", MedianOf(run.TimesUs)).c_str(),
                     std::to_string(run.P90).c_str(), std::to_string(run.P99).c_str(),
                     Format("%.1f", run.Mean).c_str(),
                     OrDash(run.PageWritesPerInsert.has_value(),
                            Format("%.1f", run.PageWritesPerInsert.value_or(0)))
                         .c_str());
        for (std::string& line : TableRow(run.Name, width, figures))
            lines.push_back(std::move(line));
    }
    for (const SavedRun& run : runs)
        for (std::string& line : RowsInUnitsNote(run.Name, run.Rows, run.TimesUs.size()))
            lines.push_back(std::move(line));
    // An experiment's verdicts take the blocks' ratios; where the pooled medians above lean the other
    // way, say so.
    if (oneExperiment)
        for (std::size_t i = 1; i < runs.size(); ++i)
            if (runs[i].BlockRatio)
                for (std::string& line : PooledAgainstBlocksNote(runs[i].Name, runs[i].TimesUs,
                                                                 runs.front().TimesUs, *runs[i].BlockRatio))
                    lines.push_back(std::move(line));
    lines.emplace_back();
    const char* const rates = " %13s %13s %8s %19s";
    lines.push_back(FitColumns("run", width) +
                    Format(rates, "rows/s calls", "rows/s clock", "MB/s",
                           ("id/row/commit " + std::string(Statistic::P50.Text)).c_str()));
    // Rates of a run that committed nothing print as dashes, not as zeros that would read as
    // measurements. The wall clock rate has a test of its own: it is shown only when above zero.
    for (const SavedRun& run : runs) {
        const bool committed = !run.TimesUs.empty();
        const std::string steps =
            Format("%lld/%lld/%lld", static_cast<long long>(run.DrawIdP50),
                   static_cast<long long>(run.SendRowP50), static_cast<long long>(run.CommitP50));
        const std::string figures =
            Format(rates, OrDash(committed, Format("%.1f", run.RowsPerSecond)).c_str(),
                   OrDash(run.RowsPerWallSecond > 0, Format("%.1f", run.RowsPerWallSecond)).c_str(),
                   OrDash(committed, Format("%.2f", run.MegabytesPerSecond)).c_str(),
                   OrDash(committed, steps).c_str());
        for (std::string& line : TableRow(run.Name, width, figures))
            lines.push_back(std::move(line));
    }
    lines.emplace_back();
    lines.push_back("Against the baseline, " + EscapeControls(runs.front().Name) + ":");
    for (std::size_t i = 1; i < runs.size(); ++i)
        for (std::string& line : VerdictLines(runs[i], runs.front(), oneExperiment))
            lines.push_back("  " + std::move(line));

    // Names are gathered from all the runs, so a fact that only one of them recorded is compared
    // too. The set also lists them once each and in alphabetical order.
    std::set<std::string> names;
    for (const SavedRun& run : runs)
        for (const auto& fact : run.SetUp)
            names.insert(fact.first);
    std::vector<std::string> differing;
    for (const std::string& name : names) {
        std::string values;
        std::set<std::string> distinct;
        // A missing fact and an empty one are kept apart, as (none) and a pair of quotes, and so
        // count as a difference. Values a, a and (none) give the line "a | a | (none)" with two
        // distinct entries, so the fact is listed; a, a and a are left out.
        for (const SavedRun& run : runs) {
            const auto fact = run.SetUp.find(name);
            const std::string value = fact == run.SetUp.end() ? "(none)"
                : fact->second.empty()                        ? "\"\""
                                                              : EscapeControls(fact->second);
            distinct.insert(value);
            values += (values.empty() ? "" : " | ") + value;
        }
        if (distinct.size() > 1)
            differing.push_back("  " + highlightOn + EscapeControls(name) + highlightOff + ": " + values);
    }
    lines.emplace_back();
    if (differing.empty()) {
        lines.push_back("the runs' set-ups do not differ in any fact they recorded");
    } else {
        lines.push_back("the set-ups differ in (values in the runs' order):");
        lines.insert(lines.end(), differing.begin(), differing.end());
    }
    // The closing words must match the branch that VerdictLines took, since they explain why a
    // p-value is there or not. A single run outside an experiment gets neither text.
    if (oneExperiment) {
        lines.emplace_back();
        lines.push_back(
            "The cells ran interleaved in blocks in one experiment: each ratio is the experiment's own,");
        lines.push_back(
            "made block by block, and no p-value is given for inserts that are not independent of each");
        lines.push_back("other.");
    } else if (runs.size() > 1) {
        lines.emplace_back();
        lines.push_back("These are separate runs, made one after the other:");
        lines.push_back(
            "the machine's drift between them cannot be excluded, and inserts come in bursts rather than");
        lines.push_back(
            "one by one, so the interval and the p-value take the runs to be steadier than they are.");
        lines.push_back("Interleave the set-ups with --vary to tell them apart.");
    }
    return lines;
}
