/*
 * Writes saved runs and experiments as JSON and reads them back, with one list of fields for both
 * directions. Each part of the model has a Fields template: given a JsonWriter it fills a JSON
 * object from the part, given a JsonReader it fills the part from the object. ReadSavedDocument
 * checks the program, kind and format version before it reads any field, and a figure that does
 * not fit raises SavedFormatError. A run's times have to be read before the figures beside them,
 * because finding times turns the checks of those figures on. The functions at the end make the
 * saved model from a finished run.
 */
#include "runner/report/SavedRunFormat.h"

#include "runner/identity/ProgramName.h"
#include "runner/report/ReportText.h"
#include "runner/report/StatisticNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

// The keys that more than one place below names; every other key is spelled where its field is.
constexpr const char* VersionKey = "version";
constexpr const char* RevisionKey = "revision";
constexpr const char* ClientLibraryKey = "client_library";
constexpr const char* FirebirdKey = "firebird";
constexpr const char* MachineKey = "machine";
constexpr const char* LoadBeforeKey = "load_before";
constexpr const char* LoadAfterKey = "load_after";
constexpr const char* ConfigKey = "config";
constexpr const char* SettingsKey = "settings";
constexpr const char* LogFileKey = "log_file";
constexpr const char* DatabaseKey = "database";
constexpr const char* DatabaseBeforeKey = "database_before";
constexpr const char* TBlobRowsKey = "t_blob_rows";
constexpr const char* WritingKey = "writing";
constexpr const char* CellKey = "cell";
constexpr const char* EngineKey = "engine";
constexpr const char* PerInsertKey = "per_insert_over_the_run";
constexpr const char* SampledKey = "sampled";
constexpr const char* WritesKey = "writes";
constexpr const char* FailureKey = "failure";
// Where the times are written. The key below it is the former place, which the reader accepts when
// this one is missing.
constexpr const char* UnitTimesKey = "unit_times_us";
constexpr const char* InsertTimesKey = "insert_times_us";

// What the reader asks of a figure that compare takes from the file beside the times: a number
// from 0 up to LargestSavedFigure, whole where Whole says, or, for a Share, above 0 and below 1.
// What says what it should be, for the message. None is asked of a figure without What, nor of a
// run's or a cell's figures without any times, which compare takes none of; a Share is asked
// always, as a cell's ratio is made again from it whatever its times.
struct Kept {
    // Null, the default, switches the check off. The text completes a message of the form "path
    // holds value, which is no ...".
    const char* What = nullptr;
    // Has no effect on a Share, for which the range alone is tested.
    bool Whole = false;
    // Also makes the check independent of whether times were found.
    bool Share = false;
};

// Together with IsVector this lets Encode and Decode choose a branch by the kind of type at
// compile time.
template <class T>
constexpr bool IsOptional = false;
template <class T>
constexpr bool IsOptional<std::optional<T>> = true;
// Pairs is a vector as well, so code that treats it apart has to test for it before it asks this.
template <class T>
constexpr bool IsVector = false;
template <class T>
constexpr bool IsVector<std::vector<T>> = true;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// A value as the document writes it, for messages about it.
std::string JsonText(const QJsonValue& value)
{
    // A QJsonDocument takes an object or an array at its top but no bare value, so the value is
    // wrapped in an array and the two brackets are cut off again: 5 becomes [5] and then 5.
    QJsonArray array;
    array.append(value);
    const QByteArray inArray = QJsonDocument(array).toJson(QJsonDocument::Compact);
    return inArray.mid(1, inArray.size() - 2).toStdString();
}

// Gives the place of a value for messages and facts, such as steps_us.commit; at the top, where
// path is empty, the key stands alone.
std::string PathTo(const std::string& path, const char* key)
{
    return path.empty() ? key : path + "." + key;
}

// Each part of the model lists its fields once, in a Fields function that a JsonWriter and a JsonReader
// both go through: a key and its field, a nested object and its fields, and the few fields of a
// shape of their own.
class JsonWriter {
public:
    // Writes the key in any case, with null for an empty optional. The Kept is ignored, as checks
    // belong to reading, but it has to be accepted so that one Fields function can call either
    // class.
    template <class T>
    void operator()(const char* key, const T& value, Kept = {})
    {
        Written.insert(key, Encode(value));
    }
    // Left out of the document when none or empty.
    template <class T>
    void IfAny(const char* key, const T& value, Kept = {})
    {
        // An optional is judged by whether it holds a value, not by what the value is, so a 0 in
        // it is still written. Other types have to offer empty(), as strings and vectors do.
        if constexpr (IsOptional<T>) {
            if (value)
                (*this)(key, value);
        } else if (!value.empty()) {
            (*this)(key, value);
        }
    }
    // The nested object is written even if fill adds nothing to it. The lambdas passed here take
    // auto&, since the same ones also get a JsonReader.
    template <class Fill>
    void Object(const char* key, const Fill& fill)
    {
        JsonWriter inner;
        fill(inner);
        Written.insert(key, inner.Written);
    }
    // A fact's fields where it is known, else why it is not under errorKey.
    template <class T>
    void FieldsOrError(const std::optional<T>& facts, const char* errorKey, const std::string& error)
    {
        // The facts' fields go straight into this object, beside whatever else it holds, so their
        // keys must not clash with errorKey or its neighbours.
        if (facts)
            Fields(*this, *facts);
        else
            (*this)(errorKey, error);
    }
    // null for none, an object holding note alone where there is a note, else the value.
    template <class T>
    void ValueOrNote(const char* key, const std::optional<T>& value, const char* noteKey,
                     const std::string& note)
    {
        // A value wins over a note, so a note given along with a value is not written.
        if (value)
            (*this)(key, value);
        else if (note.empty())
            Written.insert(key, QJsonValue());
        else
            Object(key, [&](JsonWriter& inner) { inner(noteKey, note); });
    }
    // Splits the units into two arrays of equal length, where entries at the same place belong
    // together: units of 1200 µs and 900 µs with 10 rows each become [1200, 900] and [10, 10]. The
    // former key is of use to the reader alone.
    void Units(const char* timesKey, const char* rowsKey, const char*, const std::vector<UnitTime>& units)
    {
        QJsonArray times;
        QJsonArray rows;
        for (const UnitTime& unit : units) {
            times.append(static_cast<qint64>(unit.Us));
            rows.append(unit.Rows);
        }
        Written.insert(timesKey, times);
        Written.insert(rowsKey, rows);
    }
    // A block without a median is written as null and not skipped, since an entry's place is the
    // number of its block.
    void BlockMedians(const char* key, const std::vector<std::optional<double>>& medians)
    {
        (*this)(key, medians);
    }
    // What a file from before the field kept in its place, read by the reader only.
    template <class T>
    void FormerPlace(const T&, std::initializer_list<std::initializer_list<const char*>>, Kept) const
    {
    }

