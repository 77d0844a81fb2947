/*
 * Turns one run's description, statistics and insert records into its written forms: lines of text
 * for a reader, a CSV table with a row for each record, and an indented JSON document.
 * StatisticsLines builds the text and draws on the engine summary and the disk lines, while
 * JsonReport assembles its document from small helpers that make one nested object or value each.
 * The functions keep no state and measure nothing; they work from their arguments alone. A
 * measurement that was not taken stays apart from a measured 0: it becomes a blank CSV cell, a
 * JSON null or a key or line left out.
 */
#include "runner/report/RunnerReport.h"

#include "runner/identity/ProgramName.h"
#include "runner/report/ReportText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <cstdio>
#include <sstream>

namespace {

// The words go into the CSV's result column, so a change to one changes what readers of that file
// have to match.
const char* ResultName(InsertResult result)
{
    // Without a default case a compiler can warn when an enumerator is added and gets no name
    // here.
    switch (result) {
    case InsertResult::Inserted: return "ok";
    case InsertResult::RolledBack: return "rolled_back";
    case InsertResult::Raised: return "raised";
    }
    // Reached only by a value outside the three cases above.
    return "";
}

// None becomes an empty cell, so that a step which was not timed cannot be taken for one that took
// 0 µs.
template <class Number>
std::string Cell(const std::optional<Number>& value)
{
    // std::to_string picks its overload by Number, so whole numbers come out without decimals.
    return value ? std::to_string(*value) : std::string();
}

// The protocol is named only where the database itself answered, so a bare "server" also tells
// that the settings were the source.
std::string Reached(const RunDescription& run)
{
    if (run.Facts)
        return run.Facts->Embedded() ? "embedded" : "server (" + run.Facts->RemoteProtocol + ")";
    // Without an answer from the database, the settings tell: a blank server means embedded.
    return run.Server.empty() ? "embedded" : "server";
}

}  // namespace

namespace {

// Page writes per committed insert: the sampled median when there is one, else the run's mean.
std::optional<double> WritesPerInsert(const LoadStatistics& statistics)
{
    // DiskLines sets this figure against the median insert time, so a median of writes is the
    // fitting partner: a few inserts that wrote many pages would pull a mean up.
    if (statistics.Total.SampledEngine)
        return static_cast<double>(statistics.Total.SampledEngine->Writes.Median);
    // Already a figure per row, so it needs no division here.
    if (statistics.Engine)
        return statistics.Engine->Writes;
    // None rather than 0, on which DiskLines leaves out its line about the explained time.
    return std::nullopt;
}

// Takes microseconds, the unit of the statistics, so 12500 is printed as 12.5 ms, to two decimals.
std::string Ms(double microseconds)
{
    return Fixed(microseconds / 1000.0, 2) + " ms";
}

// The disk probe's figures, how much of the median insert its page writes explain, and a warning
// where the disk is not one.
std::vector<std::string> DiskLines(const RunDescription& run, const LoadStatistics& statistics)
{
    // The result can be empty. A probe's figures and the note in their place exclude each other,
    // while the file system's warning depends on neither.
    std::vector<std::string> lines;
    if (run.DiskProbe) {
        const DiskProbeResult& probe = *run.DiskProbe;
        lines.push_back(
            "disk probe: " + std::to_string(probe.Writes) + " page writes of " +
            std::to_string(probe.PageSize) + " bytes in " + probe.Folder +
            (probe.Synced ? " with O_DSYNC" : ", plain: with forced writes off the disk is not waited for") +
            ": p50 " + std::to_string(probe.P50Us) + " µs, p99 " + std::to_string(probe.P99Us) + " µs");
        // None when the engine's counters were neither sampled nor taken over the run; the probe's
        // own line above is printed even so.
        const std::optional<double> writes = WritesPerInsert(statistics);
        const double median = static_cast<double>(statistics.Total.P50);
        // The median is the divisor of the percentage below, so a run with a median of 0, such as
        // one without committed inserts, gets no such line.
        if (writes && median > 0) {
            // With 4 writes an insert and a probe p50 of 250 µs this gives 1000 µs, which is 50%
            // of a median of 2000 µs and leaves 1 ms for the rest.
            const double explained = *writes * static_cast<double>(probe.P50Us);
            // The probe can explain more than the whole insert: 10 writes at 300 µs are 3000 µs
            // against a median of 2000 µs. The percentage then shows 150, while the remainder is
            // held at 0 instead of turning negative.
            lines.push_back("the median insert's " + Ms(median) + ": " + Fixed(*writes, 1) +
                            " page writes at the probe's p50 explain " + Ms(explained) + " (" +
                            Fixed(explained / median * 100, 0) + "%), leaving " +
                            Ms(std::max(0.0, median - explained)) + " for everything else");
        }
    } else if (!run.DiskProbeNote.empty()) {
        // Printed only when there are no figures, in the place where they would have stood.
        lines.push_back("disk probe: " + run.DiskProbeNote);
    }
    // Asked apart from the probe, since the folder's file system casts doubt on forced writes
    // whether or not a probe ran.
    if (run.Storage && run.Storage->SyncProvesNothing())
        lines.push_back("warning: the database's folder is on " + run.Storage->FileSystemType +
                        ", where forced writes promise nothing");
    return lines;
}

}  // namespace

