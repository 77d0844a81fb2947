/*
 * Runs a query in one of two modes chosen by RequestLive. A read-only query keeps a cursor and its
 * transaction from Open to Close, and Fetch decodes each row message into the fields. A live query
 * reads no rows: its SELECT is prepared just to learn the table, an INSERT is built from it, and
 * Insert, the field setters and Post then write one row in a transaction of its own. Fields and
 * columns are paired by position in both modes, so their order must not change between Open and
 * Fetch or Post.
 */
#include "platform/db/Query.h"

#include "platform/db/BlobWrite.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

using fbapi::RaisingStatus;
using fbapi::Ref;

namespace {

// In dialect 3 double quotes delimit identifiers, which QuotedIdentifier relies on.
constexpr unsigned SqlDialect = 3;

struct Column {
    std::string name;
    std::string relation;
    unsigned type;
    int scale;
    unsigned length;
    unsigned offset;
    unsigned nullOffset;
};

// Copies the metadata into plain structs, so later code reads offsets and types without further
// calls that can fail.
std::vector<Column> Columns(Firebird::IMessageMetadata* metadata)
{
    RaisingStatus status;
    std::vector<Column> columns(metadata->getCount(&status));
    for (unsigned i = 0; i < columns.size(); ++i) {
        // The lowest bit of an SQL type marks a nullable column. Clearing it lets the type be
        // compared with the SQL_ constants: a nullable SQL_LONG arrives as 497 and becomes 496.
        columns[i] = Column{metadata->getAlias(&status, i),      metadata->getRelation(&status, i),
                            metadata->getType(&status, i) & ~1u, metadata->getScale(&status, i),
                            metadata->getLength(&status, i),     metadata->getOffset(&status, i),
                            metadata->getNullOffset(&status, i)};
    }
    return columns;
}

// A scaled number is stored as an integer too: 12.34 in a NUMERIC(9,2) is 1234 with scale -2.
// Requiring scale 0 keeps such a column from being read as 1234.
bool IsInteger(const Column& column)
{
    return (column.type == SQL_SHORT || column.type == SQL_LONG || column.type == SQL_INT64) &&
        column.scale == 0;
}

bool IsString(const Column& column)
{
    return column.type == SQL_TEXT || column.type == SQL_VARYING;
}

bool Fits(TFieldType type, const Column& column)
{
    switch (type) {
    case TFieldType::Integer: return IsInteger(column);
    case TFieldType::String: return IsString(column);
    case TFieldType::Blob: return column.type == SQL_BLOB;
    }
    return false;
}

// A column fits at most one kind, so the order of the list does not matter. The result is empty
// for types such as dates and floating-point numbers.
std::optional<TFieldType> FieldTypeOf(const Column& column)
{
    for (TFieldType type : {TFieldType::Integer, TFieldType::String, TFieldType::Blob})
        if (Fits(type, column))
            return type;
    return std::nullopt;
}

// Quoting keeps the exact letter case, which the server would otherwise fold to upper case, and
// lets reserved words serve as names. An inner quote is doubled: a"b becomes "a""b".
std::string QuotedIdentifier(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + '"';
}

// Copying the bytes avoids a pointer cast into the message buffer, which would break the aliasing
// rules. T must have the size that the column has in the message.
template <class T>
T Read(const unsigned char* buffer, unsigned offset)
{
    T value;
    std::memcpy(&value, buffer + offset, sizeof value);
    return value;
}

template <class T>
void Write(unsigned char* buffer, unsigned offset, T value)
{
    std::memcpy(buffer + offset, &value, sizeof value);
}

std::int64_t ReadInteger(const unsigned char* row, const Column& column)
{
    switch (column.type) {
    case SQL_SHORT: return Read<std::int16_t>(row, column.offset);
    case SQL_LONG: return Read<std::int32_t>(row, column.offset);
    // SQL_INT64 is what remains, provided the caller has checked the column with Fits.
    default: return Read<std::int64_t>(row, column.offset);
    }
}

void WriteInteger(unsigned char* parameters, const Column& column, std::int32_t value)
{
    switch (column.type) {
    case SQL_SHORT:
        // A SMALLINT takes -32768 to 32767. Without this check 40000 would be stored as -25536.
        if (value < std::numeric_limits<std::int16_t>::min() ||
            value > std::numeric_limits<std::int16_t>::max())
            throw EDatabaseError("Value " + std::to_string(value) + " is out of range for column " +
                                 column.name);
        Write(parameters, column.offset, static_cast<std::int16_t>(value));
        break;
    case SQL_LONG: Write(parameters, column.offset, value); break;
    default: Write(parameters, column.offset, static_cast<std::int64_t>(value)); break;
    }
}

// SQL_TEXT fills its whole declared length, trailing padding included, and is returned untrimmed.
// SQL_VARYING starts with a two-byte length, and the text follows it.
std::string ReadString(const unsigned char* row, const Column& column)
{
    const auto* text = reinterpret_cast<const char*>(row + column.offset);
    if (column.type == SQL_TEXT)
        return std::string(text, column.length);
    return std::string(text + sizeof(std::uint16_t), Read<std::uint16_t>(row, column.offset));
}

std::vector<std::uint8_t> ReadBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                                   ISC_QUAD id)
{
    // Must run while the transaction that delivered the id is active.
    RaisingStatus status;
    Ref<Firebird::IBlob> blob(attachment->openBlob(&status, transaction, &id, 0, nullptr));
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> segment(MaxBlobSegment);
    for (;;) {
        unsigned length = 0;
        const int result =
            blob->getSegment(&status, static_cast<unsigned>(segment.size()), segment.data(), &length);
        // The end of the blob is the one result that stops the loop. A segment longer than the
        // buffer arrives in several pieces, and appending length bytes each time joins them again.
        if (result == Firebird::IStatus::RESULT_NO_DATA)
            break;
        bytes.insert(bytes.end(), segment.begin(), segment.begin() + length);
    }
    // On success the client releases the blob and End forgets it. If a read or the close raises,
    // the Ref releases it instead.
    blob.End([&](Firebird::IBlob* b) { b->close(&status); });
    return bytes;
}

