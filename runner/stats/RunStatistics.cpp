/*
 * Turns a run's insert records into its figures. ComputeRunStatistics makes one pass over the
 * records, sets the warm-ups aside, counts the others by result and gathers times, lags and
 * committed rows, from which the percentiles, means and rates are then worked out.
 * ComputeLoadStatistics calls it for all the records together and again for each client, then puts
 * the clients' summed rates in place of the total's own when there are several.
 * PageWritesPerInsert picks one figure from that result for comparing runs.
 */
#include "runner/stats/RunStatistics.h"

#include "runner/stats/Percentiles.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace {

// The member pointer lets one function serve all three steps. A record without a value for the
// step is left out rather than counted as 0, so Samples can be smaller than the number of
// committed rows.
RunStatistics::Step StepOf(const std::vector<const InsertRecord*>& committed,
                           std::optional<std::int64_t> InsertRecord::*step)
{
    std::vector<std::int64_t> times;
    for (const InsertRecord* record : committed)
        if (record->*step)
            times.push_back(*(record->*step));
    // Percentiles and the mean need at least one time, so a step that no insert reached keeps its
    // zeros, with Samples at 0 to tell it from a step that took no time.
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    // The percentiles rely on the sort above. The typed zero makes accumulate add in 64 bits,
    // where a plain 0 would add in int.
    return {NearestRankPercentile(times, 50), NearestRankPercentile(times, 99),
            static_cast<double>(std::accumulate(times.begin(), times.end(), std::int64_t{0})) /
                static_cast<double>(times.size()),
            times.size()};
}

// counts must not be empty, which SampledEngineOf checks before it calls. Counts of 2, 4, 4 and 10
// give a median of 4 and a mean of 5, so one costly insert shows in the mean alone.
RunStatistics::PerInsert PerInsertOf(std::vector<std::int64_t> counts)
{
    std::sort(counts.begin(), counts.end());
    return {MedianOf(counts),
            static_cast<double>(std::accumulate(counts.begin(), counts.end(), std::int64_t{0})) /
                static_cast<double>(counts.size())};
}

std::optional<RunStatistics::Engine> SampledEngineOf(const std::vector<const InsertRecord*>& committed)
{
    // The four lists grow together, one entry per sampled record, so the size of writes stands for
    // them all.
    std::vector<std::int64_t> writes, fetches, reads, marks;
    for (const InsertRecord* record : committed)
        if (record->Engine) {
            writes.push_back(record->Engine->Writes);
            fetches.push_back(record->Engine->Fetches);
            reads.push_back(record->Engine->Reads);
            marks.push_back(record->Engine->Marks);
        }
    if (writes.empty())
        return std::nullopt;
    return RunStatistics::Engine{writes.size(), PerInsertOf(writes), PerInsertOf(fetches), PerInsertOf(reads),
                                 PerInsertOf(marks)};
}

}  // namespace