// An empty string stands for a run without engine counters, and StatisticsLines tests for that to
// leave its line out.
std::string EngineSummary(const LoadStatistics& statistics)
{
    if (!statistics.Engine)
        return {};
    // These are means per row over the run, hence the one decimal; the sampled medians are printed
    // elsewhere.
    const LoadStatistics::EnginePerRow& e = *statistics.Engine;
    return Fixed(e.Writes, 1) + " page writes, " + Fixed(e.Fetches, 1) + " fetches, " + Fixed(e.Reads, 1) +
        " reads, " + Fixed(e.Marks, 1) + " marks";
}

// The lines come in a fixed order, from the counts through times, rates and steps to the engine,
// disk, clients and database. Lines about something that did not happen or was not measured are
// left out rather than printed with zeros.
std::vector<std::string> StatisticsLines(const RunDescription& run, const LoadStatistics& statistics)
{
    const RunStatistics& s = statistics.Total;
    // Switches the wording of the first line and of the rates, and adds a line for each client at
    // the end.
    const bool several = statistics.Clients.size() > 1;
    // Built in any case but shown only for several clients or when at least one conflict occurred.
    const std::string conflicts = std::to_string(s.Conflicts) + " update conflicts or lock timeouts";
    std::vector<std::string> lines;
    // One client's line is as it always was, unless a conflict rolled an insert back.
    lines.push_back("--- " +
                    (several ? std::to_string(statistics.Clients.size()) + " clients: " : std::string()) +
                    std::to_string(s.Committed) + " inserts committed, " + std::to_string(s.RolledBack) +
                    " rolled back" + (several || s.Conflicts ? " (" + conflicts + ")" : "") +
                    (s.Raised ? ", " + std::to_string(s.Raised) + " raised" : "") +
                    (run.Interrupted ? ", interrupted" : "") + " ---");
    // Told apart from the counts above, so that a reader can square the rows in the database with
    // the inserts that were measured.
    if (s.WarmUps > 0)
        lines.push_back("warm-up: " + std::to_string(s.WarmUps) +
                        " inserts before these, left out of every figure");
    lines.push_back("time per insert (µs): p50 " + std::to_string(s.P50) + ", p90 " + std::to_string(s.P90) +
                    ", p99 " + std::to_string(s.P99) + ", p99.9 " + std::to_string(s.P999) + ", max " +
                    std::to_string(s.Max));
    lines.push_back("mean " + Fixed(s.Mean, 1) + " µs, standard deviation " + Fixed(s.StandardDeviation, 1) +
                    " µs, min " + std::to_string(s.Min) + " µs");
    // The two rates differ by the time spent outside the insert calls. With several clients
    // working side by side the added rates no longer describe elapsed time, so the rate by the
    // clock comes first there.
    if (several)
        lines.push_back("rows per second: " + Fixed(s.RowsPerWallSecond, 1) +
                        " by the clock over all clients, " + Fixed(s.RowsPerSecond, 1) +
                        " inside the insert calls, the clients' rates added up");
    else
        lines.push_back("rows per second: " + Fixed(s.RowsPerSecond, 1) + " inside the insert calls, " +
                        Fixed(s.RowsPerWallSecond, 1) + " by the clock");
    lines.push_back("blob data: " + Fixed(s.BlobMegabytesPerSecond, 2) + " MB/s (" +
                    std::to_string(s.BlobBytesPerRow) + " bytes a row)");
    // Gives a name and three figures parted by slashes, in the order that the line's heading names
    // them: 900, 2100 and a mean of 1010.4 for the commit become "commit 900/2100/1010.4".
    const auto step = [](const char* name, const RunStatistics::Step& figures) {
        return std::string(name) + " " + std::to_string(figures.P50) + "/" + std::to_string(figures.P99) +
            "/" + Fixed(figures.Mean, 1);
    };
    lines.push_back("steps, p50/p99/mean (µs): " + step("draw id", s.DrawId) + ", " +
                    step("send row", s.SendRow) + ", " + step("commit", s.Commit));
    // The mean over the run and the sampled figures below are separate measurements, and a run can
    // have either, both or none.
    if (!EngineSummary(statistics).empty())
        lines.push_back("engine, per insert over the run: " + EngineSummary(statistics));
    if (s.SampledEngine) {
        // Shows the median beside the mean, so that a few inserts with far more page work than the
        // rest show up as a gap between the two.
        const auto figure = [](const char* name, const RunStatistics::PerInsert& counts) {
            return std::string(name) + " median " + std::to_string(counts.Median) + ", mean " +
                Fixed(counts.Mean, 1);
        };
        lines.push_back("engine, " + std::to_string(s.SampledEngine->Sampled) +
                        " inserts sampled: " + figure("page writes", s.SampledEngine->Writes) + "; " +
                        figure("fetches", s.SampledEngine->Fetches) + "; " +
                        figure("reads", s.SampledEngine->Reads) + "; " +
                        figure("marks", s.SampledEngine->Marks));
    }
    for (const std::string& line : DiskLines(run, statistics))
        lines.push_back(line);
    // The line quotes the rate without testing for it, so statistics with a schedule lag have to
    // come with a run whose Load.Rate is set.
    if (s.ScheduleLag)
        lines.push_back("schedule lag (µs): p50 " + std::to_string(s.ScheduleLag->P50) + ", p99 " +
                        std::to_string(s.ScheduleLag->P99) + ", max " + std::to_string(s.ScheduleLag->Max) +
                        ", at " + Fixed(*run.Load.Rate, 1) + " rows/s in all");
    if (several)
        for (std::size_t client = 0; client < statistics.Clients.size(); ++client) {
            // Clients are counted from 0 in the vector and from 1 in the text, as in the JSON
            // document.
            const RunStatistics& c = statistics.Clients[client];
            lines.push_back("client " + std::to_string(client + 1) + ": " + std::to_string(c.Committed) +
                            " committed, " + std::to_string(c.RolledBack) + " rolled back, p50 " +
                            std::to_string(c.P50) + " µs, p99 " + std::to_string(c.P99) + " µs, " +
                            Fixed(c.RowsPerWallSecond, 1) + " rows/s by the clock");
        }
    // What the database said of itself is quoted where it answered; otherwise the reason stands in
    // its place, and Reached falls back on the settings.
    if (run.Facts) {
        lines.push_back("Firebird " + run.Facts->EngineVersion + ", page size " +
                        std::to_string(run.Facts->PageSize) + ", forced writes " +
                        (run.Facts->ForcedWrites ? "on" : "off") + ", " +
                        std::to_string(run.Facts->PageBuffers) + " page buffers, " + Reached(run));
        lines.push_back("database: " + run.Facts->DatabaseFile);
    } else {
        lines.push_back("the database did not say what it is (" + run.FactsError + "), " + Reached(run));
    }
    return lines;
}