    // The order of the branches matters: bool counts as an integral type and Pairs as a vector, so
    // both are tested before the general case. Whatever reaches the last branch has to have a
    // Fields function.
    template <class T>
    static QJsonValue Encode(const T& value)
    {
        if constexpr (std::is_same_v<T, std::string>) {
            return QText(value);
        } else if constexpr (std::is_same_v<T, bool>) {
            return value;
        } else if constexpr (std::is_integral_v<T>) {
            // One cast covers the integer types, for several of which QJsonValue has no
            // constructor of its own.
            return static_cast<qint64>(value);
        } else if constexpr (std::is_floating_point_v<T>) {
            return value;
        } else if constexpr (IsOptional<T>) {
            return value ? Encode(*value) : QJsonValue();
        } else if constexpr (std::is_same_v<T, Pairs>) {
            // The names become keys, which QJsonObject keeps sorted, so the pairs' own order is
            // not saved, and of two pairs with the same name the later one stays.
            QJsonObject object;
            for (const auto& [name, text] : value)
                object.insert(QText(name), QText(text));
            return object;
        } else if constexpr (IsVector<T>) {
            QJsonArray array;
            for (const auto& element : value)
                array.append(Encode(element));
            return array;
        } else {
            JsonWriter inner;
            Fields(inner, value);
            return inner.Written;
        }
    }

    // What the fields went through made.
    QJsonObject Written;
};

// Reads one object of the document and knows its path from the top, for messages, and whether
// figures are to be checked. It is lenient about what is missing: an absent key leaves a default
// or none. Errors come from Check, from Units and from BlockMedians.
class JsonReader {
public:
    JsonReader(QJsonObject object, std::string path, bool strict)
        : object_(std::move(object)), path_(std::move(path)), strict_(strict)
    {
    }

