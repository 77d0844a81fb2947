/*
 * Puts the messages between an experiment and its worker processes into JSON, one object to a
 * line, and reads them back. Each kind of object has a pair of functions, one writing it and one
 * reading it, which have to agree on the names in Field and on which fields may be absent. The
 * readers of one message share a string, refused, that takes the name of the first bad field; they
 * read on with stand-by values, and the outermost decoder drops the message if the string is not
 * empty. A bad plan raises an error, while a bad request or answer gives no value.
 */
#include "runner/experiment/WorkerMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

using Name = QLatin1StringView;

// Every field's name, once; where a saved run (its JSON or CSV) has a name for the same fact, its name.
namespace Field {
// Writers and readers both take their names from here, so changing one changes both sides at once.
// A worker and an experiment built with different names would no longer understand each other.
constexpr Name Message("message");
constexpr Name Version("version");
constexpr Name Cell("cell");
constexpr Name Client("client");
constexpr Name Server("server");
constexpr Name DatabaseFile("database_file");
constexpr Name BytesPerRow("bytes_per_row");
constexpr Name Records("records");
constexpr Name Outcomes("outcomes");
constexpr Name Clients("clients");
constexpr Name Failure("failure");
constexpr Name Status("status");
// A record.
constexpr Name Index("index");
constexpr Name Id("id");
constexpr Name StartUs("start_us");
constexpr Name StartedAtUs("started_at_us");
constexpr Name ElapsedMs("elapsed_ms");
constexpr Name TotalUs("total_us");
constexpr Name RowTimed("row_timed");
constexpr Name DrawIdUs("draw_id_us");
constexpr Name SendRowUs("send_row_us");
constexpr Name CommitUs("commit_us");
constexpr Name Result("result");
constexpr Name Conflict("conflict");
// Carries the record's WarmUp flag, as one of the two names in PhaseNames and not as true or
// false.
constexpr Name Phase("phase");
constexpr Name LagUs("lag_us");
constexpr Name Engine("engine");
// Carries the record's Unit.
constexpr Name Transaction("transaction");
constexpr Name UnitRows("unit_rows");
constexpr Name UnitUs("unit_us");
// The engine's counters.
constexpr Name Reads("reads");
constexpr Name Writes("writes");
constexpr Name Fetches("fetches");
constexpr Name Marks("marks");
constexpr Name RowsInserted("rows_inserted");
// A client's outcome.
constexpr Name Connected("connected");
constexpr Name OpenFailure("open_failure");
constexpr Name Database("database");
// Carries the client's FactsError, while its Facts go under the database field.
constexpr Name DatabaseError("database_error");
constexpr Name EngineAtStart("engine_at_start");
constexpr Name EngineAtEnd("engine_at_end");
constexpr Name EngineReadings("engine_readings");
constexpr Name EngineSampleCost("engine_sample_cost");
constexpr Name EngineAtBlocks("engine_at_blocks");
// The database's facts.
constexpr Name ServerVersion("server_version");
constexpr Name PageSize("page_size");
constexpr Name ForcedWrites("forced_writes");
constexpr Name PageBuffers("page_buffers");
constexpr Name OdsVersion("ods_version");
constexpr Name SweepInterval("sweep_interval");
constexpr Name Pages("pages");
constexpr Name File("file");
constexpr Name RemoteProtocol("remote_protocol");
// The plan.
constexpr Name Runtime("runtime");
constexpr Name Cells("cells");
constexpr Name Blocks("blocks");
constexpr Name BlockRows("block_rows");
constexpr Name Folder("folder");
constexpr Name Keep("keep");
constexpr Name ServerFolder("server_folder");
constexpr Name Target("target");
constexpr Name Creation("creation");
constexpr Name Payload("payload");
constexpr Name PauseUs("pause_us");
constexpr Name Choice("choice");
constexpr Name Major("major");
constexpr Name Root("root");
constexpr Name LibraryFolder("library_folder");
constexpr Name ClientLibrary("client_library");
constexpr Name EnginePlugin("engine_plugin");
constexpr Name ReachesServers("reaches_servers");
// Carries the cell's Name; the cell field above is a number instead.
constexpr Name Label("label");
constexpr Name Values("values");
constexpr Name Dimension("dimension");
constexpr Name Value("value");
constexpr Name BlobBytes("blob_bytes");
constexpr Name OnServer("on_server");
constexpr Name Writing("writing");
constexpr Name RowsPerTransaction("rows_per_transaction");
constexpr Name BlobType("blob_type");
constexpr Name SegmentSize("segment_size");
constexpr Name Batch("batch");
constexpr Name Writer("writer");
constexpr Name User("user");
constexpr Name Password("password");
constexpr Name SettingsFile("settings_file");
constexpr Name Recreate("recreate");
constexpr Name Files("files");
constexpr Name Seed("seed");
}  // namespace Field

// The values that a field takes by name, each with its name.
template <class Enum>
struct Named {
    Enum Value;
    Name Text;
};

// A kind added to the enum needs a row here too: without one NameOf writes an empty name, which
// the decoder matches to nothing, and the request is refused.
constexpr Named<WorkerRequest::Kind> RequestNames[] = {{WorkerRequest::Kind::Make, Name("make")},
                                                       {WorkerRequest::Kind::Connect, Name("connect")},
                                                       {WorkerRequest::Kind::Block, Name("block")},
                                                       {WorkerRequest::Kind::End, Name("end")},
                                                       {WorkerRequest::Kind::Stop, Name("stop")}};
