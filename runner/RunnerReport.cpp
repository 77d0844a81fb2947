/*
 * Turns one run's description, statistics and insert records into text in three shapes: lines for
 * a person, a CSV table with a row per insert, and an indented JSON document. The functions return
 * their text without writing it anywhere, and keep no state between calls. The lines and the JSON
 * draw on the same description and statistics, and both branch on whether the database gave its
 * facts; the CSV uses the records alone. Small helpers settle how a number, a missing value and a
 * result are spelled.
 */
#include "runner/RunnerReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdio>
#include <sstream>

namespace {

// Rounds to a set number of decimals: 1234.56 with 1 gives "1234.6". snprintf cuts what does not
// fit and still ends the text with a zero byte, so a huge value loses digits but does not overrun
// the buffer.
std::string Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

const char* ResultName(InsertResult result)
{
    // There is no default case, so a compiler can warn when an enumerator is added without a word
    // here. The return below is for a value outside the three.
    switch (result) {
    case InsertResult::Inserted: return "ok";
    case InsertResult::RolledBack: return "rolled_back";
    case InsertResult::Raised: return "raised";
    }
    return "";
}

template <class Number>
std::string Cell(const std::optional<Number>& value)
{
    // Keeps a missing value apart from a zero: no value becomes an empty cell, 0 becomes "0".
    return value ? std::to_string(*value) : std::string();
}

QString QText(const std::string& text)
{
    // fromStdString reads the bytes as UTF-8, so text in another encoding would come out garbled
    // in the JSON.
    return QString::fromStdString(text);
}

std::string Reached(const RunDescription& run)
{
    // Facts win over the settings, and they alone can name the protocol: TCPv4 gives "server
    // (TCPv4)".
    if (run.Facts)
        return run.Facts->Embedded() ? "embedded" : "server (" + run.Facts->RemoteProtocol + ")";
    // Without an answer from the database, the settings tell: a blank server means embedded.
    return run.Server.empty() ? "embedded" : "server";
}

}  // namespace