    template <class T>
    void operator()(const char* key, T& value, Kept kept = {})
    {
        // The check comes before the decoding, because Decode turns a value of the wrong type into
        // a default, after which nothing would show the mistake.
        const QJsonValue json = object_[key];
        Check(json, PathTo(path_, key), kept);
        Decode(json, value, PathTo(path_, key));
    }
    // The same as a plain read, as a missing key and a null both decode to none.
    template <class T>
    void IfAny(const char* key, T& value, Kept kept = {})
    {
        (*this)(key, value, kept);
    }
    template <class Fill>
    void Object(const char* key, const Fill& fill)
    {
        // A missing object reads as an empty one, so fill still runs and its fields come out as
        // defaults. The nested reader gets a copy of strict_ as it is now, and a change it makes
        // to its own does not come back.
        JsonReader inner(object_[key].toObject(), PathTo(path_, key), strict_);
        fill(inner);
    }
    template <class T>
    void FieldsOrError(std::optional<T>& facts, const char* errorKey, std::string& error)
    {
        // The presence of the error key decides, whatever text it holds. Without it the facts
        // count as known, even if some of their keys are missing.
        if (object_.contains(errorKey)) {
            (*this)(errorKey, error);
        } else {
            // The facts have to exist before their fields can be filled by reference.
            facts = T{};
            Fields(*this, *facts);
        }
    }
    template <class T>
    void ValueOrNote(const char* key, std::optional<T>& value, const char* noteKey, std::string& note)
    {
        // An object with the note's key is taken for a note alone, so the value's own fields must
        // not use that key.
        const QJsonValue json = object_[key];
        if (json.toObject().contains(noteKey))
            Object(key, [&](JsonReader& inner) { inner(noteKey, note); });
        else
            (*this)(key, value);
    }
    // Files of format version 1 kept a time an insert under oldKey, each its own unit. The figures
    // beside a run's times are checked once it has any.
    void Units(const char* timesKey, const char* rowsKey, const char* oldKey, std::vector<UnitTime>& units)
    {
        // Tells the two formats apart by the key of the times, not by the format version. The
        // former one has no counts of rows, so the comparison of lengths and the reading of counts
        // below are left out for it.
        const bool perUnit = object_.contains(timesKey);
        const char* const key = perUnit ? timesKey : oldKey;
        const QJsonArray times = object_[key].toArray();
        const QJsonArray rows = object_[rowsKey].toArray();
        if (perUnit && rows.size() != times.size())
            throw SavedFormatError(std::string(rowsKey) + " holds " + std::to_string(rows.size()) +
                                   " counts for " + std::to_string(times.size()) + " times in " + timesKey);
        // A time or a count that is not a whole number above 0 is none.
        const auto whole = [](const QJsonValue& value, const char* field, const char* what) {
            const double number = value.toDouble();
            if (!value.isDouble() || number <= 0 || number != std::floor(number) ||
                number > LargestSavedFigure)
                throw SavedFormatError(std::string(field) + " holds " + JsonText(value) + ", which is no " +
                                       what);
            return static_cast<std::int64_t>(number);
        };
        for (qsizetype at = 0; at < times.size(); ++at) {
            UnitTime unit;
            // The wording follows the format, since the former key holds single inserts and the
            // present one whole transactions.
            unit.Us = whole(times[at], key,
                            perUnit ? "transaction's time in microseconds" : "insert's time in microseconds");
            // Rows has 32 bits, so a larger count is held at the greatest value instead of
            // wrapping round: 3000000000 is read as 2147483647. For the former format the field
            // keeps its default.
            if (perUnit)
                unit.Rows = static_cast<std::int32_t>(
                    std::min<std::int64_t>(whole(rows[at], rowsKey, "count of rows"), INT32_MAX));
            // A row's time of 0 would make a ratio to it infinite; no insert takes so little.
            if (RowTimeUs(unit.Us, unit.Rows) == 0)
                throw SavedFormatError(std::string(key) + " holds " + std::to_string(unit.Us) + " for " +
                                       std::to_string(unit.Rows) +
                                       " rows, under half a microsecond a row, which no insert takes");
            units.push_back(unit);
        }
        // From here on this reader, and the nested ones it makes later, check the figures that
        // carry a Kept. Fields for SavedFigures therefore calls Units before it reads any such
        // figure.
        strict_ = !units.empty();
    }
    void BlockMedians(const char* key, std::vector<std::optional<double>>& medians)
    {
        // Unlike most fields this one is required: a missing key or a null is an error here, not
        // an empty list.
        const QJsonValue value = object_[key];
        if (!value.isArray())
            throw SavedFormatError(std::string(key) + " holds " + JsonText(value) +
                                   ", not the blocks' medians its ratio to the baseline comes from");
        for (const QJsonValue& median : value.toArray()) {
            // No row takes under half a microsecond, nor a block's median under one.
            if (!median.isNull() &&
                (!median.isDouble() || median.toDouble() < 1 || median.toDouble() > LargestSavedFigure))
                throw SavedFormatError(std::string(key) + " holds " + JsonText(median) +
                                       ", which is no block's median time in microseconds");
            // A null keeps its place as none, so that the entries still line up with the blocks of
            // other cells.
            medians.push_back(median.isNull() ? std::nullopt : std::optional(median.toDouble()));
        }
    }
    // Where value is none, the first of the places that the file has, from the top of this object.
    template <class T>
    void FormerPlace(std::optional<T>& value,
                     std::initializer_list<std::initializer_list<const char*>> places, Kept kept)
    {
        // A value already read from its present place wins. A run without times is left as it is,
        // since compare takes no figures from it.
        if (value || !strict_)
            return;
        for (const auto& place : places) {
            // Starts again from this object for each place, so a walk that failed leaves nothing
            // behind for the next.
            QJsonValue at = object_;
            std::string path = path_;
            const char* const* key = place.begin();
            // Walks all keys but the last. For engine, sampled, writes, median it stops at the
            // object under writes and leaves median to be read below; path grows along, so a
            // message names the whole way.
            for (; key != place.end() - 1 && at.toObject().contains(*key); ++key) {
                at = at[*key];
                path = PathTo(path, *key);
            }
            // The walk ended early, so the file lacks this place and the next one is tried.
            if (key != place.end() - 1)
                continue;
            // A reader of the object found reads the last key, with the same check as any other
            // field. The search ends here, even if that key turns out to be none.
            JsonReader(at.toObject(), path, strict_)(*key, value, kept);
            return;
        }
    }

private:
    void Check(const QJsonValue& value, const std::string& path, Kept kept) const
    {
        // Missing and null values pass: a figure may be none, but one that is there has to make
        // sense.
        if (!kept.What || (!strict_ && !kept.Share) || value.isUndefined() || value.isNull())
            return;
        // Gives 0 for a text, which would lie within the range below; that is why isDouble is
        // asked as well before the value is accepted.
        const double number = value.toDouble();
        // A Share excludes both ends, so 0.95 fits and 1 does not, while other figures may be 0 or
        // the largest one itself.
        const bool fits = kept.Share
            ? number > 0 && number < 1
            : number >= 0 && number <= LargestSavedFigure && (!kept.Whole || number == std::floor(number));
        if (!value.isDouble() || !fits)
            throw SavedFormatError(path + " holds " + JsonText(value) + ", which is no " + kept.What);
    }

    // The counterpart of Encode, with its branches in the same order for the same reasons. A value
    // of another type than expected gives the default here and no error.
    template <class T>
    void Decode(const QJsonValue& json, T& value, const std::string& path) const
    {
        if constexpr (std::is_same_v<T, std::string>) {
            value = json.toString().toStdString();
        } else if constexpr (std::is_same_v<T, bool>) {
            value = json.toBool();
        } else if constexpr (std::is_integral_v<T>) {
            value = static_cast<T>(json.toInteger());
        } else if constexpr (std::is_floating_point_v<T>) {
            value = json.toDouble();
        } else if constexpr (IsOptional<T>) {
            // Resets the optional, so what it held from an earlier read does not survive a null or
            // a missing key.
            if (json.isUndefined() || json.isNull())
                return value.reset();
            // Not emplace(): clang takes a nested struct with default member initializers for one
            // that cannot be made so.
            value = typename T::value_type{};
            Decode(json, *value, path);
        } else if constexpr (std::is_same_v<T, Pairs>) {
            // The pairs come back sorted by name, as the object holds them, whatever order they
            // were written in. They are added to what value already holds.
            const QJsonObject object = json.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                value.emplace_back(it.key().toStdString(), it.value().toString().toStdString());
        } else if constexpr (IsVector<T>) {
            // emplace_back makes a default element and returns it, to be filled in place. The path
            // stays that of the list, so a message about an element does not say which one it was.
            for (const QJsonValue& element : json.toArray())
                Decode(element, value.emplace_back(), path);
        } else {
            // A part of the model: its fields are read by a reader of their own, which takes over
            // the present strictness.
            JsonReader inner(json.toObject(), path, strict_);
            Fields(inner, value);
        }
    }

    QJsonObject object_;
    // Keys from the top of the document or of a cell, joined by dots; empty at the top itself.
    std::string path_;
    // Off at first and set by Units once it has found times.
    bool strict_;
};

// Fields(io, part) for each part of the model; part is const for a JsonWriter.