std::unique_ptr<TField> MakeField(TQuery& query, const TFieldDef& definition)
{
    switch (definition.DataType) {
    case TFieldType::Integer:
        return std::make_unique<TIntegerField>(query, definition.Name, definition.FieldName);
    case TFieldType::String:
        return std::make_unique<TStringField>(query, definition.Name, definition.FieldName);
    case TFieldType::Blob: return std::make_unique<TBlobField>(query, definition.Name, definition.FieldName);
    }
    return nullptr;
}

}  // namespace

// Members are destroyed in reverse order, so the cursor goes before its transaction, and both go
// before the SELECT they came from. Keep that order when adding members.
struct TQuery::Statements {
    // The read-only side: the prepared SELECT and, while the query is open, its cursor.
    Ref<Firebird::IStatement> select;
    Ref<Firebird::IMessageMetadata> output;
    std::vector<Column> resultColumns;
    // The buffer that fetchNext overwrites with each row, laid out by output.
    std::vector<unsigned char> row;
    std::optional<StatementTransaction> cursorTransaction;
    Ref<Firebird::IResultSet> cursor;

    // The live side: the prepared INSERT of one row and its parameter message.
    Ref<Firebird::IStatement> insert;
    Ref<Firebird::IMessageMetadata> input;
    std::vector<Column> parameterColumns;
    std::vector<unsigned char> parameters;
};

// Declared fields exist from here on, before the first Open, so callers can hold references to
// them. Registration comes last, so an exception while making a field leaves no dangling entry in
// the database. The database must outlive the query, because the destructor calls it again.
TQuery::TQuery(TDatabase& database, TQuerySettings settings)
    : database_(database), settings_(std::move(settings))
{
    for (const TFieldDef& definition : settings_.Fields)
        fields_.push_back(MakeField(*this, definition));
    database_.Register(this);
}

TQuery::~TQuery()
{
    database_.Unregister(this);
}

TField& TQuery::Fields(int index)
{
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError("Field index out of range");
    return *fields_[static_cast<std::size_t>(index)];
}

void TQuery::Open()
{
    if (Active())
        return;
    // Close keeps this object and Disconnect drops it, so it is made again when needed.
    if (!statements_)
        statements_ = std::make_unique<Statements>();
    if (settings_.RequestLive)
        OpenForInsert();
    else
        OpenCursor();
}

void TQuery::OpenCursor()
{
    TDatabase::Connection& connection = database_.RequireConnection();
    Statements& s = *statements_;
    RaisingStatus status;
    try {
        s.cursorTransaction.emplace(connection);
        Firebird::ITransaction* transaction = s.cursorTransaction->get();
        // Close leaves the SELECT prepared, so reopening skips the prepare and the metadata calls
        // and needs just a new transaction and cursor.
        if (!s.select) {
            s.select = Ref<Firebird::IStatement>(
                connection.attachment->prepare(&status, transaction, 0, settings_.SQL.c_str(), SqlDialect,
                                               Firebird::IStatement::PREPARE_PREFETCH_METADATA));
            s.output = Ref<Firebird::IMessageMetadata>(s.select->getOutputMetadata(&status));
            s.resultColumns = Columns(s.output.get());
            s.row.resize(s.output->getMessageLength(&status));
            // With no declared fields, the result's columns define them. Disconnect keeps the old
            // fields while forcing a new prepare, hence the clear; references to those old fields
            // end here.
            if (settings_.Fields.empty()) {
                fields_.clear();
                for (const Column& column : s.resultColumns) {
                    const std::optional<TFieldType> type = FieldTypeOf(column);
                    if (!type)
                        throw EDatabaseError("The type of column " + column.name + " is not supported");
                    fields_.push_back(MakeField(*this, {column.name, column.name, *type}));
                }
            } else if (settings_.Fields.size() != s.resultColumns.size()) {
                // Just the count is compared, since fields and columns pair by position. Fetch
                // checks the kinds, once a column delivers a value that is not null.
                throw EDatabaseError("The query's result does not match its fields");
            }
        }
        s.cursor = Ref<Firebird::IResultSet>(
            s.select->openCursor(&status, transaction, nullptr, nullptr, s.output.get(), 0));
        state_ = TDataSetState::Browse;
        // Loads the first row at once, so the fields are usable right after Open, and an empty
        // result shows as end of data.
        Fetch();
    } catch (...) {
        state_ = TDataSetState::Inactive;
        // The cursor is released before the transaction it reads in.
        s.cursor.reset();
        s.cursorTransaction.reset();
        throw;
    }
}