constexpr Named<WorkerAnswer::Kind> AnswerNames[] = {{WorkerAnswer::Kind::PlanTaken, Name("plan_taken")},
                                                     {WorkerAnswer::Kind::Alive, Name("alive")},
                                                     {WorkerAnswer::Kind::Made, Name("made")},
                                                     {WorkerAnswer::Kind::Ready, Name("ready")},
                                                     {WorkerAnswer::Kind::Records, Name("records")},
                                                     {WorkerAnswer::Kind::Done, Name("done")},
                                                     {WorkerAnswer::Kind::Outcomes, Name("outcomes")},
                                                     {WorkerAnswer::Kind::Failed, Name("failed")}};
// Not among the request names, as the plan has a decoder of its own; DecodeWorkerRequest gives no
// value for it.
constexpr Name PlanName("plan");
// As the CSV names them.
constexpr Named<InsertResult> ResultNames[] = {{InsertResult::Inserted, Name("ok")},
                                               {InsertResult::RolledBack, Name("rolled_back")},
                                               {InsertResult::Raised, Name("raised")}};
constexpr Named<bool> PhaseNames[] = {{true, Name("warmup")}, {false, Name("run")}};
constexpr Named<EngineChoice::Kind> ChoiceNames[] = {{EngineChoice::Kind::System, Name("system")},
                                                     {EngineChoice::Kind::Installed, Name("installed")},
                                                     {EngineChoice::Kind::Folder, Name("folder")}};
constexpr Named<TBlobType> BlobTypeNames[] = {{TBlobType::Segmented, Name("segmented")},
                                              {TBlobType::Stream, Name("stream")}};
constexpr Named<::Writer> WriterNames[] = {{::Writer::Window, Name("window")},
                                           {::Writer::Runner, Name("runner")}};

// Goes through the table from its start, so the first row with the value decides. The table's
// length is deduced from the array, which lets rows be added without a count to keep in step.
template <class Enum, std::size_t Count>
Name NameOf(const Named<Enum> (&names)[Count], Enum value)
{
    for (const Named<Enum>& named : names)
        if (named.Value == value)
            return named.Text;
    return {};
}