// Holds the records as they come, warm-ups and failed inserts included; the phase and result
// columns are what a reader filters by. Without records the result is the header alone.
std::string CsvReport(const std::vector<InsertRecord>& records)
{
    std::ostringstream out;
    // The 17 names must stay in the order in which the loop writes its cells, as nothing else ties
    // the two together.
    out << "index,id,start_us,elapsed_ms,total_us,draw_id_us,send_row_us,commit_us,result,client,phase,"
           "started_at_us,lag_us,page_reads,page_writes,page_fetches,page_marks\n";
    for (const InsertRecord& r : records) {
        // No cell needs quoting: the texts are the fixed words for result and phase, and the
        // others are numbers or blank.
        out << r.Index << ',' << Cell(r.Id) << ',' << r.StartUs << ',' << Cell(r.ElapsedMSec) << ','
            << r.TotalUs << ',' << Cell(r.DrawIdUs) << ',' << Cell(r.SendRowUs) << ',' << Cell(r.CommitUs)
            << ',' << ResultName(r.Result) << ',' << r.Client << ',' << (r.WarmUp ? "warmup" : "run") << ','
            << r.StartedAtUs << ',' << Cell(r.LagUs);
        // A record without engine counts still gets its four cells, left blank, so that each row
        // has as many columns as the header.
        if (r.Engine)
            out << ',' << r.Engine->Reads << ',' << r.Engine->Writes << ',' << r.Engine->Fetches << ','
                << r.Engine->Marks << '\n';
        else
            out << ",,,,\n";
    }
    return out.str();
}

