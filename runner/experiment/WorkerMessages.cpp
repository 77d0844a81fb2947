#include "runner/experiment/WorkerMessages.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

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

// The fields of a record's array.
constexpr qsizetype RecordFields = 19;

// A record as an array, by position.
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

QJsonArray RecordsJson(std::span<const InsertRecord> records)
{
    QJsonArray array;
    for (const InsertRecord& record : records)
        array.append(RecordJson(record));
    return array;
}

void AppendRecordsFrom(const QJsonArray& array, std::vector<InsertRecord>& records)
{
    for (const QJsonValue& record : array)
        records.push_back(RecordFrom(record.toArray()));
}

QJsonObject CellOutcomeJson(const CellOutcome& outcome)
{
    QJsonArray clients;
    for (const ClientOutcome& client : outcome.Clients) {
        QJsonArray atBlocks;
        for (const std::optional<TEngineCounters>& counters : client.EngineAtBlocks)
            atBlocks.append(OptionalCounters(counters));
        clients.append(QJsonObject{{"connected", client.Connected},
                                   {"open_failure", Text(client.OpenFailure)},
                                   {"failure", Text(client.Failure)},
                                   {"facts", FactsJson(client.Facts)},
                                   {"facts_error", Text(client.FactsError)},
                                   {"engine_at_start", OptionalCounters(client.EngineAtStart)},
                                   {"engine_at_end", OptionalCounters(client.EngineAtEnd)},
                                   {"engine_readings", static_cast<qint64>(client.EngineReadings)},
                                   {"engine_sample_cost", CountersJson(client.EngineSampleCost)},
                                   {"engine_at_blocks", atBlocks}});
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
        client.Facts = FactsFrom(o["facts"]);
        client.FactsError = Text(o["facts_error"]);
        client.EngineAtStart = OptionalCountersFrom(o["engine_at_start"]);
        client.EngineAtEnd = OptionalCountersFrom(o["engine_at_end"]);
        client.EngineReadings = o["engine_readings"].toInteger();
        client.EngineSampleCost = CountersFrom(o["engine_sample_cost"].toArray());
        for (const QJsonValue& counters : o["engine_at_blocks"].toArray())
            client.EngineAtBlocks.push_back(OptionalCountersFrom(counters));
        outcome.Clients.push_back(std::move(client));
    }
    return outcome;
}

namespace {

// A count that a message holds: a whole number from 0, none for anything else.
std::optional<std::size_t> CountFrom(const QJsonValue& value)
{
    const double number = value.toDouble(-1);
    if (!value.isDouble() || number < 0 || number > 1e15 || number != static_cast<double>(value.toInteger()))
        return std::nullopt;
    return static_cast<std::size_t>(value.toInteger());
}

bool Plausible(const InsertRecord& record)
{
    return record.Client >= 1 && record.Index >= 0 && record.UnitRows >= 0 && record.TotalUs >= 0 &&
        static_cast<int>(record.Result) >= 0 && static_cast<int>(record.Result) <= 2;
}

}  // namespace

std::optional<WorkerAnswer> DecodeWorkerAnswer(const std::string& line)
{
    const std::optional<QJsonObject> message = ParseMessage(line);
    if (!message)
        return std::nullopt;
    const QJsonObject& m = *message;
    WorkerAnswer answer;
    const auto count = [&](const char* key, std::size_t& into) {
        const std::optional<std::size_t> read = CountFrom(m[key]);
        if (read)
            into = *read;
        return read.has_value();
    };
    if (m.contains("alive")) {
        answer.What = WorkerAnswer::Kind::Alive;
    } else if (m.contains("records")) {
        answer.What = WorkerAnswer::Kind::Records;
        if (!m["records"].isArray() || !count("cell", answer.Cell) || !count("client", answer.Client))
            return std::nullopt;
        for (const QJsonValue& record : m["records"].toArray())
            if (!record.isArray() || record.toArray().size() != RecordFields)
                return std::nullopt;
        AppendRecordsFrom(m["records"].toArray(), answer.Records);
        if (!std::all_of(answer.Records.begin(), answer.Records.end(), Plausible))
            return std::nullopt;
    } else if (m.contains("made")) {
        answer.What = WorkerAnswer::Kind::Made;
        if (!count("made", answer.Cell) || !count("bytes_per_row", answer.BytesPerRow))
            return std::nullopt;
    } else if (m.contains("ready")) {
        answer.What = WorkerAnswer::Kind::Ready;
    } else if (m.contains("done")) {
        answer.What = WorkerAnswer::Kind::Done;
        if (!count("done", answer.Cell))
            return std::nullopt;
    } else if (m.contains("outcomes")) {
        answer.What = WorkerAnswer::Kind::Outcomes;
        if (!m["outcomes"].isArray())
            return std::nullopt;
        for (const QJsonValue& value : m["outcomes"].toArray()) {
            const QJsonObject cell = value.toObject();
            const std::optional<std::size_t> index = CountFrom(cell["cell"]);
            if (!index || !cell["outcome"].isObject())
                return std::nullopt;
            answer.Outcomes.emplace_back(*index, CellOutcomeFromJson(cell["outcome"].toObject()));
        }
    } else if (m.contains("failed")) {
        answer.What = WorkerAnswer::Kind::Failed;
        answer.Failure = Text(m["failed"]);
        const int status = m["status"].toInt(1);
        answer.Status = status > 0 && status < 126 ? status : 1;
    } else {
        return std::nullopt;
    }
    return answer;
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
