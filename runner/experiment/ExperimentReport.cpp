#include "runner/experiment/ExperimentReport.h"

#include "platform/TerminalText.h"
#include "runner/report/ReportText.h"
#include "runner/report/SavedRunFormat.h"
#include "runner/report/Verdict.h"
#include "runner/stats/Percentiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <climits>
#include <cstdint>
namespace {

// What all of an experiment's intervals hold together with.
constexpr double ExperimentConfidence = 0.95;

// "95%", "97.5%", "98.33%".
std::string Percent(double share)
{
    return Format("%.4g%%", share * 100);
}

// Which blocks every client of every cell finished: made all of its inserts in, whatever their result.
// A cell without an outcome (its worker failed) is left out; without any outcome, none finished.
std::vector<bool> FinishedBlocks(const ExperimentPlan& plan, const std::vector<CellOutcome>& outcomes)
{
    const bool anyOutcome = std::any_of(outcomes.begin(), outcomes.end(),
                                        [](const CellOutcome& cell) { return !cell.Clients.empty(); });
    std::vector<bool> finished(static_cast<std::size_t>(plan.Blocks), anyOutcome);
    for (const CellOutcome& cell : outcomes) {
        for (const ClientOutcome& client : cell.Clients) {
            std::vector<int> made(finished.size(), 0);
            for (const InsertRecord& record : client.Records)
                ++made[static_cast<std::size_t>(record.Index / plan.BlockRows)];
            for (std::size_t block = 0; block < finished.size(); ++block)
                finished[block] = finished[block] && made[block] == plan.BlockRows;
        }
    }
    return finished;
}

// The time a cell's turns took: in each finished block, from its first insert's start to its last
// one's end, over all its clients.
double TurnsSeconds(const ExperimentPlan& plan, const std::vector<bool>& finished,
                    const std::vector<InsertRecord>& records)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> spans(finished.size(), {INT64_MAX, INT64_MIN});
    for (const InsertRecord& record : records) {
        auto& [from, to] = spans[static_cast<std::size_t>(record.Index / plan.BlockRows)];
        from = std::min(from, record.StartedAtUs);
        to = std::max(to, record.StartedAtUs + record.TotalUs);
    }
    std::int64_t turnsUs = 0;
    for (const auto& [from, to] : spans)
        if (from < to)
            turnsUs += to - from;
    return static_cast<double>(turnsUs) / 1e6;
}