namespace {

// Keeps the order of the lines and gives an empty array, not null, for none.
QJsonArray Lines(const std::vector<std::string>& lines)
{
    QJsonArray array;
    for (const std::string& line : lines)
        array.append(QText(line));
    return array;
}

// The conversion to a duration of double keeps the fraction, so 1500000 µs become 1.5; an integral
// count of seconds would drop it. None becomes null.
QJsonValue Seconds(const std::optional<std::chrono::microseconds>& duration)
{
    return duration ? QJsonValue(std::chrono::duration<double>(*duration).count()) : QJsonValue();
}

// A run is paced either by a pause or by a rate, so exactly one of the two last values is null. A
// pause of 0 is still written as 0 where no rate is set.
QJsonObject LoadObject(const LoadShape& load)
{
    return {{"clients", load.Clients},
            {"duration_s", Seconds(load.Duration)},
            {"warmup_count", load.WarmupCount},
            {"warmup_s", Seconds(load.WarmupDuration)},
            {"pause_ms",
             load.Rate ? QJsonValue()
                       : QJsonValue(std::chrono::duration<double, std::milli>(load.Pause).count())},
            {"rate_rows_per_second", load.Rate ? QJsonValue(*load.Rate) : QJsonValue()}};
}

// The number is written from 1, as in the text. The casts to qint64 here and below are needed
// because QJsonValue has no constructor for unsigned types and the call would be ambiguous.
QJsonObject ClientObject(std::size_t client, const RunStatistics& c, const std::vector<std::string>& report)
{
    return {{"client", static_cast<qint64>(client + 1)},
            {"report", Lines(report)},
            {"committed", static_cast<qint64>(c.Committed)},
            {"rolled_back", static_cast<qint64>(c.RolledBack)},
            {"conflicts", static_cast<qint64>(c.Conflicts)},
            {"raised", static_cast<qint64>(c.Raised)},
            {"p50_us", static_cast<qint64>(c.P50)},
            {"p99_us", static_cast<qint64>(c.P99)},
            {"mean_us", c.Mean},
            {"rows_per_second", c.RowsPerSecond},
            {"rows_per_wall_second", c.RowsPerWallSecond}};
}

// Serves for the cost of taking a sample, which EngineObject writes beside the figures so that a
// reader can judge them by it.
QJsonObject CountersObject(const TEngineCounters& counters)
{
    return {{"reads", static_cast<qint64>(counters.Reads)},
            {"writes", static_cast<qint64>(counters.Writes)},
            {"fetches", static_cast<qint64>(counters.Fetches)},
            {"marks", static_cast<qint64>(counters.Marks)}};
}

// The sampling settings are written in any case; the two sets of figures appear only where they
// were taken, so a missing key means not measured.
QJsonObject EngineObject(const RunDescription& run, const LoadStatistics& statistics)
{
    QJsonObject engine{{"sample_every", run.EngineSampleEvery},
                       {"sample_cost", CountersObject(run.EngineSampleCost)}};
    if (statistics.Engine) {
        // Means per row, and beside them the count of rows that the engine itself reported.
        const LoadStatistics::EnginePerRow& e = *statistics.Engine;
        engine.insert("per_insert_over_the_run",
                      QJsonObject{{"writes", e.Writes},
                                  {"fetches", e.Fetches},
                                  {"reads", e.Reads},
                                  {"marks", e.Marks},
                                  {"rows_inserted", static_cast<qint64>(e.Inserts)}});
    }
    if (const auto& sampled = statistics.Total.SampledEngine) {
        // The median is a whole count and the mean a fraction, hence the cast for the first alone.
        const auto counts = [](const RunStatistics::PerInsert& figures) {
            return QJsonObject{{"median", static_cast<qint64>(figures.Median)}, {"mean", figures.Mean}};
        };
        engine.insert("sampled",
                      QJsonObject{{"inserts", static_cast<qint64>(sampled->Sampled)},
                                  {"writes", counts(sampled->Writes)},
                                  {"fetches", counts(sampled->Fetches)},
                                  {"reads", counts(sampled->Reads)},
                                  {"marks", counts(sampled->Marks)}});
    }
    return engine;
}

// An overload for the machine's load averages, told from the one for the run's load shape by its
// argument alone. None gives null.
QJsonValue LoadObject(const std::optional<LoadAverage>& load)
{
    if (!load)
        return QJsonValue();
    return QJsonObject{{"1m", load->OneMinute}, {"5m", load->FiveMinutes}, {"15m", load->FifteenMinutes}};
}

// null says that no survey was made. Within a survey, null rows say that they were not counted,
// which is something else than an empty table's 0.
QJsonValue SurveyObject(const std::optional<DatabaseSurvey>& survey)
{
    if (!survey)
        return QJsonValue();
    // Stays an empty array when no one else was attached, so that case differs from a missing
    // survey.
    QJsonArray others;
    for (const AttachmentSeen& other : survey->Others)
        others.append(QJsonObject{{"id", static_cast<qint64>(other.Id)},
                                  {"user", QText(other.User)},
                                  {"remote_address", QText(other.RemoteAddress)},
                                  {"process", QText(other.Process)}});
    return QJsonObject{
        {"file_bytes", static_cast<qint64>(survey->FileBytes)},
        {"t_blob_rows", survey->RowsCounted ? QJsonValue(static_cast<qint64>(survey->Rows)) : QJsonValue()},
        {"other_attachments", others}};
}

// Puts the two load averages side by side although they come from different places: the earlier
// one from the machine's facts, the later one from the run.
QJsonObject MachineObject(const RunDescription& run)
{
    const MachineFacts& m = run.Machine;
    QJsonObject machine{{"host", QText(m.HostName)},
                        {"kernel", QText(m.Kernel)},
                        {"cpu_model", QText(m.CpuModel)},
                        {"cpu_count", static_cast<qint64>(m.CpuCount)},
                        {"memory_bytes", static_cast<qint64>(m.MemoryBytes)},
                        {"load_before", LoadObject(m.Load)},
                        {"load_after", LoadObject(run.LoadAfter)}};
    // Left out, not null, where nothing is known of the folder.
    if (run.Storage)
        machine.insert("database_folder",
                       QJsonObject{{"file_system", QText(run.Storage->FileSystemType)},
                                   {"device", QText(run.Storage->Device)},
                                   {"forced_writes_promise_nothing", run.Storage->SyncProvesNothing()}});
    return machine;
}

// Has three forms: null when there is nothing to tell, an object holding a note alone when the
// probe gave no figures, and otherwise the figures.
QJsonValue DiskProbeObject(const RunDescription& run)
{
    if (!run.DiskProbe)
        return run.DiskProbeNote.empty() ? QJsonValue() : QJsonObject{{"note", QText(run.DiskProbeNote)}};
    const DiskProbeResult& probe = *run.DiskProbe;
    return QJsonObject{{"folder", QText(probe.Folder)},
                       {"page_size", probe.PageSize},
                       {"o_dsync", probe.Synced},
                       {"writes", static_cast<qint64>(probe.Writes)},
                       {"p50_us", static_cast<qint64>(probe.P50Us)},
                       {"p99_us", static_cast<qint64>(probe.P99Us)},
                       {"mean_us", probe.MeanUs}};
}

}  // namespace