RunStatistics ComputeRunStatistics(const std::vector<InsertRecord>& records, std::size_t blobBytesPerRow)
{
    RunStatistics statistics;
    statistics.BlobBytesPerRow = blobBytesPerRow;
    std::vector<std::int64_t> times;
    std::vector<const InsertRecord*> committed;
    std::vector<std::int64_t> lags;
    // Empty until the first record that is no warm-up, since 0 could be taken for a real start and
    // would then win every minimum.
    std::optional<std::int64_t> wallStartUs;
    std::int64_t wallEndUs = 0;
    std::int64_t insideUs = 0;
    for (const InsertRecord& record : records) {
        if (record.WarmUp) {
            ++statistics.WarmUps;
            continue;
        }
        // The first record is compared with itself. Rolled-back and raised calls stretch the wall
        // time too, because this comes before the switch.
        wallStartUs = std::min(wallStartUs.value_or(record.StartUs), record.StartUs);
        wallEndUs = std::max(wallEndUs, record.StartUs + record.TotalUs);
        switch (record.Result) {
        case InsertResult::Inserted:
            // A transaction of three rows adds three to committed but one time, at the row that
            // ends it. Its whole time goes into insideUs, so that rows over insideUs stays a true
            // rate: 10 rows in 5,000 us make 2,000 rows a second.
            if (record.EndsUnit()) {
                times.push_back(RowTimeUs(record.UnitTimeUs(), record.UnitRows));
                insideUs += record.UnitTimeUs();
            }
            committed.push_back(&record);
            if (record.LagUs)
                lags.push_back(*record.LagUs);
            break;
        case InsertResult::RolledBack:
            ++statistics.RolledBack;
            // Counted only within the rolled back, so Conflicts never exceeds RolledBack.
            statistics.Conflicts += record.Conflict ? 1 : 0;
            break;
        case InsertResult::Raised: ++statistics.Raised; break;
        }
    }
    statistics.Committed = committed.size();
    statistics.CommittedUnits = times.size();
    // With nothing but warm-ups, or no records, both ends are 0 and so is the wall time.
    statistics.WallSeconds = static_cast<double>(wallEndUs - wallStartUs.value_or(0)) / 1e6;
    // The percentiles, back() and front() below need at least one time. The counts and the wall
    // time are already set, and everything after this keeps its default.
    if (times.empty())
        return statistics;
    if (!lags.empty()) {
        std::sort(lags.begin(), lags.end());
        statistics.ScheduleLag =
            RunStatistics::Lag{NearestRankPercentile(lags, 50), NearestRankPercentile(lags, 99), lags.back()};
    }

    statistics.DrawId = StepOf(committed, &InsertRecord::DrawIdUs);
    statistics.SendRow = StepOf(committed, &InsertRecord::SendRowUs);
    statistics.Commit = StepOf(committed, &InsertRecord::CommitUs);
    statistics.SampledEngine = SampledEngineOf(committed);

    // The percentiles, Max and Min all read from this order. Of 150 times, P99 is the 149th and
    // P999 the 150th, which is also Max: the high percentiles meet the maximum in small samples.
    std::sort(times.begin(), times.end());
    statistics.P50 = NearestRankPercentile(times, 50);
    statistics.P90 = NearestRankPercentile(times, 90);
    statistics.P99 = NearestRankPercentile(times, 99);
    statistics.P999 = NearestRankPercentile(times, 99.9);
    statistics.Max = times.back();
    statistics.Min = times.front();

    const double n = static_cast<double>(times.size());
    statistics.Mean = static_cast<double>(std::accumulate(times.begin(), times.end(), std::int64_t{0})) / n;
    // A single time would divide by zero here. Times of 10, 20 and 30 have squares adding up to
    // 200, and 200 over 2 gives a deviation of 10.
    if (times.size() > 1) {
        double squares = 0;
        for (const std::int64_t time : times)
            squares +=
                (static_cast<double>(time) - statistics.Mean) * (static_cast<double>(time) - statistics.Mean);
        statistics.StandardDeviation = std::sqrt(squares / (n - 1));
    }

    const double rows = static_cast<double>(statistics.Committed);
    statistics.InsertSeconds = static_cast<double>(insideUs) / 1e6;
    // Times that add up to 0 us would divide by zero, so the rates then stay 0.
    if (statistics.InsertSeconds > 0) {
        statistics.RowsPerSecond = rows / statistics.InsertSeconds;
        statistics.BlobMegabytesPerSecond =
            statistics.RowsPerSecond * static_cast<double>(blobBytesPerRow) / 1e6;
    }
    if (statistics.WallSeconds > 0)
        statistics.RowsPerWallSecond = rows / statistics.WallSeconds;
    return statistics;
}

LoadStatistics ComputeLoadStatistics(const std::vector<InsertRecord>& records, std::size_t blobBytesPerRow,
                                     int clients, const std::optional<TEngineCounters>& engine)
{
    LoadStatistics statistics;
    statistics.Total = ComputeRunStatistics(records, blobBytesPerRow);
    // Clients are numbered from 1. A record with a number outside 1 to clients counts in Total
    // alone, and a client without records still gets an entry, so that Clients[i] belongs to
    // client i + 1.
    for (int client = 1; client <= clients; ++client) {
        std::vector<InsertRecord> own;
        std::copy_if(records.begin(), records.end(), std::back_inserter(own),
                     [client](const InsertRecord& record) { return record.Client == client; });
        statistics.Clients.push_back(ComputeRunStatistics(own, blobBytesPerRow));
    }
    // Each client's rate is over its own time inside the calls, which the others' calls overlap.
    if (clients > 1) {
        // Two clients that each commit 100 rows in the same second have 2 seconds inside calls
        // between them: the total alone would give 100 rows a second, the sum gives 200.
        statistics.Total.RowsPerSecond = 0;
        statistics.Total.BlobMegabytesPerSecond = 0;
        for (const RunStatistics& client : statistics.Clients) {
            statistics.Total.RowsPerSecond += client.RowsPerSecond;
            statistics.Total.BlobMegabytesPerSecond += client.BlobMegabytesPerSecond;
        }
    }
    // The divisor is every record, whatever its result, so no records means no figure. Inserts is
    // passed on as the engine's own count, undivided.
    if (engine && !records.empty()) {
        const double made = static_cast<double>(records.size());
        statistics.Engine = LoadStatistics::EnginePerRow{
            static_cast<double>(engine->Writes) / made, static_cast<double>(engine->Fetches) / made,
            static_cast<double>(engine->Reads) / made, static_cast<double>(engine->Marks) / made,
            engine->Inserts};
    }
    return statistics;
}

std::optional<double> PageWritesPerInsert(const LoadStatistics& statistics)
{
    // The samples come first because they cover committed inserts only, while the run's counters
    // also hold the work of warm-up and failed ones.
    if (statistics.Total.SampledEngine)
        return statistics.Total.SampledEngine->Writes.Median;
    if (statistics.Engine)
        return statistics.Engine->Writes;
    return std::nullopt;
}
