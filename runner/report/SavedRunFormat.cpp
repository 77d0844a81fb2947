#include "runner/report/SavedRunFormat.h"

#include "runner/identity/ProgramName.h"
#include "runner/report/ReportText.h"
#include "runner/stats/Percentiles.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

QJsonValue LoadObject(const std::optional<LoadAverage>& load)
{
    if (!load)
        return QJsonValue();
    return QJsonObject{{"1m", load->OneMinute}, {"5m", load->FiveMinutes}, {"15m", load->FifteenMinutes}};
}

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
    if (run.Storage)
        machine.insert("database_folder",
                       QJsonObject{{"file_system", QText(run.Storage->FileSystemType)},
                                   {"device", QText(run.Storage->Device)},
                                   {"forced_writes_promise_nothing", run.Storage->SyncProvesNothing()}});
    return machine;
}

// Which Firebird ran: as chosen, the runtime's folder and the library loaded, and the environment's
// own FIREBIRD, which only the system's Firebird reads.
QJsonObject FirebirdObject(const EngineInUse& engine)
{
    const auto orNull = [](const std::optional<std::string>& text) {
        return text ? QText(*text) : QJsonValue();
    };
    return QJsonObject{{"choice", QText(engine.Choice.System() ? "system" : engine.Choice.Text())},
                       {"runtime", engine.Runtime ? QText(engine.Runtime->Root) : QJsonValue()},
                       {"client_library_file", QText(engine.ClientLibraryFile)},
                       {"firebird_variable", orNull(engine.OwnFirebirdVariable)},
                       {"firebird_variable_used", engine.OwnFirebirdVariable && !engine.Runtime}};
}

}  // namespace

std::string JsonText(const QJsonValue& value)
{
    QJsonArray array;
    array.append(value);
    const QByteArray inArray = QJsonDocument(array).toJson(QJsonDocument::Compact);
    return inArray.mid(1, inArray.size() - 2).toStdString();
}

QJsonObject DocumentHead(const RunDescription& run)
{
    QJsonArray arguments;
    for (const std::string& argument : run.Arguments)
        arguments.append(QText(argument));
    QJsonObject head{{"program", QString::fromStdString(ProgramName)},
                     {"format_version", JsonFormatVersion},
                     {"version", QText(run.Version)},
                     {"revision", QText(run.Revision)},
                     {"client_library", QText(run.ClientLibrary)},
                     {"firebird", FirebirdObject(run.Engine)},
                     {"started_at", QText(run.StartedAt)},
                     {"interrupted", run.Interrupted},
                     {"command_line", arguments},
                     {"machine", MachineObject(run)}};
    if (run.Config)
        head.insert("config",
                    QJsonObject{{"file", QText(run.Config->File)}, {"content", QText(run.Config->Content)}});
    return head;
}

