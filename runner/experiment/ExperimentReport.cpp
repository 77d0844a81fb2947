#include "runner/experiment/ExperimentReport.h"

#include "runner/report/ReportText.h"
#include "runner/report/SavedRunFormat.h"
#include "runner/stats/Percentiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
std::vector<CellResult> ExperimentResults(const ExperimentPlan& plan, const std::vector<PreparedCell>& cells,
                                          const std::vector<CellOutcome>& outcomes)
{
    std::vector<CellResult> results;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        CellResult result;
        result.Name = cells[i].Cell->Name;
        result.Values = cells[i].Cell->Values;
        std::vector<InsertRecord> records;
        std::vector<std::vector<std::int64_t>> blocks(static_cast<std::size_t>(plan.Blocks));
        for (const ClientOutcome& client : outcomes[i].Clients) {
            records.insert(records.end(), client.Records.begin(), client.Records.end());
            for (const InsertRecord& record : client.Records)
                if (record.Result == InsertResult::Inserted) {
                    result.TimesUs.push_back(record.TotalUs);
                    blocks[static_cast<std::size_t>(record.Index / plan.BlockRows)].push_back(record.TotalUs);
                }
        }
        // Each cell has a database of its own, whose page counters are its clients' alone.
        result.Statistics = ComputeLoadStatistics(records, cells[i].Payload->BytesPerRow(),
                                                  static_cast<int>(outcomes[i].Clients.size()),
                                                  EngineOverTheRun(outcomes[i].Clients));
        for (const std::vector<std::int64_t>& block : blocks)
            result.BlockMediansUs.push_back(block.empty() ? 0 : MedianOf(block));
        results.push_back(std::move(result));
    }
    // Block by block against the baseline, over the blocks both made inserts in.
    const CellResult& baseline = results.front();
    for (std::size_t i = 1; i < results.size(); ++i) {
        std::vector<double> ratios;
        for (std::size_t block = 0; block < baseline.BlockMediansUs.size(); ++block)
            if (baseline.BlockMediansUs[block] > 0 && results[i].BlockMediansUs[block] > 0)
                ratios.push_back(results[i].BlockMediansUs[block] / baseline.BlockMediansUs[block]);
        if (!ratios.empty())
            results[i].Ratio = BootstrapBlockRatio(ratios);
    }
    return results;
}

std::vector<std::string> ExperimentLines(const ExperimentPlan& plan, const std::vector<CellResult>& results,
                                         bool interrupted)
{
    std::vector<std::string> lines;
    lines.push_back(Format("--- %zu cells, %d blocks of %d rows a client, interleaved%s ---", results.size(),
                           plan.Blocks, plan.BlockRows, interrupted ? ", interrupted" : ""));
    lines.push_back(Format("%-40s %8s %10s %10s %10s  %-26s %s", "cell", "inserts", "median_us", "p99_us",
                           "mean_us", "median ratio [95% CI]", "page writes/insert"));
    for (const CellResult& cell : results) {
        const std::string ratio = &cell == &results.front() ? "1 (baseline)"
            : cell.Ratio ? Format("%.3f [%.3f, %.3f]", cell.Ratio->Ratio, cell.Ratio->Low, cell.Ratio->High)
                         : "(too few inserts)";
        const std::optional<double> pageWrites = PageWritesPerInsert(cell.Statistics);
        const std::string writes = pageWrites ? Format("%.1f", *pageWrites) : "-";
        lines.push_back(Format("%-40s %8zu %10.0f %10lld %10.1f  %-26s %s", cell.Name.substr(0, 40).c_str(),
                               cell.TimesUs.size(), cell.TimesUs.empty() ? 0.0 : MedianOf(cell.TimesUs),
                               static_cast<long long>(cell.Statistics.Total.P99), cell.Statistics.Total.Mean,
                               ratio.c_str(), writes.c_str()));
    }
    lines.push_back(
        "The ratio is the median over the blocks of each block's median against the baseline's in the "
        "same block,");
    lines.push_back(
        "with a 95% bootstrap interval over the blocks: the cells took their turns in every block, so "
        "the machine's");
    lines.push_back(
        "drift touched them alike, and a burst inside one block moves the interval little. An interval "
        "without 1 is a");
    lines.push_back("difference between the set-ups.");
    return lines;
}

namespace {

QJsonObject CellObject(const CellResult& cell)
{
    QJsonObject values;
    for (const auto& [name, value] : cell.Values)
        values.insert(QText(name), QText(value));
    QJsonArray blocks;
    for (const double median : cell.BlockMediansUs)
        blocks.append(median);
    QJsonObject object{{"cell", values}, {"block_medians_us", blocks}};
    WriteFigures(cell.Name, cell.Statistics, cell.TimesUs, object);
    if (cell.Ratio)
        object.insert(
            "ratio_to_baseline",
            QJsonObject{{"ratio", cell.Ratio->Ratio}, {"low", cell.Ratio->Low}, {"high", cell.Ratio->High}});
    return object;
}

}  // namespace

std::vector<SavedRun> CellsAsRuns(const std::vector<CellResult>& results)
{
    std::vector<SavedRun> runs;
    for (const CellResult& cell : results) {
        // Read back from what the file keeps, so the plot shows what compare would.
        SavedRun run;
        static_cast<SavedFigures&>(run) = ReadFigures(CellObject(cell));
        run.Name = cell.Name;
        for (const auto& [name, value] : cell.Values)
            run.SetUp["cell." + name] = value;
        runs.push_back(std::move(run));
    }
    return runs;
}

std::string ExperimentJson(const ExperimentPlan& plan, const std::vector<CellResult>& results,
                           const RunDescription& run)
{
    QJsonArray cells;
    for (const CellResult& cell : results)
        cells.append(CellObject(cell));
    QJsonObject document = DocumentHead(run);
    document.insert("kind", "experiment");
    document.insert("blocks", plan.Blocks);
    document.insert("block_rows", plan.BlockRows);
    document.insert("cells", cells);
    return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}