// The cell's figures, its clients' records moved out of outcome: a long experiment holds them once.
CellResult CellOver(const ExperimentPlan& plan, const std::vector<bool>& finished, const PreparedCell& cell,
                    CellOutcome& outcome)
{
    CellResult result;
    result.Name = cell.Cell->Name;
    result.Values = cell.Cell->Values;
    result.Writing = cell.Cell->Writing;
    if (!outcome.Clients.empty())
        result.Facts = outcome.Clients.front().Facts;
    const auto blockOf = [&](const InsertRecord& record) {
        return static_cast<std::size_t>(record.Index / plan.BlockRows);
    };
    std::vector<InsertRecord> records;
    std::vector<std::vector<std::int64_t>> blocks(finished.size());
    for (ClientOutcome& client : outcome.Clients) {
        for (const InsertRecord& record : client.Records)
            result.AllCommitted = result.AllCommitted && record.Result == InsertResult::Inserted;
        std::erase_if(client.Records, [&](const InsertRecord& record) { return !finished[blockOf(record)]; });
        if (records.empty()) {
            records = std::move(client.Records);
        } else {
            records.insert(records.end(), client.Records.begin(), client.Records.end());
            std::vector<InsertRecord>().swap(client.Records);
        }
    }
    for (const InsertRecord& record : records) {
        const std::size_t block = blockOf(record);
        if (record.Result == InsertResult::Inserted && record.EndsUnit()) {
            const std::int64_t rowUs = RowTimeUs(record.UnitTimeUs(), record.UnitRows);
            result.Units.push_back({record.UnitTimeUs(), record.UnitRows});
            result.TimesUs.push_back(rowUs);
            blocks[block].push_back(rowUs);
        }
    }
    // Each cell has a database of its own, whose page counters are its clients' alone.
    result.Statistics =
        ComputeLoadStatistics(records, cell.BytesPerRow, static_cast<int>(outcome.Clients.size()),
                              EngineOverTheBlocks(outcome.Clients, finished));
    // By the clock, the cell's own turns count, not the other cells' turns between them.
    RunStatistics& total = result.Statistics.Total;
    total.WallSeconds = TurnsSeconds(plan, finished, records);
    total.RowsPerWallSecond =
        total.WallSeconds > 0 ? static_cast<double>(total.Committed) / total.WallSeconds : 0;
    for (std::size_t block = 0; block < blocks.size(); ++block)
        if (finished[block])
            result.BlockMediansUs.push_back(blocks[block].empty() ? std::nullopt
                                                                  : std::optional(MedianOf(blocks[block])));
    return result;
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

ExperimentResult ExperimentResults(const ExperimentPlan& plan, const std::vector<PreparedCell>& cells,
                                   std::vector<CellOutcome> outcomes)
{
    ExperimentResult result;
    const std::vector<bool> finished = FinishedBlocks(plan, outcomes);
    result.BlocksRun = static_cast<int>(std::count(finished.begin(), finished.end(), true));
    for (std::size_t i = 0; i < cells.size(); ++i)
        result.Cells.push_back(CellOver(plan, finished, cells[i], outcomes[i]));
    // Block by block against the baseline, over the finished blocks both committed inserts in; the
    // intervals of all the cells hold together.
    const double confidence = ConfidenceOfEach(ExperimentConfidence, result.Cells.size() - 1);
    const CellResult& baseline = result.Cells.front();
    for (std::size_t i = 1; i < result.Cells.size(); ++i)
        result.Cells[i].Ratio = RatioOverBlocks(baseline.BlockMediansUs, result.Cells[i].BlockMediansUs, confidence);
    return result;
}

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
    lines.push_back(FitColumns("cell", width) + Format(row, "inserts", "median_us", "p99_us", "writes",
                                                       ratioWidth, ratioHeading.c_str(), "blocks"));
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

QJsonValue OrNull(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonObject CellObject(const CellResult& cell)
{
    QJsonObject values;
    for (const auto& [name, value] : cell.Values)
        values.insert(QText(name), QText(value));
    QJsonArray blocks;
    for (const std::optional<double>& median : cell.BlockMediansUs)
        blocks.append(OrNull(median));
    QJsonObject object{
        {"cell", values}, {"writing", WritingObject(cell.Writing, cell.Statistics.Total.BlobBytesPerRow)}, {"block_medians_us", blocks}};
    if (!cell.Failure.empty())
        object.insert("failure", QText(cell.Failure));
    // Which Firebird the cell's database had, as the cells of an experiment across engines differ.
    if (cell.Facts)
        object.insert("database",
                      QJsonObject{{"server_version", QText(cell.Facts->EngineVersion)},
                                  {"ods_version", QText(cell.Facts->OdsVersion)}});
    WriteFigures(cell.Name, cell.Statistics, cell.Units, object);
    if (cell.Ratio)
        object.insert(
            "ratio_to_baseline",
            QJsonObject{{"ratio", cell.Ratio->Ratio},
                        {"low", OrNull(cell.Ratio->Low)},
                        {"high", OrNull(cell.Ratio->High)},
                        {"blocks", static_cast<qint64>(cell.Ratio->Blocks)},
                        {"confidence", cell.Ratio->Confidence},
                        {"coverage", cell.Ratio->Low ? QJsonValue(cell.Ratio->Coverage) : QJsonValue()}});
    return object;
}

}  // namespace

std::vector<SavedRun> CellsAsRuns(const ExperimentResult& result)
{
    std::vector<SavedRun> runs;
    for (const CellResult& cell : result.Cells) {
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

std::string ExperimentJson(const ExperimentPlan& plan, const ExperimentResult& result,
                           const RunDescription& run)
{
    QJsonArray cells;
    for (const CellResult& cell : result.Cells)
        cells.append(CellObject(cell));
    QJsonObject document = DocumentHead(run);
    document.insert("kind", "experiment");
    document.insert("blocks", plan.Blocks);
    document.insert("blocks_run", result.BlocksRun);
    document.insert("block_rows", plan.BlockRows);
    document.insert("cells", cells);
    document.insert("failure", result.Failure.empty() ? QJsonValue() : QText(result.Failure));
    return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}