std::vector<std::string> StatisticsLines(const RunDescription& run, const RunStatistics& s)
{
    std::vector<std::string> lines;
    // The conditionals need their parentheses because + binds tighter than ?:. With 980 committed,
    // 20 rolled back and an interrupt, the line reads "--- 980 inserts committed, 20 rolled back,
    // interrupted ---".
    lines.push_back("--- " + std::to_string(s.Committed) + " inserts committed, " +
                    std::to_string(s.RolledBack) + " rolled back" + (s.Raised ? ", 1 raised" : "") +
                    (run.Interrupted ? ", interrupted" : "") + " ---");
    lines.push_back("time per insert (µs): p50 " + std::to_string(s.P50) + ", p90 " + std::to_string(s.P90) +
                    ", p99 " + std::to_string(s.P99) + ", p99.9 " + std::to_string(s.P999) + ", max " +
                    std::to_string(s.Max));
    lines.push_back("mean " + Fixed(s.Mean, 1) + " µs, standard deviation " + Fixed(s.StandardDeviation, 1) +
                    " µs, min " + std::to_string(s.Min) + " µs");
    lines.push_back("rows per second: " + Fixed(s.RowsPerSecond, 1) + " inside the insert calls, " +
                    Fixed(s.RowsPerWallSecond, 1) + " by the clock");
    lines.push_back("blob data: " + Fixed(s.BlobMegabytesPerSecond, 2) + " MB/s (" +
                    std::to_string(s.BlobBytesPerRow) + " bytes a row)");
    // Five lines are in place by now. Facts add two more and their absence one, so the caller gets
    // seven lines or six.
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

std::string CsvReport(const std::vector<InsertRecord>& records)
{
    std::ostringstream out;
    // The names here and the values below are matched by position, so a new column has to go into
    // both at the same place. A raised insert that never reached its commit could give
    // "3,41,900,,250,40,180,,raised": nine cells, two of them empty. Without records the header
    // stands alone.
    out << "index,id,start_us,elapsed_ms,total_us,draw_id_us,send_row_us,commit_us,result\n";
    for (const InsertRecord& r : records)
        out << r.Index << ',' << Cell(r.Id) << ',' << r.StartUs << ',' << Cell(r.ElapsedMSec) << ','
            << r.TotalUs << ',' << Cell(r.DrawIdUs) << ',' << Cell(r.SendRowUs) << ',' << Cell(r.CommitUs)
            << ',' << ResultName(r.Result) << '\n';
    return out.str();
}

std::string JsonReport(const RunDescription& run, const RunStatistics& s)
{
    QJsonArray summary;
    for (const std::string& line : run.SummaryLines)
        summary.append(QText(line));

    // "reached" is there in both cases; beside it stand either the facts or "error", never both.
    QJsonObject database{{"reached", QText(Reached(run))}};
    if (run.Facts) {
        database.insert("server_version", QText(run.Facts->EngineVersion));
        database.insert("page_size", run.Facts->PageSize);
        database.insert("forced_writes", run.Facts->ForcedWrites);
        database.insert("page_buffers", run.Facts->PageBuffers);
        database.insert("file", QText(run.Facts->DatabaseFile));
        // Null for an embedded database, so the key exists whenever there are facts.
        database.insert("remote_protocol",
                        run.Facts->Embedded() ? QJsonValue() : QText(run.Facts->RemoteProtocol));
    } else {
        database.insert("error", QText(run.FactsError));
    }

    // These are the values the run was given, while "database" holds what the database answered,
    // so the two can be compared.
    QJsonObject settings{{"count", run.Count},
                         {"server", QText(run.Server)},
                         {"database_file", QText(run.DBFile)},
                         {"user", QText(run.UserID)},
                         {"settings_file", QText(run.SettingsFile)},
                         {"log_file", QText(run.LogFile)}};
    QJsonObject payload{{"kind", QText(run.Payload.Kind)}};
    // Files, sizes and seed are left out when the payload has none, so a reader of the JSON must
    // test for the key and not expect an empty array.
    if (!run.Payload.Files.empty()) {
        QJsonArray files;
        for (const std::string& file : run.Payload.Files)
            files.append(QText(file));
        payload.insert("files", files);
    }
    if (!run.Payload.Sizes.empty()) {
        QJsonArray sizes;
        // QJsonValue has no constructor for std::size_t, and without the cast the call would be
        // ambiguous.
        for (const std::size_t size : run.Payload.Sizes)
            sizes.append(static_cast<qint64>(size));
        payload.insert("blob_bytes", sizes);
    }
    if (run.Payload.Seed)
        payload.insert("seed", static_cast<qint64>(*run.Payload.Seed));
    // Inserting stores the payload as it is now, so this must come after its last key; the same
    // holds for settings, which goes into the document further down.
    settings.insert("payload", payload);
    // "created" appears when the run made its database. Its page_buffers is null when no number
    // was asked for, which is not the same as 0.
    if (run.Created)
        settings.insert(
            "created",
            QJsonObject{{"page_size", run.Created->PageSize},
                        {"forced_writes", run.Created->ForcedWrites},
                        {"page_buffers",
                         run.Created->PageBuffers ? QJsonValue(*run.Created->PageBuffers) : QJsonValue()}});

    const QJsonObject document{
        {"program", "blob-insert-bench"},
        {"version", QText(run.Version)},
        {"started_at", QText(run.StartedAt)},
        {"interrupted", run.Interrupted},
        {"settings", settings},
        {"database", database},
        {"report", summary},
        {"inserts",
         QJsonObject{{"committed", static_cast<qint64>(s.Committed)},
                     {"rolled_back", static_cast<qint64>(s.RolledBack)},
                     {"raised", static_cast<qint64>(s.Raised)}}},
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
    // toJson gives UTF-8 bytes, and they are copied unchanged into the string.
    return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}