template <class Io, class T>
void Fields(Io& io, T& load) requires std::is_same_v<std::remove_const_t<T>, SavedHead::Load>
{
    io("1m", load.OneMinute);
    io("5m", load.FiveMinutes);
    io("15m", load.FifteenMinutes);
}

template <class Io, class T>
void Fields(Io& io, T& folder) requires std::is_same_v<std::remove_const_t<T>, SavedHead::Folder>
{
    io("file_system", folder.FileSystem);
    io("device", folder.Device);
    io("forced_writes_promise_nothing", folder.ForcedWritesPromiseNothing);
}

// Each requires clause picks the function by the exact part. remove_const lets it match both the
// const part of a writer and the plain one of a reader.
template <class Io, class T>
void Fields(Io& io, T& machine) requires std::is_same_v<std::remove_const_t<T>, SavedHead::Machine>
{
    io("host", machine.Host);
    io("kernel", machine.Kernel);
    io("cpu_model", machine.CpuModel);
    io("cpu_count", machine.CpuCount);
    io("memory_bytes", machine.MemoryBytes);
    io(LoadBeforeKey, machine.LoadBefore);
    io(LoadAfterKey, machine.LoadAfter);
    // Left out where the folder's file system is not known, while the load averages above are
    // written as null.
    io.IfAny("database_folder", machine.DatabaseFolder);
}

template <class Io, class T>
void Fields(Io& io, T& firebird) requires std::is_same_v<std::remove_const_t<T>, SavedHead::Firebird>
{
    io("choice", firebird.Choice);
    io("runtime", firebird.Runtime);
    io("client_library_file", firebird.ClientLibraryFile);
    io("firebird_variable", firebird.FirebirdVariable);
    io("firebird_variable_used", firebird.FirebirdVariableUsed);
}

template <class Io, class T>
void Fields(Io& io, T& config) requires std::is_same_v<std::remove_const_t<T>, SavedHead::Config>
{
    io("file", config.File);
    io("content", config.Content);
}

// The head but for program and format_version, which the document's own functions take.
template <class Io, class T>
void Fields(Io& io, T& head) requires std::is_same_v<std::remove_const_t<T>, SavedHead>
{
    io(VersionKey, head.Version);
    io(RevisionKey, head.Revision);
    io(ClientLibraryKey, head.ClientLibrary);
    // This key holds which Firebird ran, unlike the engine key further down, which holds counts of
    // page work.
    io.IfAny(FirebirdKey, head.Engine);
    io("started_at", head.StartedAt);
    io("interrupted", head.Interrupted);
    io("command_line", head.CommandLine);
    io(MachineKey, head.Host);
    // A single run has this part twice, here and under its settings, both tied to the same field.
    io.IfAny(ConfigKey, head.ConfigFile);
}

template <class Io, class T>
void Fields(Io& io, T& writing) requires std::is_same_v<std::remove_const_t<T>, SavedWriting>
{
    io("rows_per_transaction", writing.RowsPerTransaction);
    io("batch", writing.Batch);
    io("blob_type", writing.BlobType);
    io("segment_size", writing.SegmentSize);
    io("writer", writing.Writer);
    // Known only where a cap on the segments applied, so it is left out otherwise.
    io.IfAny("stored_segment_size", writing.StoredSegmentSize);
}

template <class Io, class T>
void Fields(Io& io, T& step) requires std::is_same_v<std::remove_const_t<T>, SavedFigures::Step>
{
    // The p50 alone is checked, and has to be whole; the p99 and the mean beside it are read as
    // they stand.
    io(Statistic::P50.Key, step.P50, Kept{"time in microseconds", true});
    io(Statistic::P99.Key, step.P99);
    io(Statistic::Mean.Key, step.Mean);
}

// A run's or a cell's figures, in the object of the run or the cell.
template <class Io, class T>
void Fields(Io& io, T& figures) requires std::is_same_v<std::remove_const_t<T>, SavedFigures>
{
    io("label", figures.Label);
    // Has to stay ahead of the figures below, as it decides whether they are checked.
    io.Units(UnitTimesKey, "unit_rows", InsertTimesKey, figures.Units);
    // auto& keeps the constness of figures, so the same line works for writing and for reading.
    auto& t = figures.TimeUs;
    io.Object("time_us", [&](auto& time) {
        time(Statistic::P50.Key, t.P50);
        time(Statistic::P90.Key, t.P90);
        time(Statistic::P99.Key, t.P99);
        time(Statistic::P999.Key, t.P999);
        time(Statistic::Max.Key, t.Max);
        time(Statistic::Min.Key, t.Min);
        time(Statistic::Mean.Key, t.Mean);
        time(Statistic::StandardDeviation.Key, t.StandardDeviation);
    });
    auto& r = figures.Rates;
    // The rate in megabytes depends on the bytes a row, so these have to be read first: by then
    // the field is filled, and it decides whether the rate gets a check.
    io.Object("throughput", [&](auto& rates) {
        rates("insert_seconds", r.InsertSeconds);
        rates("rows_per_second", r.RowsPerSecond);
        rates("wall_seconds", r.WallSeconds);
        rates("rows_per_wall_second", r.RowsPerWallSecond, Kept{"count of rows a second"});
        rates.IfAny("blob_bytes_per_row", r.BlobBytesPerRow, Kept{"count of bytes", true});
        // Only the rate of a file that keeps no bytes a row is compare's.
        rates("blob_megabytes_per_second", r.BlobMegabytesPerSecond,
              r.BlobBytesPerRow ? Kept{} : Kept{"count of megabytes a second"});
    });
    io.Object("steps_us", [&](auto& steps) {
        steps("draw_id", figures.DrawId);
        steps("send_row", figures.SendRow);
        steps("commit", figures.Commit);
    });
    // Has to come before the look at the former places, which is skipped once a value has been
    // found here.
    io("page_writes_per_insert", figures.PageWritesPerInsert, Kept{"count of pages"});
    // Files from before the figure: the same rule over the engine's counts they kept.
    io.FormerPlace(
        figures.PageWritesPerInsert,
        {{EngineKey, SampledKey, WritesKey, Statistic::Median.Key}, {EngineKey, PerInsertKey, WritesKey}},
        Kept{"count of pages"});
}

