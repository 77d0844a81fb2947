#include "runner/experiment/WorkerMessages.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonValue Optional(const std::optional<std::int64_t>& value)
{
    return value ? QJsonValue(static_cast<qint64>(*value)) : QJsonValue();
}

std::optional<std::int64_t> OptionalFrom(const QJsonValue& value)
{
    return value.isNull() || value.isUndefined() ? std::nullopt
                                                 : std::optional<std::int64_t>(value.toInteger());
}

QJsonArray CountersJson(const TEngineCounters& c)
{
    return {static_cast<qint64>(c.Reads), static_cast<qint64>(c.Writes), static_cast<qint64>(c.Fetches),
            static_cast<qint64>(c.Marks), static_cast<qint64>(c.Inserts)};
}

TEngineCounters CountersFrom(const QJsonArray& a)
{
    return {a[0].toInteger(), a[1].toInteger(), a[2].toInteger(), a[3].toInteger(), a[4].toInteger()};
}

QJsonValue OptionalCounters(const std::optional<TEngineCounters>& counters)
{
    return counters ? QJsonValue(CountersJson(*counters)) : QJsonValue();
}

std::optional<TEngineCounters> OptionalCountersFrom(const QJsonValue& value)
{
    return value.isArray() ? std::optional(CountersFrom(value.toArray())) : std::nullopt;
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string Text(const QJsonValue& value)
{
    return value.toString().toStdString();
}

// A record as an array, in the order of its members.
QJsonArray RecordJson(const InsertRecord& r)
{
    return {r.Client,
            r.Index,
            Optional(r.Id),
            static_cast<qint64>(r.StartUs),
            static_cast<qint64>(r.StartedAtUs),
            Optional(r.ElapsedMSec ? std::optional<std::int64_t>(*r.ElapsedMSec) : std::nullopt),
            static_cast<qint64>(r.TotalUs),
            Optional(r.DrawIdUs),
            Optional(r.SendRowUs),
            Optional(r.CommitUs),
            static_cast<int>(r.Result),
            r.Conflict,
            r.WarmUp,
            Optional(r.LagUs),
            OptionalCounters(r.Engine),
            r.Unit,
            r.UnitRows,
            Optional(r.UnitUs),
            r.RowTimed};
}

InsertRecord RecordFrom(const QJsonArray& a)
{
    InsertRecord r;
    r.Client = a[0].toInt();
    r.Index = a[1].toInt();
    if (const auto id = OptionalFrom(a[2]))
        r.Id = static_cast<std::int32_t>(*id);
    r.StartUs = a[3].toInteger();
    r.StartedAtUs = a[4].toInteger();
    if (const auto elapsed = OptionalFrom(a[5]))
        r.ElapsedMSec = static_cast<std::uint32_t>(*elapsed);
    r.TotalUs = a[6].toInteger();
    r.DrawIdUs = OptionalFrom(a[7]);
    r.SendRowUs = OptionalFrom(a[8]);
    r.CommitUs = OptionalFrom(a[9]);
    r.Result = static_cast<InsertResult>(a[10].toInt());
    r.Conflict = a[11].toBool();
    r.WarmUp = a[12].toBool();
    r.LagUs = OptionalFrom(a[13]);
    r.Engine = OptionalCountersFrom(a[14]);
    r.Unit = a[15].toInt();
    r.UnitRows = a[16].toInt();
    r.UnitUs = OptionalFrom(a[17]);
    r.RowTimed = a[18].toBool();
    return r;
}

QJsonValue FactsJson(const std::optional<ServerFacts>& facts)
{
    if (!facts)
        return {};
    return QJsonObject{
        {"engine_version", Text(facts->EngineVersion)},  {"page_size", facts->PageSize},
        {"forced_writes", facts->ForcedWrites},          {"page_buffers", facts->PageBuffers},
        {"ods_version", Text(facts->OdsVersion)},        {"sweep_interval", facts->SweepInterval},
        {"pages", static_cast<qint64>(facts->Pages)},    {"file", Text(facts->DatabaseFile)},
        {"remote_protocol", Text(facts->RemoteProtocol)}};
}

std::optional<ServerFacts> FactsFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    return ServerFacts{Text(o["engine_version"]), o["page_size"].toInt(), o["forced_writes"].toBool(),
                       o["page_buffers"].toInt(), Text(o["ods_version"]), o["sweep_interval"].toInt(),
                       o["pages"].toInteger(),    Text(o["file"]),        Text(o["remote_protocol"])};
}

}  // namespace

QJsonObject CellOutcomeJson(const CellOutcome& outcome)
{
    QJsonArray clients;
    for (const ClientOutcome& client : outcome.Clients) {
        QJsonArray records;
        for (const InsertRecord& record : client.Records)
            records.append(RecordJson(record));
        clients.append(QJsonObject{{"connected", client.Connected},
                                   {"open_failure", Text(client.OpenFailure)},
                                   {"failure", Text(client.Failure)},
                                   {"records", records},
                                   {"facts", FactsJson(client.Facts)},
                                   {"facts_error", Text(client.FactsError)},
                                   {"engine_at_start", OptionalCounters(client.EngineAtStart)},
                                   {"engine_at_end", OptionalCounters(client.EngineAtEnd)},
                                   {"engine_readings", static_cast<qint64>(client.EngineReadings)},
                                   {"engine_sample_cost", CountersJson(client.EngineSampleCost)}});
    }
    return QJsonObject{{"clients", clients}};
}

CellOutcome CellOutcomeFromJson(const QJsonObject& object)
{
    CellOutcome outcome;
    for (const QJsonValue& value : object["clients"].toArray()) {
        const QJsonObject o = value.toObject();
        ClientOutcome client;
        client.Connected = o["connected"].toBool();
        client.OpenFailure = Text(o["open_failure"]);
        client.Failure = Text(o["failure"]);
        for (const QJsonValue& record : o["records"].toArray())
            client.Records.push_back(RecordFrom(record.toArray()));
        client.Facts = FactsFrom(o["facts"]);
        client.FactsError = Text(o["facts_error"]);
        client.EngineAtStart = OptionalCountersFrom(o["engine_at_start"]);
        client.EngineAtEnd = OptionalCountersFrom(o["engine_at_end"]);
        client.EngineReadings = o["engine_readings"].toInteger();
        client.EngineSampleCost = CountersFrom(o["engine_sample_cost"].toArray());
        outcome.Clients.push_back(std::move(client));
    }
    return outcome;
}

bool WriteMessage(std::ostream& out, const QJsonObject& object)
{
    out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() << '\n';
    return static_cast<bool>(out.flush());
}

std::optional<QJsonObject> ParseMessage(const std::string& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}