void WriteFigures(const std::string& label, const LoadStatistics& statistics,
                  const std::vector<UnitTime>& units, QJsonObject& object)
{
    const RunStatistics& s = statistics.Total;
    QJsonArray times;
    QJsonArray rows;
    for (const UnitTime& unit : units) {
        times.append(static_cast<qint64>(unit.Us));
        rows.append(unit.Rows);
    }
    // A figure of no sample is none, not 0.
    const auto ofSome = [](bool some, const QJsonValue& value) { return some ? value : QJsonValue(); };
    const auto step = [&](const RunStatistics::Step& figures) {
        const bool some = figures.Samples > 0;
        return QJsonObject{{"p50", ofSome(some, static_cast<qint64>(figures.P50))},
                           {"p99", ofSome(some, static_cast<qint64>(figures.P99))},
                           {"mean", ofSome(some, figures.Mean)}};
    };
    const bool committed = s.CommittedUnits > 0;
    const std::optional<double> writes = PageWritesPerInsert(statistics);
    object.insert("label", QText(label));
    object.insert("unit_times_us", times);
    object.insert("unit_rows", rows);
    object.insert("time_us",
                  QJsonObject{{"p50", ofSome(committed, static_cast<qint64>(s.P50))},
                              {"p90", ofSome(committed, static_cast<qint64>(s.P90))},
                              {"p99", ofSome(committed, static_cast<qint64>(s.P99))},
                              {"p99_9", ofSome(committed, static_cast<qint64>(s.P999))},
                              {"max", ofSome(committed, static_cast<qint64>(s.Max))},
                              {"min", ofSome(committed, static_cast<qint64>(s.Min))},
                              {"mean", ofSome(committed, s.Mean)},
                              {"standard_deviation", ofSome(committed, s.StandardDeviation)}});
    object.insert("throughput",
                  QJsonObject{{"insert_seconds", s.InsertSeconds},
                              {"rows_per_second", s.RowsPerSecond},
                              {"blob_megabytes_per_second", s.BlobMegabytesPerSecond},
                              {"blob_bytes_per_row", static_cast<qint64>(s.BlobBytesPerRow)},
                              {"wall_seconds", s.WallSeconds},
                              {"rows_per_wall_second", s.RowsPerWallSecond}});
    object.insert(
        "steps_us",
        QJsonObject{{"draw_id", step(s.DrawId)}, {"send_row", step(s.SendRow)}, {"commit", step(s.Commit)}});
    object.insert("page_writes_per_insert", writes ? QJsonValue(*writes) : QJsonValue());
}

QJsonObject WritingObject(const WritingMode& mode, std::optional<std::size_t> rowBlobBytes)
{
    QJsonObject object{{"rows_per_transaction", mode.UnitRows()},
                       {"batch", mode.Batch},
                       {"blob_type", QText(BlobTypeName(mode.Blobs.Type))},
                       {"segment_size", static_cast<qint64>(mode.Blobs.SegmentBytes)},
                       {"writer", QText(WriterName(mode.WrittenBy()))}};
    const std::optional<std::size_t> capped =
        rowBlobBytes ? CappedSegmentBytes(mode, *rowBlobBytes) : std::nullopt;
    if (capped)
        object.insert("stored_segment_size", static_cast<qint64>(*capped));
    return object;
}

