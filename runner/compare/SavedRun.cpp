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
    static_cast<SavedFigures&>(run) = ReadFigures(object);
    run.File = file;
    run.Name = run.Label.empty() ? fallbackName : run.Label;
    return run;
}

// A cell's median row time in each block the experiment finished; none where the cell committed no
// inserts in it.
std::vector<std::optional<double>> BlockMedians(const QJsonValue& value)
{
    if (!value.isArray())
        throw SavedFormatError("block_medians_us holds " + JsonText(value) +
                               ", not the blocks' medians its ratio to the baseline comes from");
    std::vector<std::optional<double>> medians;
    for (const QJsonValue& median : value.toArray()) {
        // No row takes under half a microsecond, nor a block's median under one.
        if (!median.isNull() &&
            (!median.isDouble() || median.toDouble() < 1 || median.toDouble() > LargestSavedFigure))
            throw SavedFormatError("block_medians_us holds " + JsonText(median) +
                                   ", which is no block's median time in microseconds");
        medians.push_back(median.isNull() ? std::nullopt : std::optional(median.toDouble()));
    }
    return medians;
}

// The confidence that the experiment asked of a cell's interval; files from before the correction
// over an experiment's cells asked for 95% each, and did not say.
double AskedConfidence(const QJsonValue& ratio)
{
    const QJsonValue confidence = ratio["confidence"];
    if (confidence.isUndefined() || confidence.isNull())
        return 0.95;
    if (!confidence.isDouble() || !(confidence.toDouble() > 0 && confidence.toDouble() < 1))
        throw SavedFormatError("ratio_to_baseline.confidence holds " + JsonText(confidence) +
                               ", which is no confidence (a share above 0 and below 1)");
    return confidence.toDouble();
}

// The cells of an experiment, each with its ratio to the first, the baseline, made again from the
// blocks' medians as the experiment made it: the ratio, its interval and coverage the file says are
// not taken on trust.
std::vector<SavedRun> CellsOf(const QJsonObject& document, const std::string& file,
                              const std::string& fileName)
{
    const QJsonArray cells = document["cells"].toArray();
    if (cells.isEmpty())
        throw SavedFormatError("the experiment's file has no \"cells\", the runs it compares");
    std::vector<SavedRun> runs;
    std::vector<std::optional<double>> baseline;
    for (qsizetype at = 0; at < cells.size(); ++at) {
        const QJsonObject cell = cells[at].toObject();
        try {
            runs.push_back(FromRunObject(cell, file, fileName));
            const std::vector<std::optional<double>> medians = BlockMedians(cell["block_medians_us"]);
            if (at == 0) {
                baseline = medians;
            } else {
                if (medians.size() != baseline.size())
                    throw SavedFormatError("block_medians_us holds " + std::to_string(medians.size()) +
                                           " blocks, the baseline's " + std::to_string(baseline.size()));
                runs.back().BlockRatio =
                    RatioOverBlocks(baseline, medians, AskedConfidence(cell["ratio_to_baseline"]));
            }
        } catch (const SavedFormatError& error) {
            throw SavedFormatError("cell " + std::to_string(at + 1) + "'s " + error.Message());
        }
        runs.back().Experiment = file;
        Flatten("cell", cell["cell"], runs.back().SetUp);
        Flatten("writing", cell["writing"], runs.back().SetUp);
        if (cell.contains("database"))
            Flatten("database", cell["database"], runs.back().SetUp);
        Flatten("machine", document["machine"], runs.back().SetUp);
    }
    return runs;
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
    try {
        if (experiment)
            return CellsOf(document, file, fileName);
        std::vector<SavedRun> runs{FromRunObject(document, file, fileName)};
        for (const char* part : SetUpParts)
            Flatten(part, document[part], runs.back().SetUp);
        Flatten(RowsBefore, document["database_before"]["t_blob_rows"], runs.back().SetUp);
        return runs;
    } catch (const SavedFormatError& invalid) {
        throw SavedRunError("cannot compare " + file + ": " + invalid.Message());
    }
}
