/*
 * Turns a finished run's description and statistics into the text lines printed after the report,
 * and into one short engine summary. StatisticsLines builds the list from top to bottom, so the
 * order of its push_back calls is the order on the screen. Helpers in the unnamed namespace each
 * word one piece: the commit count, the rate's remark, the disk probe, the engine. Nothing is
 * measured or changed here; optional parts of the input decide which lines appear, and a missing
 * part either drops its line or is worded as "none".
 */
#include "runner/report/SummaryLines.h"

#include "runner/report/ReportText.h"
#include "runner/report/StatisticNames.h"

#include <algorithm>
#include <chrono>

namespace {

// Times arrive in microseconds and leave with two decimals: 1250 becomes "1.25 ms".
std::string Ms(double microseconds)
{
    return Fixed(microseconds / 1000.0, 2) + " ms";
}

// "p99 1200": a statistic by its name, and its value.
std::string Named(const StatisticName& statistic, const std::string& value)
{
    return std::string(statistic.Text) + " " + value;
}

// The disk probe's figures, how much of the p50 insert its page writes explain, and a warning
// where the disk is not one.
std::vector<std::string> DiskLines(const RunDescription& run, const LoadStatistics& statistics)
{
    std::vector<std::string> lines;
    // A probe that ran wins over the note; the note is printed when there is no probe and it has
    // text, and with neither the probe is not mentioned.
    if (run.DiskProbe) {
        const DiskProbeResult& probe = *run.DiskProbe;
        lines.push_back(
            "disk probe: " + std::to_string(probe.Writes) + " page writes of " +
            std::to_string(probe.PageSize) + " bytes in " + probe.Folder +
            (probe.Synced ? " with O_DSYNC" : ", plain: with forced writes off the disk is not waited for") +
            ": " + Named(Statistic::P50, std::to_string(probe.P50Us)) + " µs, " +
            Named(Statistic::P99, std::to_string(probe.P99Us)) + " µs");
        const std::optional<double> writes = PageWritesPerInsert(statistics);
        const double p50 = static_cast<double>(statistics.Total.P50);
        // Needs both the engine's page writes per insert and a p50 above zero, because the share
        // below divides by p50.
        if (writes && p50 > 0) {
            // With 3.0 page writes an insert, a probe p50 of 300 µs and an insert p50 of 1200 µs,
            // 900 µs are explained: "0.90 ms (75%), leaving 0.30 ms". With 5.0 writes the product
            // is 1500 µs: the share then reads 125%, while the remainder is held at 0.00 ms by the
            // max.
            const double explained = *writes * static_cast<double>(probe.P50Us);
            lines.push_back("the " + std::string(Statistic::P50.Text) + " insert's " + Ms(p50) + ": " +
                            Fixed(*writes, 1) + " page writes at the probe's " + Statistic::P50.Text +
                            " explain " + Ms(explained) + " (" + Fixed(explained / p50 * 100, 0) +
                            "%), leaving " + Ms(std::max(0.0, p50 - explained)) + " for everything else");
        }
    } else if (!run.DiskProbeNote.empty()) {
        lines.push_back("disk probe: " + run.DiskProbeNote);
    }
    // Stands apart from the probe's branches, so the warning comes out even when no probe ran.
    if (run.Storage && run.Storage->SyncProvesNothing())
        lines.push_back("warning: the database's folder is on " + run.Storage->FileSystemType +
                        ", where forced writes promise nothing");
    return lines;
}

// What a rate by the clock holds besides the inserts: the pauses between them, or the waits of a
// --rate's schedule.
std::string ClockHolds(const LoadShape& load)
{
    // A rate is looked at first: when one is set, the text names its waits and says nothing of a
    // pause.
    if (load.Rate)
        return ", the waits for --rate " + Fixed(*load.Rate, 1) + " rows/s included";
    // An empty text adds nothing to the caller's line, which is right when the clock holds no
    // pauses.
    if (load.Pause.count() == 0)
        return {};
    // The cast truncates to whole milliseconds, so a fraction of one would not show in the text.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(load.Pause).count();
    return ", the " + std::to_string(ms) + " ms pauses included";
}

// "2000 inserts committed", or where a transaction holds several rows, "2000 rows committed in 40
// transactions": the rows and the units apart.
std::string Committed(const RunStatistics& s, bool units)
{
    // units is the caller's flag that a transaction holds several rows; without it one count is
    // enough, since rows and transactions are then the same thing.
    if (!units)
        return std::to_string(s.Committed) + " inserts committed";
    return std::to_string(s.Committed) + " rows committed in " + std::to_string(s.CommittedUnits) +
        (s.CommittedUnits == 1 ? " transaction" : " transactions");
}

// Which Firebird ran, and the database's on-disk structure.
std::string EngineLine(const RunDescription& run)
{
    // run.Facts is dereferenced at the end for the ODS version, so the caller must have checked
    // that it is set; StatisticsLines calls this inside its own check.
    const EngineInUse& engine = run.Engine;
    std::string line = "engine: " +
        (engine.Runtime ? "--engine " + engine.Choice.Text() + ", the runtime in " + engine.Runtime->Root
                        : std::string("the system's Firebird")) +
        ", client library " + run.ClientLibrary;
    // The library's file is added for the system's Firebird; a chosen runtime is already
    // identified by its root folder.
    if (!engine.Runtime)
        line += " (" + engine.ClientLibraryFile + ")";
    // The same variable reads differently by case: with a chosen runtime it is reported as set
    // aside, with the system's Firebird as taken from the environment.
    if (engine.OwnFirebirdVariable)
        line += engine.Runtime ? ", the environment's FIREBIRD=" + *engine.OwnFirebirdVariable + " set aside"
                               : ", FIREBIRD=" + *engine.OwnFirebirdVariable + " from the environment";
    return line + ", ODS " + run.Facts->OdsVersion;
}

}  // namespace

