/*
 * Copies a finished run's description, statistics and records into the structure that is saved,
 * and turns that into JSON text. The helpers each fill one section and leave a value empty where
 * it does not apply, so that a reader can tell "not set" or "not measured" from a real 0.
 * SavedRunOf puts the sections together; JsonReport only adds the writing out, so both give the
 * same content.
 */
#include "runner/report/JsonReport.h"

#include <chrono>

namespace {

// A duration of 1500000 microseconds becomes 1.5, and none stays none.
std::optional<double> Seconds(const std::optional<std::chrono::microseconds>& duration)
{
    return duration ? std::optional(std::chrono::duration<double>(*duration).count()) : std::nullopt;
}

// Records only the settings that took effect: those that another one overrides stay empty. The
// statistics are needed for the bytes of blobs per row, which the description alone does not
// supply here.
SavedSingleRun::Settings SettingsOf(const RunDescription& run, const RunStatistics& s)
{
    const LoadShape& load = run.Load;
    SavedSingleRun::Settings settings;
    // A timed run ignores the count, so saving it would suggest a limit that never applied.
    if (!load.Duration)
        settings.Count = load.Count;
    settings.Clients = load.Clients;
    settings.DurationS = Seconds(load.Duration);
    settings.WarmupCount = load.WarmupCount;
    settings.WarmupS = Seconds(load.WarmupDuration);
    // A rate replaces the pause with a schedule, so the pause is saved only without one. The
    // default of 1000 microseconds is saved as 1.0 ms.
    if (!load.Rate)
        settings.PauseMs = std::chrono::duration<double, std::milli>(load.Pause).count();
    settings.RateRowsPerSecond = load.Rate;
    settings.Writing = SavedWritingOf(run.Writing, s.BlobBytesPerRow);
    settings.Server = run.Server;
    settings.DatabaseFile = run.DBFile;
    settings.User = run.UserID;
    settings.SettingsFile = run.SettingsFile;
    settings.LogFile = run.LogFile;
    settings.PayloadKind = run.Payload.Kind;
    settings.PayloadFiles = run.Payload.Files;
    for (const std::size_t size : run.Payload.Sizes)
        settings.PayloadBlobBytes.push_back(static_cast<std::int64_t>(size));
    if (run.Payload.Seed)
        settings.PayloadSeed = static_cast<std::int64_t>(*run.Payload.Seed);
    if (run.Created)
        settings.Creation = SavedSingleRun::Settings::Created{
            run.Created->PageSize, run.Created->ForcedWrites, run.Created->PageBuffers};
    return settings;
}

// Clients are numbered from 1 in the saved run, so index 0 becomes client 1.
SavedSingleRun::Client ClientOf(std::size_t client, const RunStatistics& c,
                                const std::vector<std::string>& report)
{
    // A client that committed nothing has no times.
    const bool some = c.CommittedUnits > 0;
    // The values go in by position, so their order must follow the saved structure's members.
    // Several neighbours share a type, and a swap among them would still compile.
    return {static_cast<std::int64_t>(client + 1),
            report,
            static_cast<std::int64_t>(c.Committed),
            static_cast<std::int64_t>(c.RolledBack),
            static_cast<std::int64_t>(c.Conflicts),
            static_cast<std::int64_t>(c.Raised),
            some ? std::optional(c.P50) : std::nullopt,
            some ? std::optional(c.P99) : std::nullopt,
            some ? std::optional(c.Mean) : std::nullopt,
            c.RowsPerSecond,
            c.RowsPerWallSecond};
}

// The sampling interval and the cost of sampling are filled in every case; the figures over the
// run and those of the sampled inserts are two separate measurements, and either can be missing
// without the other.
SavedSingleRun::Engine EngineOf(const RunDescription& run, const LoadStatistics& statistics)
{
    const TEngineCounters& cost = run.EngineSampleCost;
    SavedSingleRun::Engine engine{
        run.EngineSampleEvery,
        {static_cast<std::int64_t>(cost.Reads), static_cast<std::int64_t>(cost.Writes),
         static_cast<std::int64_t>(cost.Fetches), static_cast<std::int64_t>(cost.Marks)},
        std::nullopt,
        std::nullopt};
    if (statistics.Engine) {
        const LoadStatistics::EnginePerRow& e = *statistics.Engine;
        // The order here is writes, fetches, reads, marks, while the sampling cost above goes
        // reads, writes, fetches, marks. Copying one list to the other place would mix up the
        // counters without an error.
        engine.PerInsertOverTheRun = {e.Writes, e.Fetches, e.Reads, e.Marks,
                                      static_cast<std::int64_t>(e.Inserts)};
    }
    if (const auto& sampled = statistics.Total.SampledEngine) {
        const auto counts = [](const RunStatistics::PerInsert& figures) {
            return SavedSingleRun::PerInsert{figures.Median, figures.Mean};
        };
        // Median and mean of each counter come from the sampled inserts alone, with their number
        // first to show how many stand behind them.
        engine.SampledInserts = {static_cast<std::int64_t>(sampled->Sampled), counts(sampled->Writes),
                                 counts(sampled->Fetches), counts(sampled->Reads), counts(sampled->Marks)};
    }
    return engine;
}

// No survey gives none, which differs from a survey that found no other attachments: that one has
// an empty list.
std::optional<SavedSingleRun::Survey> SurveyOf(const std::optional<DatabaseSurvey>& survey)
{
    if (!survey)
        return std::nullopt;
    // Rows are saved only if they were counted, so an uncounted table does not look like an empty
    // one.
    SavedSingleRun::Survey saved{
        survey->FileBytes, survey->RowsCounted ? std::optional(survey->Rows) : std::nullopt, {}};
    for (const AttachmentSeen& other : survey->Others)
        saved.OtherAttachments.push_back({other.Id, other.User, other.RemoteAddress, other.Process});
    return saved;
}

}  // namespace