void TQuery::OpenForInsert()
{
    TDatabase::Connection& connection = database_.RequireConnection();
    Statements& s = *statements_;
    RaisingStatus status;
    StatementTransaction transaction(connection);

    // The SELECT is only prepared, never run: it tells the table and its columns.
    Ref<Firebird::IStatement> select(
        connection.attachment->prepare(&status, transaction.get(), 0, settings_.SQL.c_str(), SqlDialect,
                                       Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    Ref<Firebird::IMessageMetadata> output(select->getOutputMetadata(&status));
    const std::vector<Column> columns = Columns(output.get());
    if (columns.empty())
        throw EDatabaseError("A live query needs the columns of a table");
    // A column with no matching field kind is left out of the INSERT here, whereas OpenCursor
    // refuses it.
    if (settings_.Fields.empty())
        for (const Column& column : columns)
            if (const std::optional<TFieldType> type = FieldTypeOf(column))
                fields_.push_back(MakeField(*this, {column.name, column.name, *type}));

    std::string names;
    std::string markers;
    for (const auto& field : fields_) {
        // The match is case-sensitive, so a declared field must spell the column as the server
        // reports it.
        const auto column = std::ranges::find(columns, field->FieldName(), &Column::name);
        if (column == columns.end())
            throw EDatabaseError("Field '" + field->FieldName() + "' not found");
        if (column->relation != columns.front().relation)
            throw EDatabaseError("A live query inserts into one table only");
        names += (names.empty() ? "" : ", ") + QuotedIdentifier(column->name);
        markers += markers.empty() ? "?" : ", ?";
    }
    // Fields ID and DATA of table T give INSERT INTO "T" ("ID", "DATA") VALUES (?, ?).
    const std::string insertSql = "INSERT INTO " + QuotedIdentifier(columns.front().relation) + " (" + names +
        ") VALUES (" + markers + ")";
    s.insert = Ref<Firebird::IStatement>(
        connection.attachment->prepare(&status, transaction.get(), 0, insertSql.c_str(), SqlDialect,
                                       Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    s.input = Ref<Firebird::IMessageMetadata>(s.insert->getInputMetadata(&status));
    s.parameterColumns = Columns(s.input.get());
    // The markers were written in field order, so parameter i belongs to field i. It takes the
    // field's name so that the range error in WriteInteger can name the column.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        s.parameterColumns[i].name = fields_[i]->FieldName();
        // String fields are refused even on a text column, because Post writes just integers and
        // blobs.
        if (!Fits(fields_[i]->DataType(), s.parameterColumns[i]) ||
            fields_[i]->DataType() == TFieldType::String)
            throw EDatabaseError("Type mismatch for field '" + fields_[i]->FieldName() + "'");
    }
    s.parameters.assign(s.input->getMessageLength(&status), 0);
    select.End([&](Firebird::IStatement* statement) { statement->free(&status); });
    transaction.Finish();
    state_ = TDataSetState::Browse;
    // There is no cursor in this mode. Being at the end from the start keeps Next from calling
    // Fetch, which would use one.
    eof_ = true;
}

void TQuery::Close()
{
    if (!Active())
        return;
    // Set before any server call, so the query counts as closed even if the rest raises. A row
    // being inserted is dropped with the fields' values.
    state_ = TDataSetState::Inactive;
    eof_ = true;
    for (const auto& field : fields_)
        field->Clear();
    if (settings_.RequestLive) {
        // Unlike the read-only SELECT, the INSERT is not kept; the next Open builds it again.
        statements_->input.reset();
        statements_->insert.reset();
        return;
    }
    // The cursor and its transaction end here, also when the server refuses to close them.
    Statements& s = *statements_;
    try {
        RaisingStatus status;
        // The cursor closes first because its transaction is finished next. If either call raises,
        // the handler releases what is left and passes the error on.
        s.cursor.End([&](Firebird::IResultSet* c) { c->close(&status); });
        s.cursorTransaction->Finish();
    } catch (...) {
        s.cursor.reset();
        s.cursorTransaction.reset();
        throw;
    }
    s.cursorTransaction.reset();
}

// Drops the prepared SELECT as well, so the next Open prepares from scratch. No close call with a
// raising status is made, which suits a function that must not throw. The fields stay, emptied.
void TQuery::Disconnect() noexcept
{
    state_ = TDataSetState::Inactive;
    eof_ = true;
    for (const auto& field : fields_)
        field->Clear();
    statements_.reset();
}

void TQuery::Next()
{
    CheckActive();
    if (!eof_)
        Fetch();
}

void TQuery::Fetch()
{
    Statements& s = *statements_;
    RaisingStatus status;
    if (s.cursor->fetchNext(&status, s.row.data()) == Firebird::IStatus::RESULT_NO_DATA) {
        eof_ = true;
        // Without this the last row's values would still show after the end.
        for (const auto& field : fields_)
            field->Clear();
        return;
    }
    eof_ = false;
    TDatabase::Connection& connection = database_.RequireConnection();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const Column& column = s.resultColumns[i];
        TField& field = *fields_[i];
        // Cleared first, so neither a null nor an error further down leaves the previous row's
        // value in this field.
        field.Clear();
        // The two-byte indicator is nonzero for null, and the data at the column's offset then
        // means nothing. It is tested before the kind, so a null never raises a mismatch.
        if (Read<std::int16_t>(s.row.data(), column.nullOffset) != 0)
            continue;
        if (!Fits(field.DataType(), column))
            throw EDatabaseError("Type mismatch for field '" + field.FieldName() + "'");
        switch (field.DataType()) {
        case TFieldType::Integer:
            static_cast<TIntegerField&>(field).Load(ReadInteger(s.row.data(), column));
            break;
        case TFieldType::String:
            static_cast<TStringField&>(field).Load(ReadString(s.row.data(), column));
            break;
        case TFieldType::Blob:
            // The row message holds just the blob's id. The content is read in full now, in the
            // cursor's own transaction.
            static_cast<TBlobField&>(field).Load(ReadBlob(connection.attachment.get(),
                                                          s.cursorTransaction->get(),
                                                          Read<ISC_QUAD>(s.row.data(), column.offset)));
            break;
        }
    }
}

void TQuery::Insert()
{
    CheckActive();
    if (!settings_.RequestLive)
        throw EDatabaseError("Cannot modify a read-only dataset");
    if (state_ == TDataSetState::Insert)
        throw EDatabaseError("A row is already being inserted");
    // A field left unset until Post therefore goes in as null.
    for (const auto& field : fields_)
        field->Clear();
    state_ = TDataSetState::Insert;
}

// Writes the fields into the parameter message and executes the prepared INSERT. The state changes
// last: if anything raises, the query stays in insert mode with its values, and the caller can
// post again or cancel.
void TQuery::Post()
{
    CheckInserting();
    TDatabase::Connection& connection = database_.RequireConnection();
    Statements& s = *statements_;
    StatementTransaction transaction(connection);
    unsigned char* parameters = s.parameters.data();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const Column& column = s.parameterColumns[i];
        TField& field = *fields_[i];
        // -1 marks null and 0 a value. The buffer is reused from row to row, so the indicator is
        // written each time; otherwise the previous row's would stand.
        Write<std::int16_t>(parameters, column.nullOffset, field.IsNull() ? -1 : 0);
        if (field.IsNull())
            continue;
        // OpenForInsert admits no string fields, so a field that is not an integer is a blob and
        // the cast below holds. The blob is written in the same transaction as the row that refers
        // to it.
        if (field.DataType() == TFieldType::Integer)
            WriteInteger(parameters, column, field.AsInteger());
        else
            Write(parameters, column.offset,
                  WriteBlob(connection.attachment.get(), transaction.get(),
                            static_cast<TBlobField&>(field).Bytes()));
    }
    RaisingStatus status;
    s.insert->execute(&status, transaction.get(), s.input.get(), parameters, nullptr, nullptr);
    transaction.Finish();
    state_ = TDataSetState::Browse;
}

// Outside insert mode this does nothing. The INSERT runs in Post alone, so there is no row on the
// server to undo.
void TQuery::Cancel()
{
    if (state_ != TDataSetState::Insert)
        return;
    for (const auto& field : fields_)
        field->Clear();
    state_ = TDataSetState::Browse;
}

void TQuery::CheckActive() const
{
    if (!Active())
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TQuery::CheckInserting() const
{
    if (state_ != TDataSetState::Insert)
        throw EDatabaseError("Dataset not in edit or insert mode");
}
