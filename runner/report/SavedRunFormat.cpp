#include "runner/report/SavedRunFormat.h"

#include "runner/identity/ProgramName.h"
#include "runner/report/ReportText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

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
    const auto step = [](const RunStatistics::Step& figures) {
        return QJsonObject{{"p50", static_cast<qint64>(figures.P50)},
                           {"p99", static_cast<qint64>(figures.P99)},
                           {"mean", figures.Mean}};
    };
    const std::optional<double> writes = PageWritesPerInsert(statistics);
    object.insert("label", QText(label));
    object.insert("unit_times_us", times);
    object.insert("unit_rows", rows);
    object.insert("time_us",
                  QJsonObject{{"p50", static_cast<qint64>(s.P50)},
                              {"p90", static_cast<qint64>(s.P90)},
                              {"p99", static_cast<qint64>(s.P99)},
                              {"p99_9", static_cast<qint64>(s.P999)},
                              {"max", static_cast<qint64>(s.Max)},
                              {"min", static_cast<qint64>(s.Min)},
                              {"mean", s.Mean},
                              {"standard_deviation", s.StandardDeviation}});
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

QJsonObject WritingObject(const WritingMode& mode)
{
    return QJsonObject{{"rows_per_transaction", mode.UnitRows()},
                       {"batch", mode.Batch},
                       {"blob_type", QText(BlobTypeName(mode.Blobs.Type))},
                       {"segment_size", static_cast<qint64>(mode.Blobs.SegmentBytes)},
                       {"writer", mode.WindowsWay() ? "window" : "runner"}};
}

SavedFigures ReadFigures(const QJsonObject& object)
{
    SavedFigures figures;
    figures.Label = object["label"].toString().toStdString();
    // A time or a count that is not a whole number above 0 is none.
    const auto whole = [](const QJsonValue& value, const char* field, const char* what) {
        const double number = value.toDouble();
        if (!value.isDouble() || number <= 0 || number != std::floor(number) || number > 9e15)
            throw SavedFormatError(std::string(field) + " holds " + JsonText(value) + ", which is no " +
                                   what);
        return static_cast<std::int64_t>(number);
    };
    // Files of format version 1 kept a time an insert, each its own unit.
    const bool units = object.contains("unit_times_us");
    const QJsonArray unitTimes = object[units ? "unit_times_us" : "insert_times_us"].toArray();
    const QJsonArray rows = object["unit_rows"].toArray();
    if (units && rows.size() != unitTimes.size())
        throw SavedFormatError("unit_rows holds " + std::to_string(rows.size()) + " counts for " +
                               std::to_string(unitTimes.size()) + " times in unit_times_us");
    for (qsizetype at = 0; at < unitTimes.size(); ++at) {
        UnitTime unit;
        unit.Us = units ? whole(unitTimes[at], "unit_times_us", "transaction's time in microseconds")
                        : whole(unitTimes[at], "insert_times_us", "insert's time in microseconds");
        if (units)
            unit.Rows = static_cast<std::int32_t>(
                std::min<std::int64_t>(whole(rows[at], "unit_rows", "count of rows"), INT32_MAX));
        figures.TimesUs.push_back(RowTimeUs(unit.Us, unit.Rows));
        figures.Rows += unit.Rows;
    }
    const QJsonObject times = object["time_us"].toObject();
    figures.P50 = times["p50"].toInteger();
    figures.P90 = times["p90"].toInteger();
    figures.P99 = times["p99"].toInteger();
    figures.Mean = times["mean"].toDouble();
    const QJsonObject throughput = object["throughput"].toObject();
    figures.RowsPerSecond = throughput["rows_per_second"].toDouble();
    figures.RowsPerWallSecond = throughput["rows_per_wall_second"].toDouble();
    figures.MegabytesPerSecond = throughput["blob_megabytes_per_second"].toDouble();
    figures.DrawIdP50 = object["steps_us"]["draw_id"]["p50"].toInteger();
    figures.SendRowP50 = object["steps_us"]["send_row"]["p50"].toInteger();
    figures.CommitP50 = object["steps_us"]["commit"]["p50"].toInteger();
    if (object["page_writes_per_insert"].isDouble()) {
        figures.PageWritesPerInsert = object["page_writes_per_insert"].toDouble();
    } else {
        // Files written before the figure was: the same rule over the engine's counts they kept.
        const QJsonObject engine = object["engine"].toObject();
        if (engine.contains("sampled"))
            figures.PageWritesPerInsert = engine["sampled"]["writes"]["median"].toDouble();
        else if (engine.contains("per_insert_over_the_run"))
            figures.PageWritesPerInsert = engine["per_insert_over_the_run"]["writes"].toDouble();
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