SavedFigures ReadFigures(const QJsonObject& object)
{
    SavedFigures figures;
    figures.Label = object["label"].toString().toStdString();
    // A time or a count that is not a whole number above 0 is none.
    const auto whole = [](const QJsonValue& value, const char* field, const char* what) {
        const double number = value.toDouble();
        if (!value.isDouble() || number <= 0 || number != std::floor(number) || number > LargestSavedFigure)
            throw SavedFormatError(std::string(field) + " holds " + JsonText(value) + ", which is no " +
                                   what);
        return static_cast<std::int64_t>(number);
    };
    // A figure that the times cannot give, kept beside them: 0 where the file does not keep it.
    const auto kept = [](const QJsonValue& value, const std::string& field, const char* what,
                         bool wholeOnly = false) {
        if (value.isUndefined() || value.isNull())
            return 0.0;
        const double number = value.toDouble();
        if (!value.isDouble() || number < 0 || number > LargestSavedFigure ||
            (wholeOnly && number != std::floor(number)))
            throw SavedFormatError(field + " holds " + JsonText(value) + ", which is no " + what);
        return number;
    };
    // Files of format version 1 kept a time an insert, each its own unit.
    const bool units = object.contains("unit_times_us");
    const QJsonArray unitTimes = object[units ? "unit_times_us" : "insert_times_us"].toArray();
    const QJsonArray rows = object["unit_rows"].toArray();
    if (units && rows.size() != unitTimes.size())
        throw SavedFormatError("unit_rows holds " + std::to_string(rows.size()) + " counts for " +
                               std::to_string(unitTimes.size()) + " times in unit_times_us");
    double insideUs = 0;
    for (qsizetype at = 0; at < unitTimes.size(); ++at) {
        UnitTime unit;
        unit.Us = units ? whole(unitTimes[at], "unit_times_us", "transaction's time in microseconds")
                        : whole(unitTimes[at], "insert_times_us", "insert's time in microseconds");
        if (units)
            unit.Rows = static_cast<std::int32_t>(
                std::min<std::int64_t>(whole(rows[at], "unit_rows", "count of rows"), INT32_MAX));
        // A row's time of 0 would make a ratio to it infinite; no insert takes so little.
        if (RowTimeUs(unit.Us, unit.Rows) == 0)
            throw SavedFormatError("unit_times_us holds " + std::to_string(unit.Us) + " for " +
                                   std::to_string(unit.Rows) +
                                   " rows, under half a microsecond a row, which no insert takes");
        figures.TimesUs.push_back(RowTimeUs(unit.Us, unit.Rows));
        figures.Rows += unit.Rows;
        insideUs += static_cast<double>(unit.Us);
    }
    if (figures.TimesUs.empty())
        return figures;

    // What the times give is taken from them, by RunStatistics' rules, not from what the file says
    // of them.
    std::vector<std::int64_t> sorted = figures.TimesUs;
    std::sort(sorted.begin(), sorted.end());
    figures.P50 = NearestRankPercentile(sorted, 50);
    figures.P90 = NearestRankPercentile(sorted, 90);
    figures.P99 = NearestRankPercentile(sorted, 99);
    figures.Mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) / static_cast<double>(sorted.size());
    figures.RowsPerSecond = static_cast<double>(figures.Rows) / (insideUs / 1e6);
    const QJsonObject throughput = object["throughput"].toObject();
    figures.RowsPerWallSecond = kept(throughput["rows_per_wall_second"], "throughput.rows_per_wall_second",
                                     "count of rows a second");
    // Files of experiments in format version 1 kept the rate, not the bytes of a row.
    if (throughput.contains("blob_bytes_per_row"))
        figures.MegabytesPerSecond = figures.RowsPerSecond *
            kept(throughput["blob_bytes_per_row"], "throughput.blob_bytes_per_row", "count of bytes", true) /
            1e6;
    else
        figures.MegabytesPerSecond =
            kept(throughput["blob_megabytes_per_second"], "throughput.blob_megabytes_per_second",
                 "count of megabytes a second");
    const auto stepP50 = [&](const char* step) {
        return static_cast<std::int64_t>(kept(object["steps_us"][step]["p50"],
                                              std::string("steps_us.") + step + ".p50",
                                              "time in microseconds", true));
    };
    figures.DrawIdP50 = stepP50("draw_id");
    figures.SendRowP50 = stepP50("send_row");
    figures.CommitP50 = stepP50("commit");
    const char* const pages = "count of pages";
    if (const QJsonValue writes = object["page_writes_per_insert"];
        !writes.isUndefined() && !writes.isNull()) {
        figures.PageWritesPerInsert = kept(writes, "page_writes_per_insert", pages);
    } else {
        // Files written before the figure was: the same rule over the engine's counts they kept.
        const QJsonObject engine = object["engine"].toObject();
        if (engine.contains("sampled"))
            figures.PageWritesPerInsert =
                kept(engine["sampled"]["writes"]["median"], "engine.sampled.writes.median", pages);
        else if (engine.contains("per_insert_over_the_run"))
            figures.PageWritesPerInsert = kept(engine["per_insert_over_the_run"]["writes"],
                                               "engine.per_insert_over_the_run.writes", pages);
    }
    return figures;
}

std::vector<UnitTime> CommittedUnits(const std::vector<InsertRecord>& records)
{
    std::vector<UnitTime> units;
    for (const InsertRecord& record : records)
        if (record.Result == InsertResult::Inserted && !record.WarmUp && record.EndsUnit())
            units.push_back({record.UnitTimeUs(), record.UnitRows});
    return units;
}