// The match is exact, case included. No value for an unknown name leaves it to the caller to
// refuse the message.
template <class Enum, std::size_t Count>
std::optional<Enum> ValueNamed(const Named<Enum> (&names)[Count], const QString& text)
{
    for (const Named<Enum>& named : names)
        if (text == named.Text)
            return named.Value;
    return std::nullopt;
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// A whole number of Number's range; none for anything else.
template <class Number>
std::optional<Number> WholeNumber(const QJsonValue& value)
{
    // toInteger gives 0 for what isn't whole, so 2.5 fails as 2.5 != 0, and a string fails
    // isDouble. -1 passes both of these but is out of range for std::size_t. Large numbers that a
    // double can't hold exactly still pass, since both sides of the comparison are rounded alike.
    const qint64 whole = value.toInteger();
    if (!value.isDouble() || value.toDouble() != static_cast<double>(whole) || !std::in_range<Number>(whole))
        return std::nullopt;
    return static_cast<Number>(whole);
}

// An object's fields as they are read, the first that is missing or not of its kind noted in refused,
// which every reader of one message shares: a message is taken whole or not at all.
class Fields {
public:
    // Several Fields, one for each nested object, are given the same refused string, which has to
    // outlive them all.
    Fields(const QJsonObject& object, QString& refused) : object_(object), refused_(refused) { }

    template <class Number>
    Number Whole(Name name)
    {
        // Gives zero for a field that is missing or bad, so the caller can read on; the number
        // means nothing until refused has been found empty.
        return Read<Number>(name, true).value_or(Number{});
    }
    template <class Number>
    std::optional<Number> OptionalWhole(Name name)
    {
        // None means that the field was absent or null. One that is there but isn't a whole number
        // in range gives none as well, but is also noted as refused.
        return Read<Number>(name, false);
    }
    bool Flag(Name name)
    {
        const QJsonValue value = object_.value(name);
        Check(value.isBool(), name);
        return value.toBool();
    }
    std::string Text(Name name)
    {
        const QJsonValue value = object_.value(name);
        Check(value.isString(), name);
        return value.toString().toStdString();
    }
    QJsonObject Object(Name name)
    {
        // A bad field gives an empty object, so a reader of the nested fields can still be called
        // on it. The required ones it misses are not noted, as this field's name is already in
        // refused.
        const QJsonValue value = object_.value(name);
        Check(value.isObject(), name);
        return value.toObject();
    }
    std::optional<QJsonObject> OptionalObject(Name name)
    {
        const QJsonValue value = object_.value(name);
        // Only absence or null counts as none; anything else goes through Object, so a number or a
        // string here refuses the message.
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return Object(name);
    }
    QJsonArray Array(Name name)
    {
        // A bad field gives an empty array, and the caller's loop simply does nothing.
        const QJsonValue value = object_.value(name);
        Check(value.isArray(), name);
        return value.toArray();
    }
    template <class Enum, std::size_t Count>
    Enum OneOf(Name name, const Named<Enum> (&names)[Count])
    {
        // A field that is no string is read as empty text, which matches no row. The first row's
        // value then only fills the place, the message being refused already.
        const std::optional<Enum> value = ValueNamed(names, object_.value(name).toString());
        Check(value.has_value(), name);
        return value.value_or(names[0].Value);
    }
    // A field read otherwise, which is refused unless it is as it should be.
    void Check(bool good, Name name)
    {
        // Keeps the first name and ignores later ones, which may just follow from the first. An
        // empty string means that all was well so far, so it must never be reset while a message
        // is being read.
        if (!good && refused_.isEmpty())
            refused_ = name;
    }
    // Lets a helper that was given just the Fields start a nested reader with the same string.
    QString& Refused() { return refused_; }

private:
    template <class Number>
    std::optional<Number> Read(Name name, bool required)
    {
        const QJsonValue value = object_.value(name);
        // Absent and null are treated alike, so a writer may use either for an optional number.
        // For a required one both are refused.
        if (value.isUndefined() || value.isNull()) {
            Check(!required, name);
            return std::nullopt;
        }
        const std::optional<Number> whole = WholeNumber<Number>(value);
        Check(whole.has_value(), name);
        return whole;
    }

    // A copy and not a reference, so that a temporary such as value.toObject() can be passed in.
    // Qt shares the data behind it, which makes the copy cheap.
    const QJsonObject object_;
    QString& refused_;
};

template <class Number>
void PutOptional(QJsonObject& object, Name name, const std::optional<Number>& value)
{
    // Without a value the field is left out altogether, and OptionalWhole gives none back for it.
    // A measured 0 is written, so it stays apart from something not measured.
    if (value)
        object.insert(name, static_cast<qint64>(*value));
}

QJsonArray SizesArray(const std::vector<std::size_t>& sizes)
{
    QJsonArray array;
    // QJsonValue has no constructor for an unsigned 64-bit number, so sizes and counts are cast to
    // qint64 throughout.
    for (const std::size_t size : sizes)
        array.append(static_cast<qint64>(size));
    return array;
}

// The name is that of the array, since its elements have none of their own: one bad size refuses
// the whole list under that name. The 0 put in its place only keeps the loop going.
std::vector<std::size_t> SizesFrom(const QJsonArray& array, Fields& fields, Name name)
{
    std::vector<std::size_t> sizes;
    for (const QJsonValue& value : array) {
        const std::optional<std::size_t> size = WholeNumber<std::size_t>(value);
        fields.Check(size.has_value(), name);
        sizes.push_back(size.value_or(0));
    }
    return sizes;
}

QJsonObject CountersObject(const TEngineCounters& c)
{
    return {{Field::Reads, static_cast<qint64>(c.Reads)},
            {Field::Writes, static_cast<qint64>(c.Writes)},
            {Field::Fetches, static_cast<qint64>(c.Fetches)},
            {Field::Marks, static_cast<qint64>(c.Marks)},
            {Field::RowsInserted, static_cast<qint64>(c.Inserts)}};
}

TEngineCounters CountersFrom(const QJsonObject& object, QString& refused)
{
    // The values are given by position, so they have to stay in the order in which TEngineCounters
    // takes them. Swapping two would compile and quietly exchange the counters. A braced list is
    // evaluated from left to right, so the first bad one is the one noted.
    Fields c(object, refused);
    return {c.Whole<std::int64_t>(Field::Reads), c.Whole<std::int64_t>(Field::Writes),
            c.Whole<std::int64_t>(Field::Fetches), c.Whole<std::int64_t>(Field::Marks),
            c.Whole<std::int64_t>(Field::RowsInserted)};
}

// A null and not a missing field, because the result goes into an array, where an entry left out
// would move all later ones down a place.
QJsonValue OptionalCounters(const std::optional<TEngineCounters>& counters)
{
    return counters ? QJsonValue(CountersObject(*counters)) : QJsonValue();
}

std::optional<TEngineCounters> OptionalCountersFrom(Fields& fields, Name name)
{
    const std::optional<QJsonObject> object = fields.OptionalObject(name);
    return object ? std::optional(CountersFrom(*object, fields.Refused())) : std::nullopt;
}

QJsonObject RecordObject(const InsertRecord& r)
{
    // Holds what every record has. The optional measures follow below and appear only when they
    // are set, which also keeps the lines shorter when there are many records.
    QJsonObject o{{Field::Client, r.Client},
                  {Field::Index, r.Index},
                  {Field::StartUs, static_cast<qint64>(r.StartUs)},
                  {Field::StartedAtUs, static_cast<qint64>(r.StartedAtUs)},
                  {Field::TotalUs, static_cast<qint64>(r.TotalUs)},
                  {Field::RowTimed, r.RowTimed},
                  {Field::Result, NameOf(ResultNames, r.Result)},
                  {Field::Conflict, r.Conflict},
                  {Field::Phase, NameOf(PhaseNames, r.WarmUp)},
                  {Field::Transaction, r.Unit},
                  {Field::UnitRows, r.UnitRows}};
    PutOptional(o, Field::Id, r.Id);
    PutOptional(o, Field::ElapsedMs, r.ElapsedMSec);
    PutOptional(o, Field::DrawIdUs, r.DrawIdUs);
    PutOptional(o, Field::SendRowUs, r.SendRowUs);
    PutOptional(o, Field::CommitUs, r.CommitUs);
    PutOptional(o, Field::LagUs, r.LagUs);
    PutOptional(o, Field::UnitUs, r.UnitUs);
    if (r.Engine)
        o.insert(Field::Engine, CountersObject(*r.Engine));
    return o;
}

InsertRecord RecordFrom(const QJsonObject& object, QString& refused)
{
    // Takes the fields under the same names as RecordObject writes them. A measure left out comes
    // back as none, but a required field that is missing spoils the whole message, not this record
    // alone.
    Fields f(object, refused);
    InsertRecord r;
    r.Client = f.Whole<int>(Field::Client);
    r.Index = f.Whole<std::int32_t>(Field::Index);
    r.Id = f.OptionalWhole<std::int32_t>(Field::Id);
    r.StartUs = f.Whole<std::int64_t>(Field::StartUs);
    r.StartedAtUs = f.Whole<std::int64_t>(Field::StartedAtUs);
    r.ElapsedMSec = f.OptionalWhole<std::uint32_t>(Field::ElapsedMs);
    r.TotalUs = f.Whole<std::int64_t>(Field::TotalUs);
    r.RowTimed = f.Flag(Field::RowTimed);
    r.DrawIdUs = f.OptionalWhole<std::int64_t>(Field::DrawIdUs);
    r.SendRowUs = f.OptionalWhole<std::int64_t>(Field::SendRowUs);
    r.CommitUs = f.OptionalWhole<std::int64_t>(Field::CommitUs);
    // Falls back on the table's first value, Inserted, when the name is unknown. This can't pass
    // for a real result, since the answer is dropped at the end.
    r.Result = f.OneOf(Field::Result, ResultNames);
    r.Conflict = f.Flag(Field::Conflict);
    r.WarmUp = f.OneOf(Field::Phase, PhaseNames);
    r.LagUs = f.OptionalWhole<std::int64_t>(Field::LagUs);
    r.Engine = OptionalCountersFrom(f, Field::Engine);
    r.Unit = f.Whole<std::int32_t>(Field::Transaction);
    r.UnitRows = f.Whole<std::int32_t>(Field::UnitRows);
    r.UnitUs = f.OptionalWhole<std::int64_t>(Field::UnitUs);
    return r;
}

QJsonObject FactsObject(const ServerFacts& facts)
{
    // Every fact is written, an empty text included, as FactsFrom requires them all. When the
    // client has no facts the whole object is left out instead.
    return {{Field::ServerVersion, Text(facts.EngineVersion)},  {Field::PageSize, facts.PageSize},
            {Field::ForcedWrites, facts.ForcedWrites},          {Field::PageBuffers, facts.PageBuffers},
            {Field::OdsVersion, Text(facts.OdsVersion)},        {Field::SweepInterval, facts.SweepInterval},
            {Field::Pages, static_cast<qint64>(facts.Pages)},   {Field::File, Text(facts.DatabaseFile)},
            {Field::RemoteProtocol, Text(facts.RemoteProtocol)}};
}

ServerFacts FactsFrom(const QJsonObject& object, QString& refused)
{
    Fields f(object, refused);
    ServerFacts facts;
    facts.EngineVersion = f.Text(Field::ServerVersion);
    facts.PageSize = f.Whole<std::int32_t>(Field::PageSize);
    facts.ForcedWrites = f.Flag(Field::ForcedWrites);
    facts.PageBuffers = f.Whole<std::int32_t>(Field::PageBuffers);
    facts.OdsVersion = f.Text(Field::OdsVersion);
    facts.SweepInterval = f.Whole<std::int32_t>(Field::SweepInterval);
    facts.Pages = f.Whole<std::int64_t>(Field::Pages);
    facts.DatabaseFile = f.Text(Field::File);
    facts.RemoteProtocol = f.Text(Field::RemoteProtocol);
    return facts;
}

// The client's Records are not among the fields written here: records travel in answers of their
// own, and ClientFrom leaves that list untouched. Whoever takes the outcomes has to put the two
// together.
QJsonObject ClientObject(const ClientOutcome& client)
{
    QJsonArray atBlocks;
    // One entry for each of the client's readings, null where there was none, so the positions are
    // the same on the other side.
    for (const std::optional<TEngineCounters>& counters : client.EngineAtBlocks)
        atBlocks.append(OptionalCounters(counters));
    QJsonObject o{{Field::Connected, client.Connected},
                  {Field::OpenFailure, Text(client.OpenFailure)},
                  {Field::Failure, Text(client.Failure)},
                  {Field::DatabaseError, Text(client.FactsError)},
                  {Field::EngineReadings, static_cast<qint64>(client.EngineReadings)},
                  {Field::EngineSampleCost, CountersObject(client.EngineSampleCost)},
                  {Field::EngineAtBlocks, atBlocks}};
    if (client.Facts)
        o.insert(Field::Database, FactsObject(*client.Facts));
    if (client.EngineAtStart)
        o.insert(Field::EngineAtStart, CountersObject(*client.EngineAtStart));
    if (client.EngineAtEnd)
        o.insert(Field::EngineAtEnd, CountersObject(*client.EngineAtEnd));
    return o;
}

ClientOutcome ClientFrom(const QJsonObject& object, QString& refused)
{
    Fields f(object, refused);
    ClientOutcome client;
    client.Connected = f.Flag(Field::Connected);
    client.OpenFailure = f.Text(Field::OpenFailure);
    client.Failure = f.Text(Field::Failure);
    // Having no facts is allowed, and the message stays good; facts that are there have to be
    // complete.
    if (const std::optional<QJsonObject> facts = f.OptionalObject(Field::Database))
        client.Facts = FactsFrom(*facts, refused);
    client.FactsError = f.Text(Field::DatabaseError);
    client.EngineAtStart = OptionalCountersFrom(f, Field::EngineAtStart);
    client.EngineAtEnd = OptionalCountersFrom(f, Field::EngineAtEnd);
    client.EngineReadings = f.Whole<std::int64_t>(Field::EngineReadings);
    // Required, unlike the counters at the start and at the end, so ClientObject writes it even
    // when it is all zeros.
    client.EngineSampleCost = CountersFrom(f.Object(Field::EngineSampleCost), refused);
    for (const QJsonValue& counters : f.Array(Field::EngineAtBlocks)) {
        // A null stands for no reading at this place. Any other kind is refused here, or it would
        // be taken for a missing reading too.
        f.Check(counters.isNull() || counters.isObject(), Field::EngineAtBlocks);
        client.EngineAtBlocks.push_back(
            counters.isObject() ? std::optional(CountersFrom(counters.toObject(), refused)) : std::nullopt);
    }
    return client;
}

QJsonObject EngineObject(const EngineChoice& engine)
{
    // Major and Folder are written whichever choice was made, and EngineFrom requires both, so the
    // reader needs no rule about which choice uses which.
    return {{Field::Choice, NameOf(ChoiceNames, engine.What)},
            {Field::Major, engine.Major},
            {Field::Folder, Text(engine.Folder)}};
}

EngineChoice EngineFrom(const QJsonObject& object, QString& refused)
{
    Fields f(object, refused);
    EngineChoice engine;
    engine.What = f.OneOf(Field::Choice, ChoiceNames);
    engine.Major = f.Whole<int>(Field::Major);
    engine.Folder = f.Text(Field::Folder);
    return engine;
}

QJsonObject RuntimeObject(const FirebirdRuntime& runtime)
{
    // The paths are passed on as they are, and all five fields are required on the other side.
    // Only the object as a whole is optional in the plan.
    return {{Field::Root, Text(runtime.Root)},
            {Field::LibraryFolder, Text(runtime.LibraryFolder)},
            {Field::ClientLibrary, Text(runtime.ClientLibrary)},
            {Field::EnginePlugin, Text(runtime.EnginePlugin)},
            {Field::ReachesServers, runtime.ReachesServers}};
}

FirebirdRuntime RuntimeFrom(const QJsonObject& object, QString& refused)
{
    Fields f(object, refused);
    FirebirdRuntime runtime;
    runtime.Root = f.Text(Field::Root);
    runtime.LibraryFolder = f.Text(Field::LibraryFolder);
    runtime.ClientLibrary = f.Text(Field::ClientLibrary);
    runtime.EnginePlugin = f.Text(Field::EnginePlugin);
    runtime.ReachesServers = f.Flag(Field::ReachesServers);
    return runtime;
}

QJsonObject WritingObject(const WritingMode& writing)
{
    QJsonObject o{{Field::BlobType, NameOf(BlobTypeNames, writing.Blobs.Type)},
                  {Field::SegmentSize, static_cast<qint64>(writing.Blobs.SegmentBytes)},
                  {Field::Batch, writing.Batch}};
    PutOptional(o, Field::RowsPerTransaction, writing.RowsPerTransaction);
    // Written only if a writer was asked for, so that WriterAsked comes back unset otherwise.
    // Sending the result of WrittenBy instead would turn a default into a request.
    if (writing.WriterAsked)
        o.insert(Field::Writer, NameOf(WriterNames, *writing.WriterAsked));
    return o;
}

WritingMode WritingFrom(const QJsonObject& object, QString& refused)
{
    Fields f(object, refused);
    WritingMode writing;
    writing.RowsPerTransaction = f.OptionalWhole<std::int32_t>(Field::RowsPerTransaction);
    writing.Blobs.Type = f.OneOf(Field::BlobType, BlobTypeNames);
    writing.Blobs.SegmentBytes = f.Whole<std::size_t>(Field::SegmentSize);
    writing.Batch = f.Whole<std::int32_t>(Field::Batch);
    // Asked by contains, so unlike the optional numbers a null is not taken for absence: it is
    // read as empty text, matches no writer and is refused.
    if (object.contains(Field::Writer))
        writing.WriterAsked = f.OneOf(Field::Writer, WriterNames);
    return writing;
}

QJsonObject CellObject(const ExperimentCell& cell)
{
    // An array of pairs and not an object with the dimensions as keys: QJsonObject sorts its keys,
    // and the order in which the dimensions were given would be lost.
    QJsonArray values;
    for (const auto& [dimension, value] : cell.Values)
        values.append(QJsonObject{{Field::Dimension, Text(dimension)}, {Field::Value, Text(value)}});
    return {{Field::Label, Text(cell.Name)},
            {Field::Values, values},
            {Field::PageSize, cell.PageSize},
            {Field::ForcedWrites, cell.ForcedWrites},
            {Field::BlobBytes, SizesArray(cell.BlobSizes)},
            {Field::Clients, cell.Clients},
            {Field::OnServer, cell.OnServer},
            {Field::Engine, EngineObject(cell.Engine)},
            {Field::Writing, WritingObject(cell.Writing)}};
}

ExperimentCell CellFrom(const QJsonObject& object, QString& refused)
{
    Fields f(object, refused);
    ExperimentCell cell;
    cell.Name = f.Text(Field::Label);
    for (const QJsonValue& value : f.Array(Field::Values)) {
        // An element that is no object becomes an empty one, so the missing dimension or value
        // refuses it without a check of its own.
        Fields pair(value.toObject(), refused);
        cell.Values.emplace_back(pair.Text(Field::Dimension), pair.Text(Field::Value));
    }
    cell.PageSize = f.Whole<std::int32_t>(Field::PageSize);
    cell.ForcedWrites = f.Flag(Field::ForcedWrites);
    // The array is read first and its elements after it, both noted under the same name. An empty
    // array is good and stands for the built-in pictures.
    cell.BlobSizes = SizesFrom(f.Array(Field::BlobBytes), f, Field::BlobBytes);
    cell.Clients = f.Whole<int>(Field::Clients);
    cell.OnServer = f.Flag(Field::OnServer);
    cell.Engine = EngineFrom(f.Object(Field::Engine), refused);
    cell.Writing = WritingFrom(f.Object(Field::Writing), refused);
    return cell;
}

QJsonObject TargetObject(const DatabaseTarget& target)
{
    // Goes out with the plan as the target that the set-up was given; the server and file of a
    // single cell's database come later, in its make request.
    return {{Field::Server, Text(target.Connection.Server)},
            {Field::DatabaseFile, Text(target.Connection.DBFile)},
            {Field::User, Text(target.Connection.UserID)},
            {Field::Password, Text(target.Connection.Passwd)},
            {Field::SettingsFile, Text(target.SettingsFile)}};
}

DatabaseTarget TargetFrom(const QJsonObject& object, QString& refused)
{
    Fields f(object, refused);
    DatabaseTarget target;
    target.Connection.Server = f.Text(Field::Server);
    target.Connection.DBFile = f.Text(Field::DatabaseFile);
    target.Connection.UserID = f.Text(Field::User);
    target.Connection.Passwd = f.Text(Field::Password);
    target.SettingsFile = f.Text(Field::SettingsFile);
    return target;
}

QJsonObject CreationObject(const TargetCreation& creation)
{
    QJsonObject o{{Field::PageSize, creation.Database.PageSize},
                  {Field::ForcedWrites, creation.Database.ForcedWrites},
                  {Field::Recreate, creation.Recreate}};
    // Left out when no number of buffers was asked for, so the other side can tell that from any
    // number that was.
    PutOptional(o, Field::PageBuffers, creation.Database.PageBuffers);
    return o;
}

TargetCreation CreationFrom(const QJsonObject& object, QString& refused)
{
    Fields f(object, refused);
    TargetCreation creation;
    creation.Database.PageSize = f.Whole<int>(Field::PageSize);
    creation.Database.ForcedWrites = f.Flag(Field::ForcedWrites);
    creation.Database.PageBuffers = f.OptionalWhole<int>(Field::PageBuffers);
    creation.Recreate = f.Flag(Field::Recreate);
    return creation;
}

QJsonObject PayloadObject(const PayloadRequest& payload)
{
    QJsonArray files;
    // The names of the files are sent, not their contents.
    for (const std::string& file : payload.BlobFiles)
        files.append(Text(file));
    return {{Field::Files, files},
            {Field::BlobBytes, SizesArray(payload.BlobSizes)},
            {Field::Seed, static_cast<qint64>(payload.Seed)}};
}

PayloadRequest PayloadFrom(const QJsonObject& object, QString& refused)
{
    Fields f(object, refused);
    PayloadRequest payload;
    for (const QJsonValue& file : f.Array(Field::Files)) {
        // Checked one by one, as toString gives empty text for a number or null, which would
        // otherwise pass as a file's name.
        f.Check(file.isString(), Field::Files);
        payload.BlobFiles.push_back(file.toString().toStdString());
    }
    payload.BlobSizes = SizesFrom(f.Array(Field::BlobBytes), f, Field::BlobBytes);
    payload.Seed = f.Whole<std::uint64_t>(Field::Seed);
    return payload;
}

std::string Line(const QJsonObject& object)
{
    // Compact output has no line breaks, and one inside a text is escaped as \n, so a message
    // stays on one line whatever the names or error texts in it hold. WriteMessage counts on this
    // to mark the end of a message.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// A line as an object; none for a line that is not one.
std::optional<QJsonObject> ParseMessage(const std::string& line)
{
    QJsonParseError error;
    // Text that is no JSON, and JSON that is an array, are both turned down here, so the decoders
    // only ever look for fields in an object.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// What the kinds of the fields can't tell. A negative Index, for one, divided by the rows of a
// block and cast to an unsigned number, would name a block far beyond the last when the results
// are made.
bool Plausible(const InsertRecord& record)
{
    return record.Client >= 1 && record.Index >= 0 && record.UnitRows >= 0 && record.TotalUs >= 0;
}

}  // namespace

std::string EncodeWorkerPlan(const WorkerPlan& plan)
{
    QJsonArray cells;
    for (const ExperimentCell& cell : plan.Plan.Cells)
        cells.append(CellObject(cell));
    // The version is always written, as DecodeWorkerPlan looks at it before anything else but the
    // message's name.
    QJsonObject o{{Field::Message, PlanName},
                  {Field::Version, WorkerMessagesVersion},
                  {Field::Engine, EngineObject(plan.Engine)},
                  {Field::Cells, cells},
                  {Field::Blocks, plan.Plan.Blocks},
                  {Field::BlockRows, plan.Plan.BlockRows},
                  {Field::Folder, Text(plan.Plan.Folder)},
                  {Field::Keep, plan.Plan.Keep},
                  {Field::Server, Text(plan.Plan.Server)},
                  {Field::ServerFolder, Text(plan.Plan.ServerFolder)},
                  {Field::Target, TargetObject(plan.SetUp.Target)},
                  {Field::Creation, CreationObject(plan.SetUp.Creation)},
                  {Field::Payload, PayloadObject(plan.SetUp.Payload)},
                  {Field::PauseUs, static_cast<qint64>(plan.SetUp.Pause.count())}};
    // Left out when there is none, and DecodeWorkerPlan then leaves Runtime unset.
    if (plan.Runtime)
        o.insert(Field::Runtime, RuntimeObject(*plan.Runtime));
    return Line(o);
}

WorkerPlan DecodeWorkerPlan(const std::string& line)
{
    const std::optional<QJsonObject> message = ParseMessage(line);
    // Raises an error where the other decoders just give no value: without a plan there is nothing
    // to go on with, and the text says why.
    if (!message || message->value(Field::Message).toString() != PlanName)
        throw WorkerMessageError("the experiment's first message is no plan");
    QString refused;
    Fields f(*message, refused);
    const int version = f.Whole<int>(Field::Version);
    // Settled before the other fields are read, so that a plan of another version is reported as
    // such and not as one with some field missing. A field that nobody asks for is not noticed, so
    // the version is what tells apart plans that differ by an added one. A version that is missing
    // or no whole number is reported as no version.
    if (!refused.isEmpty() || version != WorkerMessagesVersion)
        throw WorkerMessageError("the experiment's plan is of " +
                                 (refused.isEmpty() ? "version " + std::to_string(version) : "no version") +
                                 " of the worker messages, not " + std::to_string(WorkerMessagesVersion));
    WorkerPlan plan;
    plan.Engine = EngineFrom(f.Object(Field::Engine), refused);
    if (const std::optional<QJsonObject> runtime = f.OptionalObject(Field::Runtime))
        plan.Runtime = RuntimeFrom(*runtime, refused);
    // Keeps the cells in the order they were sent in, the baseline first. An element that is no
    // object is refused through its missing label.
    for (const QJsonValue& cell : f.Array(Field::Cells))
        plan.Plan.Cells.push_back(CellFrom(cell.toObject(), refused));
    plan.Plan.Blocks = f.Whole<int>(Field::Blocks);
    plan.Plan.BlockRows = f.Whole<int>(Field::BlockRows);
    plan.Plan.Folder = f.Text(Field::Folder);
    plan.Plan.Keep = f.Flag(Field::Keep);
    plan.Plan.Server = f.Text(Field::Server);
    plan.Plan.ServerFolder = f.Text(Field::ServerFolder);
    plan.SetUp.Target = TargetFrom(f.Object(Field::Target), refused);
    plan.SetUp.Creation = CreationFrom(f.Object(Field::Creation), refused);
    plan.SetUp.Payload = PayloadFrom(f.Object(Field::Payload), refused);
    plan.SetUp.Pause = std::chrono::microseconds(f.Whole<std::int64_t>(Field::PauseUs));
    // One check for the whole plan, after the last field. All that was read before may hold filler
    // values, so nothing of the plan may be used any earlier.
    if (!refused.isEmpty())
        throw WorkerMessageError("the experiment's plan has a field missing or of another kind: " +
                                 refused.toStdString());
    return plan;
}

std::string EncodeWorkerRequest(const WorkerRequest& request)
{
    QJsonObject o{{Field::Message, NameOf(RequestNames, request.What)}};
    // Only these two kinds are about one cell. The others go out as a bare name, and
    // DecodeWorkerRequest has to ask for the cell under the same condition.
    if (request.What == WorkerRequest::Kind::Make || request.What == WorkerRequest::Kind::Block)
        o.insert(Field::Cell, static_cast<qint64>(request.Cell));
    if (request.What == WorkerRequest::Kind::Make) {
        o.insert(Field::Server, Text(request.Server));
        o.insert(Field::DatabaseFile, Text(request.File));
    }
    return Line(o);
}

std::optional<WorkerRequest> DecodeWorkerRequest(const std::string& line)
{
    const std::optional<QJsonObject> message = ParseMessage(line);
    if (!message)
        return std::nullopt;
    const std::optional<WorkerRequest::Kind> kind =
        ValueNamed(RequestNames, message->value(Field::Message).toString());
    // An unknown name and a bad field end the same way, without a value; the caller can't tell
    // which it was.
    if (!kind)
        return std::nullopt;
    QString refused;
    Fields f(*message, refused);
    // Sets the kind and leaves the other members at their defaults, which is what a connect, end
    // or stop request comes back with.
    WorkerRequest request{*kind};
    if (request.What == WorkerRequest::Kind::Make || request.What == WorkerRequest::Kind::Block)
        request.Cell = f.Whole<std::size_t>(Field::Cell);
    if (request.What == WorkerRequest::Kind::Make) {
        request.Server = f.Text(Field::Server);
        request.File = f.Text(Field::DatabaseFile);
    }
    return refused.isEmpty() ? std::optional(request) : std::nullopt;
}

std::string EncodeWorkerAnswer(const WorkerAnswer& answer)
{
    QJsonObject o{{Field::Message, NameOf(AnswerNames, answer.What)}};
    // Not tied to a kind: it goes along whenever it is set, and the decoder takes it as optional
    // from every answer.
    if (answer.Version)
        o.insert(Field::Version, *answer.Version);
    switch (answer.What) {
    case WorkerAnswer::Kind::Made:
        o.insert(Field::Cell, static_cast<qint64>(answer.Cell));
        o.insert(Field::BytesPerRow, static_cast<qint64>(answer.BytesPerRow));
        break;
    case WorkerAnswer::Kind::Done: o.insert(Field::Cell, static_cast<qint64>(answer.Cell)); break;
    // Passed on so that records have one form, whichever function they are sent through. That
    // function makes an object of its own, and o is not used.
    case WorkerAnswer::Kind::Records: return EncodeRecordsAnswer(answer.Cell, answer.Client, answer.Records);
    case WorkerAnswer::Kind::Outcomes: {
        QJsonArray outcomes;
        for (const auto& [cell, outcome] : answer.Outcomes) {
            QJsonArray clients;
            for (const ClientOutcome& client : outcome.Clients)
                clients.append(ClientObject(client));
            // Each outcome goes with the number of its cell, so a list with only some of the
            // cells, in whatever order, still says which they are.
            outcomes.append(QJsonObject{{Field::Cell, static_cast<qint64>(cell)}, {Field::Clients, clients}});
        }
        o.insert(Field::Outcomes, outcomes);
        break;
    }
    case WorkerAnswer::Kind::Failed:
        o.insert(Field::Failure, Text(answer.Failure));
        o.insert(Field::Status, answer.Status);
        break;
    // The remaining kinds say all there is by their name, with the version if one is set.
    default: break;
    }
    return Line(o);
}

// Takes a view of the records, so a caller can send part of a longer list without first copying it
// into a WorkerAnswer. The client number belongs to the message and is apart from the Client in
// each record.
std::string EncodeRecordsAnswer(std::size_t cell, std::size_t client, std::span<const InsertRecord> records)
{
    QJsonArray array;
    for (const InsertRecord& record : records)
        array.append(RecordObject(record));
    return Line(QJsonObject{{Field::Message, NameOf(AnswerNames, WorkerAnswer::Kind::Records)},
                            {Field::Cell, static_cast<qint64>(cell)},
                            {Field::Client, static_cast<qint64>(client)},
                            {Field::Records, array}});
}

std::optional<WorkerAnswer> DecodeWorkerAnswer(const std::string& line)
{
    const std::optional<QJsonObject> message = ParseMessage(line);
    if (!message)
        return std::nullopt;
    const std::optional<WorkerAnswer::Kind> kind =
        ValueNamed(AnswerNames, message->value(Field::Message).toString());
    if (!kind)
        return std::nullopt;
    QString refused;
    Fields f(*message, refused);
    WorkerAnswer answer;
    answer.What = *kind;
    answer.Version = f.OptionalWhole<int>(Field::Version);
    // Mirrors the switch in EncodeWorkerAnswer: a field added to a kind there has to be read here,
    // or it is lost without notice.
    switch (answer.What) {
    case WorkerAnswer::Kind::Made:
        answer.Cell = f.Whole<std::size_t>(Field::Cell);
        answer.BytesPerRow = f.Whole<std::size_t>(Field::BytesPerRow);
        break;
    case WorkerAnswer::Kind::Done: answer.Cell = f.Whole<std::size_t>(Field::Cell); break;
    case WorkerAnswer::Kind::Records:
        answer.Cell = f.Whole<std::size_t>(Field::Cell);
        answer.Client = f.Whole<std::size_t>(Field::Client);
        for (const QJsonValue& record : f.Array(Field::Records)) {
            f.Check(record.isObject(), Field::Records);
            answer.Records.push_back(RecordFrom(record.toObject(), refused));
        }
        // One implausible record turns down the whole answer, not just itself. Leaving it out
        // would make its block look unfinished, with nothing to say why.
        if (!std::all_of(answer.Records.begin(), answer.Records.end(), Plausible))
            return std::nullopt;
        break;
    case WorkerAnswer::Kind::Outcomes:
        for (const QJsonValue& value : f.Array(Field::Outcomes)) {
            // An outcome that is no object is read as an empty one and refused for its missing
            // clients.
            Fields cell(value.toObject(), refused);
            CellOutcome outcome;
            for (const QJsonValue& client : cell.Array(Field::Clients))
                outcome.Clients.push_back(ClientFrom(client.toObject(), refused));
            answer.Outcomes.emplace_back(cell.Whole<std::size_t>(Field::Cell), std::move(outcome));
        }
        break;
    case WorkerAnswer::Kind::Failed: {
        answer.Failure = f.Text(Field::Failure);
        const int status = f.Whole<int>(Field::Status);
        // Keeps 1 to 125 and turns all else into 1, so 3 stays 3 while 0, -1 and 130 become 1. A
        // failure thus never carries the status 0.
        answer.Status = status > 0 && status < 126 ? status : 1;
        break;
    }
    default: break;
    }
    // Looked at once, after the switch, for every kind alike. Until then the answer may hold
    // filler values for what could not be read.
    if (!refused.isEmpty())
        return std::nullopt;
    return answer;
}

bool WriteMessage(std::ostream& out, const std::string& line)
{
    // The line break ends the message for the other side, and the flush sends it on at once: left
    // in the buffer, it could keep both processes waiting for each other. The stream's state after
    // the flush tells whether the writing worked, so the result has to be looked at.
    out << line << '\n';
    return static_cast<bool>(out.flush());
}
