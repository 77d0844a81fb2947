#include "runner/compare/SavedRun.h"

#include "runner/identity/ProgramName.h"
#include "runner/report/SavedRunFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <algorithm>

namespace {

// The parts of a run's document that describe its set-up; the rest are its results, or change from
// one run to the next whatever the set-up (its start, the load average, the rows already there).
const char* const SetUpParts[] = {"version",  "revision", "client_library", "firebird",
                                  "settings", "database", "machine"};
// The rows already in T_BLOB, which the engine's work per insert can depend on.
const char* const RowsBefore = "database_before.t_blob_rows";
// The settings file of the options, like the command line, says how the run was started, not on what.
const char* const Changing[] = {"machine.load_before", "machine.load_after", "settings.log_file",
                                "settings.config"};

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

// A run's figures from the object that holds them: a run's whole document, or an experiment's cell.
SavedRun FromRunObject(const QJsonObject& object, const std::string& file, const std::string& fallbackName)
{
    SavedRun run;
    try {
        static_cast<SavedFigures&>(run) = ReadFigures(object);
    } catch (const SavedFormatError& error) {
        throw SavedRunError("cannot compare " + file + ": " + error.Message());
    }
    run.File = file;
    run.Name = run.Label.empty() ? fallbackName : run.Label;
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
    if (version < OldestJsonFormatVersion ||
        (!experiment && !document["unit_times_us"].isArray() && !document["insert_times_us"].isArray()))
        refuse("it was written by an older blob-insert-bench, which kept no insert times");

    const std::string fileName = QFileInfo(QString::fromStdString(file)).fileName().toStdString();
    std::vector<SavedRun> runs;
    if (!experiment) {
        runs.push_back(FromRunObject(document, file, fileName));
        for (const char* part : SetUpParts)
            Flatten(part, document[part], runs.back().SetUp);
        Flatten(RowsBefore, document["database_before"]["t_blob_rows"], runs.back().SetUp);
        return runs;
    }
    const QJsonArray cells = document["cells"].toArray();
    if (cells.isEmpty())
        refuse("the experiment's file has no \"cells\", the runs it compares");
    for (const QJsonValue& cell : cells) {
        runs.push_back(FromRunObject(cell.toObject(), file, fileName));
        runs.back().Experiment = file;
        if (const QJsonObject ratio = cell["ratio_to_baseline"].toObject(); !ratio.isEmpty()) {
            ::BlockRatio read;
            read.Ratio = ratio["ratio"].toDouble();
            read.Blocks = static_cast<std::size_t>(std::max<qint64>(0, ratio["blocks"].toInteger()));
            // An interval that does not say the blocks it rests on may rest on too few to hold.
            if (read.Blocks > 0 && ratio["low"].isDouble() && ratio["high"].isDouble()) {
                read.Low = ratio["low"].toDouble();
                read.High = ratio["high"].toDouble();
                read.Coverage = ratio["coverage"].toDouble();
            }
            runs.back().BlockRatio = read;
        }
        Flatten("cell", cell["cell"], runs.back().SetUp);
        Flatten("writing", cell["writing"], runs.back().SetUp);
        if (cell.toObject().contains("database"))
            Flatten("database", cell["database"], runs.back().SetUp);
        Flatten("machine", document["machine"], runs.back().SetUp);
    }
    return runs;
}
