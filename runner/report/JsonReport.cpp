#include "runner/report/JsonReport.h"

#include "runner/report/ReportText.h"
#include "runner/report/SavedRunFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

namespace {

QJsonArray Lines(const std::vector<std::string>& lines)
{
    QJsonArray array;
    for (const std::string& line : lines)
        array.append(QText(line));
    return array;
}

QJsonValue Seconds(const std::optional<std::chrono::microseconds>& duration)
{
    return duration ? QJsonValue(std::chrono::duration<double>(*duration).count()) : QJsonValue();
}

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

QJsonObject ClientObject(std::size_t client, const RunStatistics& c, const std::vector<std::string>& report)
{
    // A client that committed nothing has no times.
    const auto time = [&c](const QJsonValue& value) { return c.CommittedUnits > 0 ? value : QJsonValue(); };
    return {{"client", static_cast<qint64>(client + 1)},
            {"report", Lines(report)},
            {"committed", static_cast<qint64>(c.Committed)},
            {"rolled_back", static_cast<qint64>(c.RolledBack)},
            {"conflicts", static_cast<qint64>(c.Conflicts)},
            {"raised", static_cast<qint64>(c.Raised)},
            {"p50_us", time(static_cast<qint64>(c.P50))},
            {"p99_us", time(static_cast<qint64>(c.P99))},
            {"mean_us", time(c.Mean)},
            {"rows_per_second", c.RowsPerSecond},
            {"rows_per_wall_second", c.RowsPerWallSecond}};
}

QJsonObject CountersObject(const TEngineCounters& counters)
{
    return {{"reads", static_cast<qint64>(counters.Reads)},
            {"writes", static_cast<qint64>(counters.Writes)},
            {"fetches", static_cast<qint64>(counters.Fetches)},
            {"marks", static_cast<qint64>(counters.Marks)}};
}

QJsonObject EngineObject(const RunDescription& run, const LoadStatistics& statistics)
{
    QJsonObject engine{{"sample_every", run.EngineSampleEvery},
                       {"sample_cost", CountersObject(run.EngineSampleCost)}};
    if (statistics.Engine) {
        const LoadStatistics::EnginePerRow& e = *statistics.Engine;
        engine.insert("per_insert_over_the_run",
                      QJsonObject{{"writes", e.Writes},
                                  {"fetches", e.Fetches},
                                  {"reads", e.Reads},
                                  {"marks", e.Marks},
                                  {"rows_inserted", static_cast<qint64>(e.Inserts)}});
    }
    if (const auto& sampled = statistics.Total.SampledEngine) {
        const auto counts = [](const RunStatistics::PerInsert& figures) {
            return QJsonObject{{"median", figures.Median}, {"mean", figures.Mean}};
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

QJsonValue SurveyObject(const std::optional<DatabaseSurvey>& survey)
{
    if (!survey)
        return QJsonValue();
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

std::string JsonReport(const RunDescription& run, const LoadStatistics& statistics,
                       const std::vector<InsertRecord>& records)
{
    const RunStatistics& s = statistics.Total;

    QJsonObject database{{"reached", QText(Reached(run))}};
    if (run.Facts) {
        database.insert("server_version", QText(run.Facts->EngineVersion));
        database.insert("page_size", run.Facts->PageSize);
        database.insert("forced_writes", run.Facts->ForcedWrites);
        database.insert("page_buffers", run.Facts->PageBuffers);
        database.insert("ods_version", QText(run.Facts->OdsVersion));
        database.insert("sweep_interval", run.Facts->SweepInterval);
        database.insert("file", QText(run.Facts->DatabaseFile));
        database.insert("remote_protocol",
                        run.Facts->Embedded() ? QJsonValue() : QText(run.Facts->RemoteProtocol));
    } else {
        database.insert("error", QText(run.FactsError));
    }

    QJsonObject settings{{"count", run.Load.Duration ? QJsonValue() : QJsonValue(run.Load.Count)},
                         {"load", LoadObject(run.Load)},
                         {"writing", WritingObject(run.Writing, s.BlobBytesPerRow)},
                         {"server", QText(run.Server)},
                         {"database_file", QText(run.DBFile)},
                         {"user", QText(run.UserID)},
                         {"settings_file", QText(run.SettingsFile)},
                         {"log_file", QText(run.LogFile)}};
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
    settings.insert("payload", payload);
    if (run.Created)
        settings.insert(
            "created",
            QJsonObject{{"page_size", run.Created->PageSize},
                        {"forced_writes", run.Created->ForcedWrites},
                        {"page_buffers",
                         run.Created->PageBuffers ? QJsonValue(*run.Created->PageBuffers) : QJsonValue()}});
    if (run.Config)
        settings.insert(
            "config",
            QJsonObject{{"file", QText(run.Config->File)}, {"content", QText(run.Config->Content)}});

    QJsonObject document = DocumentHead(run);
    document.insert("settings", settings);
    document.insert("database", database);
    document.insert("inserts",
                    QJsonObject{{"committed", static_cast<qint64>(s.Committed)},
                                {"rolled_back", static_cast<qint64>(s.RolledBack)},
                                {"conflicts", static_cast<qint64>(s.Conflicts)},
                                {"raised", static_cast<qint64>(s.Raised)},
                                {"warm_up", static_cast<qint64>(s.WarmUps)}});
    WriteFigures(run.Label, statistics, CommittedUnits(records), document);
    // One client's report lines stand on their own, as they always did; several clients' go with each.
    if (statistics.Clients.size() == 1 && !run.ClientReports.empty())
        document.insert("report", Lines(run.ClientReports.front()));
    QJsonArray clients;
    for (std::size_t client = 0; client < statistics.Clients.size(); ++client)
        clients.append(ClientObject(client, statistics.Clients[client],
                                    client < run.ClientReports.size() ? run.ClientReports[client]
                                                                      : std::vector<std::string>()));
    document.insert("clients", clients);
    document.insert("engine", EngineObject(run, statistics));
    document.insert("database_before", SurveyObject(run.Before));
    document.insert("database_after", SurveyObject(run.After));
    if (!run.SurveyError.empty())
        document.insert("database_survey_error", QText(run.SurveyError));
    document.insert("disk_probe", DiskProbeObject(run));
    if (s.ScheduleLag)
        document.insert("schedule_lag_us",
                        QJsonObject{{"p50", static_cast<qint64>(s.ScheduleLag->P50)},
                                    {"p99", static_cast<qint64>(s.ScheduleLag->P99)},
                                    {"max", static_cast<qint64>(s.ScheduleLag->Max)}});
    return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}