template <class Io, class T>
void Fields(Io& io, T& counts) requires std::is_same_v<std::remove_const_t<T>, SavedSingleRun::PerInsert>
{
    io(Statistic::Median.Key, counts.Median);
    io(Statistic::Mean.Key, counts.Mean);
}

template <class Io, class T>
void Fields(Io& io, T& counters) requires std::is_same_v<std::remove_const_t<T>, SavedSingleRun::Counters>
{
    io("reads", counters.Reads);
    io(WritesKey, counters.Writes);
    io("fetches", counters.Fetches);
    io("marks", counters.Marks);
}

template <class Io, class T>
void Fields(Io& io, T& run) requires std::is_same_v<std::remove_const_t<T>, SavedSingleRun::OverTheRun>
{
    io(WritesKey, run.Writes);
    io("fetches", run.Fetches);
    io("reads", run.Reads);
    io("marks", run.Marks);
    io("rows_inserted", run.RowsInserted);
}

template <class Io, class T>
void Fields(Io& io, T& sampled) requires std::is_same_v<std::remove_const_t<T>, SavedSingleRun::Sampled>
{
    io("inserts", sampled.Inserts);
    io(WritesKey, sampled.Writes);
    io("fetches", sampled.Fetches);
    io("reads", sampled.Reads);
    io("marks", sampled.Marks);
}

template <class Io, class T>
void Fields(Io& io, T& engine) requires std::is_same_v<std::remove_const_t<T>, SavedSingleRun::Engine>
{
    io("sample_every", engine.SampleEvery);
    io("sample_cost", engine.SampleCost);
    // Both measurements are optional and independent of each other, so either can be missing.
    io.IfAny(PerInsertKey, engine.PerInsertOverTheRun);
    io.IfAny(SampledKey, engine.SampledInserts);
}

template <class Io, class T>
void Fields(Io& io, T& client) requires std::is_same_v<std::remove_const_t<T>, SavedSingleRun::Client>
{
    io("client", client.Number);
    io("report", client.Report);
    io("committed", client.Committed);
    io("rolled_back", client.RolledBack);
    io("conflicts", client.Conflicts);
    io("raised", client.Raised);
    // InMicroseconds returns a temporary string, which lives until the end of this call; that is
    // long enough, as the key is not kept as a pointer.
    io(InMicroseconds(Statistic::P50).c_str(), client.P50Us);
    io(InMicroseconds(Statistic::P99).c_str(), client.P99Us);
    io(InMicroseconds(Statistic::Mean).c_str(), client.MeanUs);
    io("rows_per_second", client.RowsPerSecond);
    io("rows_per_wall_second", client.RowsPerWallSecond);
}

template <class Io, class T>
void Fields(Io& io, T& attachment) requires std::is_same_v<std::remove_const_t<T>, SavedSingleRun::Attachment>
{
    io("id", attachment.Id);
    io("user", attachment.User);
    io("remote_address", attachment.RemoteAddress);
    io("process", attachment.Process);
}

template <class Io, class T>
void Fields(Io& io, T& survey) requires std::is_same_v<std::remove_const_t<T>, SavedSingleRun::Survey>
{
    io("file_bytes", survey.FileBytes);
    // None where the rows were not counted, which differs from a table with 0 rows.
    io(TBlobRowsKey, survey.TBlobRows);
    io("other_attachments", survey.OtherAttachments);
}

template <class Io, class T>
void Fields(Io& io, T& probe) requires std::is_same_v<std::remove_const_t<T>, SavedSingleRun::Probe>
{
    io("folder", probe.Folder);
    io("page_size", probe.PageSize);
    io("o_dsync", probe.ODsync);
    io(WritesKey, probe.Writes);
    io(InMicroseconds(Statistic::P50).c_str(), probe.P50Us);
    io(InMicroseconds(Statistic::P99).c_str(), probe.P99Us);
    io(InMicroseconds(Statistic::Mean).c_str(), probe.MeanUs);
}

template <class Io, class T>
void Fields(Io& io, T& lag) requires std::is_same_v<std::remove_const_t<T>, SavedSingleRun::Lag>
{
    io(Statistic::P50.Key, lag.P50);
    io(Statistic::P99.Key, lag.P99);
    io(Statistic::Max.Key, lag.Max);
}

template <class Io, class T>
void Fields(Io& io,
            T& created) requires std::is_same_v<std::remove_const_t<T>, SavedSingleRun::Settings::Created>
{
    io("page_size", created.PageSize);
    io("forced_writes", created.ForcedWrites);
    // Optional, and written as null when the database was created without a choice of its own.
    io("page_buffers", created.PageBuffers);
}

template <class Io, class T>
void Fields(Io& io, T& facts) requires std::is_same_v<std::remove_const_t<T>, SavedSingleRun::Database>
{
    io("server_version", facts.ServerVersion);
    io("page_size", facts.PageSize);
    io("forced_writes", facts.ForcedWrites);
    io("page_buffers", facts.PageBuffers);
    io("ods_version", facts.OdsVersion);
    io("sweep_interval", facts.SweepInterval);
    io("file", facts.File);
    io("remote_protocol", facts.RemoteProtocol);
}

