#include "runner/compare/SavedRun.h"

#include "runner/identity/ProgramName.h"
#include "runner/report/RunnerReport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <cmath>

namespace {

// The parts of a run's document that describe its set-up; the rest are its results, or change from
// one run to the next whatever the set-up (its start, the load average, the rows already there).
const char* const SetUpParts[] = {"version", "revision", "client_library", "settings", "database", "machine"};
const char* const Changing[] = {"machine.load_before", "machine.load_after", "settings.log_file"};

void Flatten(const QString& path, const QJsonValue& value, std::map<std::string, std::string>& facts)
{
    for (const char* changing : Changing)
        if (path.startsWith(changing))
            return;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            Flatten(path + "." + it.key(), it.value(), facts);
    } else if (value.isArray()) {
        facts[path.toStdString()] =
            QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
    } else if (!value.isNull()) {
        facts[path.toStdString()] = value.toVariant().toString().toStdString();
    }
}

// A value as the file writes it.
std::string JsonText(const QJsonValue& value)
{
    QJsonArray array;
    array.append(value);
    const QByteArray inArray = QJsonDocument(array).toJson(QJsonDocument::Compact);
    return inArray.mid(1, inArray.size() - 2).toStdString();
}

// A run's figures from the object that holds them: a run's whole document, or an experiment's cell.
SavedRun FromRunObject(const QJsonObject& object, const std::string& file, const std::string& fallbackName)
{
    SavedRun run;
    run.File = file;
    run.Name = object["label"].toString().toStdString();
    if (run.Name.empty())
        run.Name = fallbackName;
    for (const QJsonValue& time : object["insert_times_us"].toArray()) {
        // A time that is not a whole number of microseconds above 0 is no insert's time.
        const double us = time.toDouble();
        if (!time.isDouble() || us <= 0 || us != std::floor(us) || us > 9e15)
            throw SavedRunError("cannot compare " + file + ": insert_times_us holds " + JsonText(time) +
                                ", which is no insert's time in microseconds");
        run.TimesUs.push_back(static_cast<std::int64_t>(us));
    }
    const QJsonObject times = object["time_us"].toObject();
    run.P50 = times["p50"].toInteger();
    run.P90 = times["p90"].toInteger();
    run.P99 = times["p99"].toInteger();
    run.Mean = times["mean"].toDouble();
    const QJsonObject throughput = object["throughput"].toObject();
    run.RowsPerSecond = throughput["rows_per_second"].toDouble();
    run.MegabytesPerSecond = throughput["blob_megabytes_per_second"].toDouble();
    run.DrawIdP50 = object["steps_us"]["draw_id"]["p50"].toInteger();
    run.SendRowP50 = object["steps_us"]["send_row"]["p50"].toInteger();
    run.CommitP50 = object["steps_us"]["commit"]["p50"].toInteger();
    const QJsonObject engine = object["engine"].toObject();
    if (engine.contains("sampled"))
        run.PageWritesPerInsert = engine["sampled"]["writes"]["median"].toDouble();
    else if (engine.contains("per_insert_over_the_run"))
        run.PageWritesPerInsert = engine["per_insert_over_the_run"]["writes"].toDouble();
    return run;
}

}  // namespace

std::vector<SavedRun> ReadSavedRuns(const std::string& file)
{
    QFile input(QString::fromStdString(file));
    // A FIFO or a device could block or never end.
    if (QFileInfo(input).exists() && !QFileInfo(input).isFile())
        throw SavedRunError("cannot compare " + file + ": it is not a regular file");
    if (!input.open(QIODevice::ReadOnly))
        throw SavedRunError("cannot compare " + file + ": " + input.errorString().toStdString());
    return ParseSavedRuns(input.readAll(), file);
}

std::vector<SavedRun> ParseSavedRuns(const QByteArray& content, const std::string& file)
{
    const auto refuse = [&](const std::string& why) {
        throw SavedRunError("cannot compare " + file + ": " + why);
    };
    QJsonParseError error;
    const QJsonObject document = QJsonDocument::fromJson(content, &error).object();
    if (error.error != QJsonParseError::NoError ||
        document["program"].toString().toStdString() != ProgramName)
        refuse("it is not the JSON file of a blob-insert-bench run");
    const bool experiment = document["kind"].toString() == "experiment";
    const double version = document["format_version"].toDouble();
    if (version > JsonFormatVersion)
        refuse("it was written by a newer blob-insert-bench (format version " +
               JsonText(document["format_version"]) + "), whose files this one does not read");
    if (version < JsonFormatVersion || (!experiment && !document["insert_times_us"].isArray()))
        refuse("it was written by an older blob-insert-bench, which kept no insert times");

    const std::string fileName = QFileInfo(QString::fromStdString(file)).fileName().toStdString();
    std::vector<SavedRun> runs;
    if (!experiment) {
        runs.push_back(FromRunObject(document, file, fileName));
        for (const char* part : SetUpParts)
            Flatten(part, document[part], runs.back().SetUp);
        return runs;
    }
    const QJsonArray cells = document["cells"].toArray();
    if (cells.isEmpty())
        refuse("the experiment's file has no \"cells\", the runs it compares");
    for (const QJsonValue& cell : cells) {
        runs.push_back(FromRunObject(cell.toObject(), file, fileName));
        runs.back().Experiment = file;
        if (const QJsonObject ratio = cell["ratio_to_baseline"].toObject(); !ratio.isEmpty())
            runs.back().BlockRatio =
                RatioInterval{ratio["ratio"].toDouble(), ratio["low"].toDouble(), ratio["high"].toDouble()};
        Flatten("cell", cell["cell"], runs.back().SetUp);
        Flatten("machine", document["machine"], runs.back().SetUp);
    }
    return runs;
}