// Builds the nested objects first and the document around them. QJsonObject keeps its keys sorted,
// so the order of the inserts does not show in the text; what counts is that an object is complete
// when it is inserted, as insert takes a copy.
std::string JsonReport(const RunDescription& run, const LoadStatistics& statistics,
                       const std::vector<InsertRecord>& records)
{
    const RunStatistics& s = statistics.Total;

    // Filled from the database's facts or, failing those, with the error alone, so a reader can
    // tell the two by the error key.
    QJsonObject database{{"reached", QText(Reached(run))}};
    if (run.Facts) {
        database.insert("server_version", QText(run.Facts->EngineVersion));
        database.insert("page_size", run.Facts->PageSize);
        database.insert("forced_writes", run.Facts->ForcedWrites);
        database.insert("page_buffers", run.Facts->PageBuffers);
        database.insert("ods_version", QText(run.Facts->OdsVersion));
        database.insert("sweep_interval", run.Facts->SweepInterval);
        database.insert("file", QText(run.Facts->DatabaseFile));
        // An embedded database has no protocol, which null says more plainly than an empty text.
        database.insert("remote_protocol",
                        run.Facts->Embedded() ? QJsonValue() : QText(run.Facts->RemoteProtocol));
    } else {
        database.insert("error", QText(run.FactsError));
    }

    // A run bounded by time has no planned count, so null stands there and the duration is found
    // under load.
    QJsonObject settings{{"count", run.Load.Duration ? QJsonValue() : QJsonValue(run.Load.Count)},
                         {"load", LoadObject(run.Load)},
                         {"server", QText(run.Server)},
                         {"database_file", QText(run.DBFile)},
                         {"user", QText(run.UserID)},
                         {"settings_file", QText(run.SettingsFile)},
                         {"log_file", QText(run.LogFile)}};
    // Files, sizes and seed are added only where the payload has them, as which of these apply
    // depends on its kind.
    QJsonObject payload{{"kind", QText(run.Payload.Kind)}};
    if (!run.Payload.Files.empty()) {
        QJsonArray files;
        for (const std::string& file : run.Payload.Files)
            files.append(QText(file));
        payload.insert("files", files);
    }
    if (!run.Payload.Sizes.empty()) {
        QJsonArray sizes;
        for (const std::size_t size : run.Payload.Sizes)
            sizes.append(static_cast<qint64>(size));
        payload.insert("blob_bytes", sizes);
    }
    if (run.Payload.Seed)
        payload.insert("seed", static_cast<qint64>(*run.Payload.Seed));
    // Has to follow the inserts into payload above, since later changes to it would not reach the
    // copy held by settings.
    settings.insert("payload", payload);
    if (run.Created)
        settings.insert(
            "created",
            QJsonObject{{"page_size", run.Created->PageSize},
                        {"forced_writes", run.Created->ForcedWrites},
                        {"page_buffers",
                         run.Created->PageBuffers ? QJsonValue(*run.Created->PageBuffers) : QJsonValue()}});

    QJsonObject document{
        {"program", QString::fromStdString(ProgramName)},
        {"version", QText(run.Version)},
        {"started_at", QText(run.StartedAt)},
        {"interrupted", run.Interrupted},
        {"settings", settings},
        {"database", database},

        {"inserts",
         QJsonObject{{"committed", static_cast<qint64>(s.Committed)},
                     {"rolled_back", static_cast<qint64>(s.RolledBack)},
                     {"conflicts", static_cast<qint64>(s.Conflicts)},
                     {"raised", static_cast<qint64>(s.Raised)},
                     {"warm_up", static_cast<qint64>(s.WarmUps)}}},
        {"time_us",
         QJsonObject{{"p50", static_cast<qint64>(s.P50)},
                     {"p90", static_cast<qint64>(s.P90)},
                     {"p99", static_cast<qint64>(s.P99)},
                     {"p99_9", static_cast<qint64>(s.P999)},
                     {"max", static_cast<qint64>(s.Max)},
                     {"min", static_cast<qint64>(s.Min)},
                     {"mean", s.Mean},
                     {"standard_deviation", s.StandardDeviation}}},
        {"throughput",
         QJsonObject{{"insert_seconds", s.InsertSeconds},
                     {"rows_per_second", s.RowsPerSecond},
                     {"blob_megabytes_per_second", s.BlobMegabytesPerSecond},
                     {"blob_bytes_per_row", static_cast<qint64>(s.BlobBytesPerRow)},
                     {"wall_seconds", s.WallSeconds},
                     {"rows_per_wall_second", s.RowsPerWallSecond}}},
    };
    // One client's report lines stand on their own, as they always did; several clients' go with each.
    if (statistics.Clients.size() == 1 && !run.ClientReports.empty())
        document.insert("report", Lines(run.ClientReports.front()));
    // Written for a single client too, so a reader can go through this array without asking how
    // many there were.
    QJsonArray clients;
    // The reports are a list of their own and may be shorter than the clients; a client beyond its
    // end gets an empty report.
    for (std::size_t client = 0; client < statistics.Clients.size(); ++client)
        clients.append(ClientObject(client, statistics.Clients[client],
                                    client < run.ClientReports.size() ? run.ClientReports[client]
                                                                      : std::vector<std::string>()));
    document.insert("clients", clients);
    const auto step = [](const RunStatistics::Step& figures) {
        return QJsonObject{{"p50", static_cast<qint64>(figures.P50)},
                           {"p99", static_cast<qint64>(figures.P99)},
                           {"mean", figures.Mean}};
    };
    document.insert(
        "steps_us",
        QJsonObject{{"draw_id", step(s.DrawId)}, {"send_row", step(s.SendRow)}, {"commit", step(s.Commit)}});
    document.insert("engine", EngineObject(run, statistics));
    QJsonArray arguments;
    for (const std::string& argument : run.Arguments)
        arguments.append(QText(argument));
    document.insert("format_version", JsonFormatVersion);
    document.insert("label", QText(run.Label));
    // The times of the measured inserts in the order of the records: committed ones only, and
    // without warm-ups. They are what allows the percentiles to be worked out again from the file.
    QJsonArray times;
    for (const InsertRecord& record : records)
        if (record.Result == InsertResult::Inserted && !record.WarmUp)
            times.append(static_cast<qint64>(record.TotalUs));
    document.insert("insert_times_us", times);
    document.insert("revision", QText(run.Revision));
    document.insert("command_line", arguments);
    document.insert("client_library", QText(run.ClientLibrary));
    document.insert("machine", MachineObject(run));
    document.insert("database_before", SurveyObject(run.Before));
    document.insert("database_after", SurveyObject(run.After));
    if (!run.SurveyError.empty())
        document.insert("database_survey_error", QText(run.SurveyError));
    document.insert("disk_probe", DiskProbeObject(run));
    // The key is left out for a run without a schedule, where no insert could be late.
    if (s.ScheduleLag)
        document.insert("schedule_lag_us",
                        QJsonObject{{"p50", static_cast<qint64>(s.ScheduleLag->P50)},
                                    {"p99", static_cast<qint64>(s.ScheduleLag->P99)},
                                    {"max", static_cast<qint64>(s.ScheduleLag->Max)}});
    return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}