// A run's settings, with the options' file that the head keeps too.
template <class Io, class T, class Config>
void SettingsFields(Io& io, T& s, Config& config)
{
    // Not an overload of Fields, since it fills two parts at once: the settings and the options'
    // file, which belongs to the head. None for the count is written as null.
    io("count", s.Count);
    // The load's fields lie flat in the model and are nested in the document alone; the same goes
    // for the payload below.
    io.Object("load", [&](auto& load) {
        load("clients", s.Clients);
        load("duration_s", s.DurationS);
        load("warmup_count", s.WarmupCount);
        load("warmup_s", s.WarmupS);
        load("pause_ms", s.PauseMs);
        load("rate_rows_per_second", s.RateRowsPerSecond);
    });
    io.IfAny(WritingKey, s.Writing);
    io("server", s.Server);
    io("database_file", s.DatabaseFile);
    io("user", s.User);
    io("settings_file", s.SettingsFile);
    io(LogFileKey, s.LogFile);
    io.Object("payload", [&](auto& payload) {
        payload("kind", s.PayloadKind);
        payload.IfAny("files", s.PayloadFiles);
        payload.IfAny("blob_bytes", s.PayloadBlobBytes);
        payload.IfAny("seed", s.PayloadSeed);
    });
    io.IfAny("created", s.Creation);
    // Reading goes through the head first and comes here afterwards, so what stands under settings
    // decides the field in the end, a missing key included.
    io.IfAny(ConfigKey, config);
}

template <class Io, class T>
void Fields(Io& io, T& run) requires std::is_same_v<std::remove_const_t<T>, SavedSingleRun>
{
    // The head's fields go into the run's own object and not into a nested one, as do those of the
    // figures below. Their keys therefore share one level and must differ.
    Fields(io, run.Head);
    io.Object(SettingsKey, [&](auto& settings) { SettingsFields(settings, run.Setup, run.Head.ConfigFile); });
    // The way the database was reached is told whether or not it answered; its facts or the error
    // follow in the same object.
    io.Object(DatabaseKey, [&](auto& database) {
        database("reached", run.Reached);
        database.FieldsOrError(run.Facts, "error", run.FactsError);
    });
    io.Object("inserts", [&](auto& inserts) {
        inserts("committed", run.Counts.Committed);
        inserts("rolled_back", run.Counts.RolledBack);
        inserts("conflicts", run.Counts.Conflicts);
        inserts("raised", run.Counts.Raised);
        inserts("warm_up", run.Counts.WarmUp);
    });
    // Reads the times, after which this reader stays strict for the fields that follow.
    Fields(io, run.Figures);
    io.IfAny("report", run.Report);
    io("clients", run.Clients);
    io(EngineKey, run.EngineCounts);
    io(DatabaseBeforeKey, run.Before);
    io("database_after", run.After);
    io.IfAny("database_survey_error", run.SurveyError);
    // Follows the same three forms as the probe in the report: null, a note alone or the figures.
    io.ValueOrNote("disk_probe", run.DiskProbe, "note", run.DiskProbeNote);
    io.IfAny("schedule_lag_us", run.ScheduleLagUs);
}

// A cell says less of its database than a single run does: only the versions.
template <class Io, class T>
void Fields(Io& io, T& facts) requires std::is_same_v<std::remove_const_t<T>, SavedCell::Database>
{
    io("server_version", facts.ServerVersion);
    io("ods_version", facts.OdsVersion);
}

template <class Io, class T>
void Fields(Io& io, T& ratio) requires std::is_same_v<std::remove_const_t<T>, SavedCell::Ratio>
{
    io("ratio", ratio.Value);
    io("low", ratio.Low);
    io("high", ratio.High);
    io("blocks", ratio.Blocks);
    // A cell's ratio is made again from its confidence, whatever its times.
    io.IfAny("confidence", ratio.Confidence, Kept{"confidence (a share above 0 and below 1)", false, true});
    // Written as null where there is none, unlike the confidence, whose key is then left out.
    io("coverage", ratio.Coverage);
}

template <class Io, class T>
void Fields(Io& io, T& quartiles) requires std::is_same_v<std::remove_const_t<T>, SavedCell::Quartiles>
{
    io("lower", quartiles.Lower);
    io("upper", quartiles.Upper);
}

template <class Io, class T>
void Fields(Io& io, T& cell) requires std::is_same_v<std::remove_const_t<T>, SavedCell>
{
    // The values that tell this cell from the others, as an object with a name and a text for
    // each.
    io(CellKey, cell.Values);
    io.IfAny(WritingKey, cell.Writing);
    // Required of each cell when reading, because the ratio to the baseline is made from the
    // medians.
    io.BlockMedians("block_medians_us", cell.BlockMediansUs);
    io.IfAny(FailureKey, cell.Failure);
    // Which Firebird the cell's database had, as the cells of an experiment across engines differ.
    io.IfAny(DatabaseKey, cell.Facts);
    // The figures of a cell sit directly in its object, under the same keys as a single run's.
    Fields(io, cell.Figures);
    io.IfAny("ratio_to_baseline", cell.RatioToBaseline);
    io.IfAny("block_ratio_quartiles", cell.BlockRatioQuartiles);
}

constexpr const char* ProgramKey = "program";
constexpr const char* FormatVersionKey = "format_version";
constexpr const char* KindKey = "kind";
constexpr const char* Experiment = "experiment";
// Not part of the experiment's Fields: ExperimentObject writes the cells, and ReadSavedDocument
// reads them one by one so that an error can name its cell.
constexpr const char* CellsKey = "cells";

template <class Io, class T>
void Fields(Io& io, T& experiment) requires std::is_same_v<std::remove_const_t<T>, SavedExperiment>
{
    Fields(io, experiment.Head);
    io("blocks", experiment.Blocks);
    io("blocks_run", experiment.BlocksRun);
    io("block_rows", experiment.BlockRows);
    // Written even when there is none, whereas a cell's failure is left out in that case.
    io(FailureKey, experiment.Failure);
}

// Adds the two keys by which ReadSavedDocument recognises a file, so both kinds of document have
// to pass through here. The document is taken by value, and the caller's own stays unchanged.
std::string Indented(QJsonObject document)
{
    document.insert(ProgramKey, QString::fromStdString(ProgramName));
    document.insert(FormatVersionKey, JsonFormatVersion);
    return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}

QJsonObject ExperimentObject(const SavedExperiment& experiment)
{
    JsonWriter writer;
    Fields(writer, experiment);
    // Single runs have no such key, and its absence is how the reader knows them.
    writer.Written.insert(KindKey, Experiment);
    writer(CellsKey, experiment.Cells);
    return writer.Written;
}