// The statistics must come from the same records: most figures are taken from the statistics, but
// the committed units are worked out from the records again.
SavedSingleRun SavedRunOf(const RunDescription& run, const LoadStatistics& statistics,
                          const std::vector<InsertRecord>& records)
{
    const RunStatistics& s = statistics.Total;
    SavedSingleRun saved;
    saved.Head = SavedHeadOf(run);
    saved.Setup = SettingsOf(run, s);
    saved.Reached = Reached(run);
    // Either the database's facts are saved or the reason they could not be had, not both.
    if (run.Facts) {
        const ServerFacts& f = *run.Facts;
        // An embedded engine has no remote protocol, so that value is left empty for it.
        saved.Facts = SavedSingleRun::Database{
            f.EngineVersion, f.PageSize,
            f.ForcedWrites,  f.PageBuffers,
            f.OdsVersion,    f.SweepInterval,
            f.DatabaseFile,  f.Embedded() ? std::nullopt : std::optional(f.RemoteProtocol)};
    } else {
        saved.FactsError = run.FactsError;
    }
    saved.Counts = {static_cast<std::int64_t>(s.Committed), static_cast<std::int64_t>(s.RolledBack),
                    static_cast<std::int64_t>(s.Conflicts), static_cast<std::int64_t>(s.Raised),
                    static_cast<std::int64_t>(s.WarmUps)};
    saved.Figures = SavedFiguresOf(run.Label, statistics, CommittedUnits(records));
    // One client's report lines stand on their own, as they always did; several clients' go with each.
    if (statistics.Clients.size() == 1 && !run.ClientReports.empty())
        saved.Report = run.ClientReports.front();
    // There may be fewer report lists than clients, or none; a client without one gets an empty
    // list, and no index runs past the end. A single client's lines are also saved with its entry
    // here, besides the run's own report.
    for (std::size_t client = 0; client < statistics.Clients.size(); ++client)
        saved.Clients.push_back(ClientOf(client, statistics.Clients[client],
                                         client < run.ClientReports.size() ? run.ClientReports[client]
                                                                           : std::vector<std::string>()));
    saved.EngineCounts = EngineOf(run, statistics);
    saved.Before = SurveyOf(run.Before);
    saved.After = SurveyOf(run.After);
    saved.SurveyError = run.SurveyError;
    // As with the facts, the probe's result and the note are alternatives: the note is saved only
    // when there is no result.
    if (run.DiskProbe) {
        const DiskProbeResult& probe = *run.DiskProbe;
        saved.DiskProbe = SavedSingleRun::Probe{
            probe.Folder, probe.PageSize, probe.Synced, static_cast<std::int64_t>(probe.Writes),
            probe.P50Us,  probe.P99Us,    probe.MeanUs};
    } else {
        saved.DiskProbeNote = run.DiskProbeNote;
    }
    // Stays empty when the statistics hold no lag, so a run without one does not read as perfectly
    // on time.
    if (s.ScheduleLag)
        saved.ScheduleLagUs = SavedSingleRun::Lag{s.ScheduleLag->P50, s.ScheduleLag->P99, s.ScheduleLag->Max};
    return saved;
}

std::string JsonReport(const RunDescription& run, const LoadStatistics& statistics,
                       const std::vector<InsertRecord>& records)
{
    return SavedRunJson(SavedRunOf(run, statistics, records));
}