// An empty string stands for "no engine counts", and StatisticsLines relies on that to leave out
// its own line.
std::string EngineSummary(const LoadStatistics& statistics)
{
    if (!statistics.Engine)
        return {};
    const LoadStatistics::EnginePerRow& e = *statistics.Engine;
    return Fixed(e.Writes, 1) + " page writes, " + Fixed(e.Fetches, 1) + " fetches, " + Fixed(e.Reads, 1) +
        " reads, " + Fixed(e.Marks, 1) + " marks";
}

std::vector<std::string> StatisticsLines(const RunDescription& run, const LoadStatistics& statistics)
{
    const RunStatistics& s = statistics.Total;
    // Several clients change the heading, put the clock's rate first and add a line for each
    // client near the end.
    const bool several = statistics.Clients.size() > 1;
    const std::string conflicts = std::to_string(s.Conflicts) + " update conflicts or lock timeouts";
    // Decides the wording throughout: with more than one row to a transaction, times are per row
    // and the commit is told per transaction.
    const bool units = run.Writing.UnitRows() > 1;
    std::vector<std::string> lines;
    // One client's line is as it always was, unless a conflict rolled an insert back.
    lines.push_back("--- " +
                    (several ? std::to_string(statistics.Clients.size()) + " clients: " : std::string()) +
                    Committed(s, units) + ", " + std::to_string(s.RolledBack) + (units ? " rows" : "") +
                    " rolled back" + (several || s.Conflicts ? " (" + conflicts + ")" : "") +
                    (s.Raised ? ", " + std::to_string(s.Raised) + " raised" : "") +
                    (run.Interrupted ? ", interrupted" : "") + " ---");
    if (run.Writing.WrittenBy() == Writer::Runner)
        lines.push_back("writing: " + WritingText(run.Writing, s.BlobBytesPerRow) +
                        " (the runner's own writer)");
    // Warm-up inserts are named so that a reader who counts the table's rows can account for them.
    if (s.WarmUps > 0)
        lines.push_back("warm-up: " + std::to_string(s.WarmUps) + (units ? " rows" : " inserts") +
                        " before these, left out of every figure");
    // A transaction of 50 rows that took 10000 µs counts as 200 µs per row, hence the longer
    // label.
    const std::string timeLine =
        units ? "time per row, each transaction's time over its rows (µs): " : "time per insert (µs): ";
    // Without a committed unit there is no sample behind the percentiles, so "none" is printed
    // instead of figures that would look like measured zeros.
    if (s.CommittedUnits == 0) {
        lines.push_back(timeLine + "none, nothing was committed");
    } else {
        lines.push_back(timeLine + Named(Statistic::P50, std::to_string(s.P50)) + ", " +
                        Named(Statistic::P90, std::to_string(s.P90)) + ", " +
                        Named(Statistic::P99, std::to_string(s.P99)) + ", " +
                        Named(Statistic::P999, std::to_string(s.P999)) + ", " +
                        Named(Statistic::Max, std::to_string(s.Max)));
        lines.push_back(Named(Statistic::Mean, Fixed(s.Mean, 1)) + " µs, " +
                        Named(Statistic::StandardDeviation, Fixed(s.StandardDeviation, 1)) + " µs, " +
                        Named(Statistic::Min, std::to_string(s.Min)) + " µs");
    }
    // With several clients the clock's rate leads, as it covers all of them together; the rate
    // inside the calls is a sum of the clients' own rates. A single client gets the two in the
    // other order.
    if (several)
        lines.push_back("rows per second: " + Fixed(s.RowsPerWallSecond, 1) +
                        " by the clock over all clients" + ClockHolds(run.Load) + ", " +
                        Fixed(s.RowsPerSecond, 1) + " inside the insert calls, the clients' rates added up");
    else
        lines.push_back("rows per second: " + Fixed(s.RowsPerSecond, 1) + " inside the insert calls, " +
                        Fixed(s.RowsPerWallSecond, 1) + " by the clock" + ClockHolds(run.Load));
    lines.push_back("blob data: " + Fixed(s.BlobMegabytesPerSecond, 2) + " MB/s (" +
                    std::to_string(s.BlobBytesPerRow) + " bytes a row)");
    // Gives p50/p99/mean in the order that stepFigures announces, such as "send row
    // 120/400/150.3", or "send row none" for a step without samples.
    const auto step = [](const char* name, const RunStatistics::Step& figures) {
        if (figures.Samples == 0)
            return std::string(name) + " none";
        return std::string(name) + " " + std::to_string(figures.P50) + "/" + std::to_string(figures.P99) +
            "/" + Fixed(figures.Mean, 1);
    };
    // Words the Commit figures for runs where one commit covers many rows; listing them among the
    // steps per row would mix two units in one line.
    const auto perTransaction = [&](const std::string& what) {
        if (s.Commit.Samples == 0)
            return what + " per transaction (µs): none";
        return what + " per transaction (µs): " + Named(Statistic::P50, std::to_string(s.Commit.P50)) + ", " +
            Named(Statistic::P99, std::to_string(s.Commit.P99)) + ", " +
            Named(Statistic::Mean, Fixed(s.Commit.Mean, 1));
    };
    const std::string stepFigures =
        std::string(Statistic::P50.Text) + "/" + Statistic::P99.Text + "/" + Statistic::Mean.Text + " (µs): ";
    // Batch is tested before units, so a batch run takes this branch whatever its transaction
    // size. SendRow then holds the time to put a row into the batch, Commit holds the batches'
    // executions together with the commit, and no id step is listed.
    if (run.Writing.Batch > 0) {
        lines.push_back("steps per row, " + stepFigures + step("into the batch", s.SendRow));
        lines.push_back(perTransaction("the batches' executions and the commit"));
    } else if (units) {
        lines.push_back("steps per row, " + stepFigures + step("draw id", s.DrawId) + ", " +
                        step("send row", s.SendRow));
        lines.push_back(perTransaction("commit"));
    } else {
        // One row to a transaction: all three steps share the same unit and fit on one line.
        lines.push_back("steps, " + stepFigures + step("draw id", s.DrawId) + ", " +
                        step("send row", s.SendRow) + ", " + step("commit", s.Commit));
    }
    if (!EngineSummary(statistics).empty())
        lines.push_back("engine, per insert over the run: " + EngineSummary(statistics));
    // These counts come from sampled inserts, so a median can be given beside the mean; the line
    // above has just an average over the whole run.
    if (s.SampledEngine) {
        const auto figure = [](const char* name, const RunStatistics::PerInsert& counts) {
            return std::string(name) + " " + Named(Statistic::Median, Fixed(counts.Median, 1)) + ", " +
                Named(Statistic::Mean, Fixed(counts.Mean, 1));
        };
        lines.push_back("engine, " + std::to_string(s.SampledEngine->Sampled) +
                        " inserts sampled: " + figure("page writes", s.SampledEngine->Writes) + "; " +
                        figure("fetches", s.SampledEngine->Fetches) + "; " +
                        figure("reads", s.SampledEngine->Reads) + "; " +
                        figure("marks", s.SampledEngine->Marks));
    }
    for (const std::string& line : DiskLines(run, statistics))
        lines.push_back(line);
    // Reads *run.Load.Rate without a check, so a schedule lag must come with a rate. The rate is
    // that of all clients together.
    if (s.ScheduleLag)
        lines.push_back("schedule lag (µs): " + Named(Statistic::P50, std::to_string(s.ScheduleLag->P50)) +
                        ", " + Named(Statistic::P99, std::to_string(s.ScheduleLag->P99)) + ", " +
                        Named(Statistic::Max, std::to_string(s.ScheduleLag->Max)) + ", at " +
                        Fixed(*run.Load.Rate, 1) + " rows/s in all");
    // Clients are numbered from 1 in the text, from 0 in the vector.
    if (several)
        for (std::size_t client = 0; client < statistics.Clients.size(); ++client) {
            const RunStatistics& c = statistics.Clients[client];
            lines.push_back("client " + std::to_string(client + 1) + ": " + std::to_string(c.Committed) +
                            " committed, " + std::to_string(c.RolledBack) + " rolled back, " +
                            Named(Statistic::P50, std::to_string(c.P50)) + " µs, " +
                            Named(Statistic::P99, std::to_string(c.P99)) + " µs, " +
                            Fixed(c.RowsPerWallSecond, 1) + " rows/s by the clock");
        }
    // The facts guard both the lines read from them and the call to EngineLine. Without them the
    // reason in FactsError is printed, and how the database was reached is told either way.
    if (run.Facts) {
        lines.push_back("Firebird " + run.Facts->EngineVersion + ", page size " +
                        std::to_string(run.Facts->PageSize) + ", forced writes " +
                        (run.Facts->ForcedWrites ? "on" : "off") + ", " +
                        std::to_string(run.Facts->PageBuffers) + " page buffers, " + Reached(run));
        lines.push_back("database: " + run.Facts->DatabaseFile);
        lines.push_back(EngineLine(run));
    } else {
        lines.push_back("the database did not say what it is (" + run.FactsError + "), " + Reached(run));
    }
    return lines;
}