// Every fact under path in value, each as its text: an array as its compact JSON, none for null,
// and nothing of what changes whatever the set-up.
void Flatten(const std::string& path, const QJsonValue& value, std::map<std::string, std::string>& facts)
{
    // Load averages differ from run to run, as may the log's name. The options' file is left out
    // as a whole, both its name and its content.
    const std::string changing[] = {PathTo(MachineKey, LoadBeforeKey), PathTo(MachineKey, LoadAfterKey),
                                    PathTo(SettingsKey, LogFileKey), PathTo(SettingsKey, ConfigKey)};
    // Compares the beginning of the path, so a part drops out together with everything below it:
    // settings.config also covers settings.config.file.
    for (const std::string& part : changing)
        if (path.rfind(part, 0) == 0)
            return;
    // Goes down to the single values and joins the keys on the way, so a machine with 8 processors
    // gives the fact machine.cpu_count with the text 8.
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            Flatten(path + "." + it.key().toStdString(), it.value(), facts);
    } else if (value.isArray()) {
        // An array is one fact, so a different order of its elements makes a different set-up.
        facts[path] = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
    } else if (!value.isNull()) {
        facts[path] = value.toVariant().toString().toStdString();
    }
}

// A run's set-up as its document says it: its build, Firebird, settings, database and machine, and the
// rows already in T_BLOB, which the engine's work per insert can depend on.
std::map<std::string, std::string> SetUpOf(const QJsonObject& document)
{
    // Works on the JSON instead of the model, so a key that no Fields function reads still counts
    // as part of the set-up.
    std::map<std::string, std::string> facts;
    for (const char* part :
         {VersionKey, RevisionKey, ClientLibraryKey, FirebirdKey, SettingsKey, DatabaseKey, MachineKey})
        Flatten(part, document[part], facts);
    // Of the survey only the count of rows is taken; the file's size and the other attachments are
    // left out.
    Flatten(PathTo(DatabaseBeforeKey, TBlobRowsKey), document[DatabaseBeforeKey][TBlobRowsKey], facts);
    return facts;
}

// A cell's: its values, writing and database, and the experiment's machine.
std::map<std::string, std::string> SetUpOf(const QJsonObject& document, const QJsonObject& cell)
{
    std::map<std::string, std::string> facts;
    Flatten(CellKey, cell[CellKey], facts);
    Flatten(WritingKey, cell[WritingKey], facts);
    // Cells may lack this part, and a cell without it gets no facts about a database.
    if (cell.contains(DatabaseKey))
        Flatten(DatabaseKey, cell[DatabaseKey], facts);
    // The machine is kept once for the whole experiment, so its facts are the same for each cell.
    Flatten(MachineKey, document[MachineKey], facts);
    return facts;
}

}  // namespace

std::string SavedRunJson(const SavedSingleRun& run)
{
    JsonWriter writer;
    Fields(writer, run);
    return Indented(writer.Written);
}

std::string SavedRunJson(const SavedExperiment& experiment)
{
    return Indented(ExperimentObject(experiment));
}

// Rejects a file in a fixed order, from not being one of ours through too new to too old, so that
// the message gives the first reason that applies. Afterwards it returns either a single run or an
// experiment with its cells.
SavedDocument ReadSavedDocument(const QByteArray& content)
{
    QJsonParseError error;
    // Content that does not parse, or whose top is no object, gives an empty object here. The
    // program's name is then missing, and both cases end in the message below.
    const QJsonObject document = QJsonDocument::fromJson(content, &error).object();
    if (error.error != QJsonParseError::NoError ||
        document[ProgramKey].toString().toStdString() != ProgramName)
        throw SavedFormatError("it is not the JSON file of a blob-insert-bench run");
    const bool experiment = document[KindKey].toString() == Experiment;
    // Read as a double, which gives 0 for a missing or non-numeric version and keeps a fraction
    // for the comparisons.
    const double version = document[FormatVersionKey].toDouble();
    if (version > JsonFormatVersion)
        throw SavedFormatError("it was written by a newer blob-insert-bench (format version " +
                               JsonText(document[FormatVersionKey]) +
                               "), whose files this one does not read");
    // A single run also has to hold times under one of the two keys, whatever its version says. An
    // experiment's times lie in its cells, so it is judged by the version alone.
    if (version < OldestJsonFormatVersion ||
        (!experiment && !document[UnitTimesKey].isArray() && !document[InsertTimesKey].isArray()))
        throw SavedFormatError("it was written by an older blob-insert-bench, which kept no insert times");
    // Starts lenient; a single run's times make it strict on the way, while an experiment has none
    // at this level.
    JsonReader reader(document, "", false);
    if (!experiment) {
        SavedSingleRun run;
        Fields(reader, run);
        run.Head.FormatVersion = static_cast<int>(version);
        // Not a field of the file: it is made from the JSON, so writing a run that was read does
        // not store it.
        run.SetUp = SetUpOf(document);
        return run;
    }
    SavedExperiment read;
    Fields(reader, read);
    read.Head.FormatVersion = static_cast<int>(version);
    const QJsonArray cells = document[CellsKey].toArray();
    // The first cell is the baseline of the others, so without cells there is nothing to compare.
    if (cells.isEmpty())
        throw SavedFormatError("the experiment's file has no \"cells\", the runs it compares");
    for (qsizetype at = 0; at < cells.size(); ++at) {
        try {
            // A new reader for each cell, so that one cell's times do not turn on the checks for
            // the next.
            JsonReader cellReader(cells[at].toObject(), "", false);
            // The cell is added first and then filled in place. If reading fails, the exception
            // leaves the function and the half-filled experiment goes with it.
            Fields(cellReader, read.Cells.emplace_back());
            read.Cells.back().SetUp = SetUpOf(document, cells[at].toObject());
            const std::size_t blocks = read.Cells.back().BlockMediansUs.size();
            // The first cell's count, which that cell trivially matches. The medians are paired by
            // block, so the other cells must have as many, counting those that are null.
            const std::size_t baseline = read.Cells.front().BlockMediansUs.size();
            if (blocks != baseline)
                throw SavedFormatError("block_medians_us holds " + std::to_string(blocks) +
                                       " blocks, the baseline's " + std::to_string(baseline));
        } catch (const SavedFormatError& invalid) {
            // Puts the cell's number, counted from 1, before the message, so it reads like "cell
            // 3's block_medians_us holds 4 blocks, the baseline's 5".
            throw SavedFormatError("cell " + std::to_string(at + 1) + "'s " + invalid.Message());
        }
    }
    return read;
}

