#include "runner/compare/CompareRuns.h"

#include "platform/TerminalText.h"
#include "runner/report/ReportText.h"
#include "runner/stats/Inference.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

std::string PValue(double p)
{
    return p < 0.0001 ? "<0.0001" : Format("%.4f", p);
}

std::vector<double> AsDoubles(const std::vector<std::int64_t>& values)
{
    return {values.begin(), values.end()};
}

}  // namespace

std::vector<std::string> CompareLines(const std::vector<SavedRun>& runs, const std::string& highlightOn,
                                      const std::string& highlightOff)
{
    std::vector<std::string> lines;
    // The cells of one experiment keep the ratios it made block by block.
    const bool oneExperiment = !runs.front().Experiment.empty() &&
        std::all_of(runs.begin(), runs.end(),
                    [&](const SavedRun& run) { return run.Experiment == runs.front().Experiment; });
    lines.push_back(Format("%-40s %8s %9s %9s %9s %10s %8s %7s %20s %8s  %-26s %s", "run", "inserts",
                           "p50_us", "p90_us", "p99_us", "mean_us", "rows/s", "MB/s", "id/row/commit p50",
                           "writes", "median ratio [95% CI]", "p (Mann-Whitney)"));
    const SavedRun& baseline = runs.front();
    for (const SavedRun& run : runs) {
        std::string against = "1 (baseline)";
        std::string p;
        if (&run != &baseline && oneExperiment) {
            against = run.BlockRatio ? Format("%.3f [%.3f, %.3f]", run.BlockRatio->Ratio, run.BlockRatio->Low,
                                              run.BlockRatio->High)
                                     : "(too few inserts)";
        } else if (&run != &baseline) {
            if (run.TimesUs.empty() || baseline.TimesUs.empty()) {
                against = "(no committed inserts)";
            } else {
                const RatioInterval ratio = BootstrapMedianRatio(baseline.TimesUs, run.TimesUs);
                against = Format("%.3f [%.3f, %.3f]", ratio.Ratio, ratio.Low, ratio.High);
                p = PValue(MannWhitney(AsDoubles(run.TimesUs), AsDoubles(baseline.TimesUs)).P);
            }
        }
        const std::string writes = run.PageWritesPerInsert ? Format("%.1f", *run.PageWritesPerInsert) : "-";
        const std::string steps =
            Format("%lld/%lld/%lld", static_cast<long long>(run.DrawIdP50),
                   static_cast<long long>(run.SendRowP50), static_cast<long long>(run.CommitP50));
        lines.push_back(Format("%s %8zu %9lld %9lld %9lld %10.1f %8.1f %7.2f %20s %8s  %-26s %s",
                               FitColumns(EscapeControls(run.Name), 40).c_str(), run.TimesUs.size(),
                               static_cast<long long>(run.P50), static_cast<long long>(run.P90),
                               static_cast<long long>(run.P99), run.Mean, run.RowsPerSecond,
                               run.MegabytesPerSecond, steps.c_str(), writes.c_str(), against.c_str(),
                               p.c_str()));
    }

    std::set<std::string> names;
    for (const SavedRun& run : runs)
        for (const auto& fact : run.SetUp)
            names.insert(fact.first);
    std::vector<std::string> differing;
    for (const std::string& name : names) {
        std::string values;
        std::set<std::string> distinct;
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
    if (oneExperiment) {
        lines.emplace_back();
        lines.push_back(
            "The cells ran interleaved in blocks in one experiment: each ratio is the experiment's own, "
            "made block by block,");
        lines.push_back("and no p-value is given for inserts that are not independent of each other.");
    } else if (runs.size() > 1) {
        lines.emplace_back();
        lines.push_back(
            "These are separate runs, made one after the other: the machine's drift between them cannot "
            "be excluded,");
        lines.push_back(
            "and inserts come in bursts rather than one by one, so the interval and the p-value take the "
            "runs to be");
        lines.push_back("steadier than they are. Interleave the set-ups with --vary to tell them apart.");
    }
    return lines;
}
