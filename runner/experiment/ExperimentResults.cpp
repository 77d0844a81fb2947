#include "runner/experiment/ExperimentResults.h"

#include "runner/stats/Percentiles.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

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
        result.Cells[i].Ratio =
            RatioOverBlocks(baseline.BlockMediansUs, result.Cells[i].BlockMediansUs, confidence);
    return result;
}