// Takes over what is known of a run apart from its results. The format version is not set here, as
// Indented writes the present one into the document.
SavedHead SavedHeadOf(const RunDescription& run)
{
    // Converts the measured averages into the saved type and keeps none as none.
    const auto load = [](const std::optional<LoadAverage>& average) {
        return average ? std::optional(SavedHead::Load{average->OneMinute, average->FiveMinutes,
                                                       average->FifteenMinutes})
                       : std::nullopt;
    };
    const MachineFacts& m = run.Machine;
    const EngineInUse& engine = run.Engine;
    SavedHead head;
    head.Version = run.Version;
    head.Revision = run.Revision;
    head.ClientLibrary = run.ClientLibrary;
    // Which Firebird ran: as chosen, the runtime's folder and the library loaded, and the
    // environment's own FIREBIRD, which only the system's Firebird reads.
    head.Engine = SavedHead::Firebird{engine.Choice.System() ? "system" : engine.Choice.Text(),
                                      engine.Runtime ? std::optional(engine.Runtime->Root) : std::nullopt,
                                      engine.ClientLibraryFile, engine.OwnFirebirdVariable,
                                      engine.OwnFirebirdVariable && !engine.Runtime};
    head.StartedAt = run.StartedAt;
    head.Interrupted = run.Interrupted;
    head.CommandLine = run.Arguments;
    // Filled by position, so the order has to follow the struct's fields. The last one, the
    // database's folder, starts as none and is set below where its storage is known.
    head.Host = {m.HostName,
                 m.Kernel,
                 m.CpuModel,
                 static_cast<std::int64_t>(m.CpuCount),
                 static_cast<std::int64_t>(m.MemoryBytes),
                 load(m.Load),
                 load(run.LoadAfter),
                 std::nullopt};
    if (run.Storage)
        head.Host.DatabaseFolder = SavedHead::Folder{run.Storage->FileSystemType, run.Storage->Device,
                                                     run.Storage->SyncProvesNothing()};
    if (run.Config)
        head.ConfigFile = SavedHead::Config{run.Config->File, run.Config->Content};
    return head;
}

// The units are stored as given, while the percentiles and rates come from the statistics, so both
// have to describe the same run.
SavedFigures SavedFiguresOf(const std::string& label, const LoadStatistics& statistics,
                            const std::vector<UnitTime>& units)
{
    const RunStatistics& s = statistics.Total;
    // A figure of no sample is none, not 0.
    const auto ofSome = [](bool some, auto value) { return some ? std::optional(value) : std::nullopt; };
    // Each step is judged by its own samples, as a step may be untimed although inserts were
    // committed.
    const auto step = [&](const RunStatistics::Step& figures) {
        const bool some = figures.Samples > 0;
        return SavedFigures::Step{ofSome(some, figures.P50), ofSome(some, figures.P99),
                                  ofSome(some, figures.Mean)};
    };
    // Asks for committed units, which are what the times describe. Without any, the eight times
    // become null in the file, while the rates stay numbers.
    const bool committed = s.CommittedUnits > 0;
    SavedFigures figures;
    figures.Label = label;
    figures.Units = units;
    figures.TimeUs = {ofSome(committed, s.P50),  ofSome(committed, s.P90),
                      ofSome(committed, s.P99),  ofSome(committed, s.P999),
                      ofSome(committed, s.Max),  ofSome(committed, s.Min),
                      ofSome(committed, s.Mean), ofSome(committed, s.StandardDeviation)};
    // By position again, in the order of the struct and not in that of the keys in Fields.
    figures.Rates = {s.InsertSeconds,
                     s.RowsPerSecond,
                     s.BlobMegabytesPerSecond,
                     static_cast<std::int64_t>(s.BlobBytesPerRow),
                     s.WallSeconds,
                     s.RowsPerWallSecond};
    figures.DrawId = step(s.DrawId);
    figures.SendRow = step(s.SendRow);
    figures.Commit = step(s.Commit);
    figures.PageWritesPerInsert = PageWritesPerInsert(statistics);
    return figures;
}

SavedWriting SavedWritingOf(const WritingMode& mode, std::optional<std::size_t> rowBlobBytes)
{
    // The segment size stored here is the one asked for; the size that was really used follows
    // below only where it was capped.
    SavedWriting writing{mode.UnitRows(),
                         mode.Batch,
                         BlobTypeName(mode.Blobs.Type),
                         static_cast<std::int64_t>(mode.Blobs.SegmentBytes),
                         WriterName(mode.WrittenBy()),
                         std::nullopt};
    // Whether a cap applies depends on the size of a row's blob, so without that size nothing is
    // said. The size is known only where the caller passes one.
    if (const std::optional<std::size_t> capped =
            rowBlobBytes ? CappedSegmentBytes(mode, *rowBlobBytes) : std::nullopt)
        writing.StoredSegmentSize = static_cast<std::int64_t>(*capped);
    return writing;
}

// A unit's records are one a row, but its time and count are taken once, from the record that ends
// it: a transaction of 10 rows gives 10 records and one UnitTime with 10 rows.
std::vector<UnitTime> CommittedUnits(const std::vector<InsertRecord>& records)
{
    std::vector<UnitTime> units;
    // Warm-ups and inserts that failed are left out, as in the report's times. Dropping the
    // EndsUnit test would count a transaction's time once for each of its rows.
    for (const InsertRecord& record : records)
        if (record.Result == InsertResult::Inserted && !record.WarmUp && record.EndsUnit())
            units.push_back({record.UnitTimeUs(), record.UnitRows});
    return units;
}
