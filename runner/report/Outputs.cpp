#include "runner/report/Outputs.h"

#include "platform/FileIdentity.h"
#include "runner/identity/ProgramName.h"
#include "runner/report/CsvReport.h"
#include "runner/report/JsonReport.h"
#include "runner/report/RunPlot.h"
#include "runner/report/SummaryLines.h"

#include <QBuffer>
#include <QByteArray>

#include <algorithm>
#include <iostream>
#include <iterator>

namespace {

// "-" names standard output, as for most tools.
const std::string StandardOutput = "-";

std::optional<OutputFile> Output(const std::string& path)
{
    return path.empty() || path == StandardOutput ? std::nullopt : std::optional<OutputFile>(path);
}

std::string PlotTitle(const RunDescription& run, std::size_t calls)
{
    std::string title = MessagePrefix + std::to_string(calls) + " inserts into T_BLOB";
    if (run.Load.Clients > 1)
        title += " by " + std::to_string(run.Load.Clients) + " clients";
    if (run.Facts)
        title += " — Firebird " + run.Facts->EngineVersion + ", " +
            (run.Facts->Embedded() ? "embedded" : "server") + ", page size " +
            std::to_string(run.Facts->PageSize) + ", forced writes " +
            (run.Facts->ForcedWrites ? "on" : "off") + ", ODS " + run.Facts->OdsVersion;
    return title;
}

}  // namespace

std::string PngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

Outputs::Outputs(const OutputFiles& files)
    : csv_(Output(files.Csv)), json_(Output(files.Json)), plot_(Output(files.Plot)),
      intervalLog_(Output(files.IntervalLog)), csvToStandardOutput_(files.Csv == StandardOutput),
      jsonToStandardOutput_(files.Json == StandardOutput)
{
}

std::ostream& Outputs::ReportStream() const
{
    return TakeStandardOutput() ? std::cerr : std::cout;
}

std::vector<const OutputFile*> Outputs::Asked() const
{
    std::vector<const OutputFile*> asked;
    for (const std::optional<OutputFile>* output : {&csv_, &json_, &plot_, &intervalLog_})
        if (*output)
            asked.push_back(&**output);
    return asked;
}

void Outputs::Check(const std::vector<std::string>& kept) const
{
    const std::vector<const OutputFile*> asked = Asked();
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const std::string& path = asked[i]->Path();
        try {
            asked[i]->CheckWritable();
        } catch (const OutputFileError& error) {
            throw OutputsError(error.Message());
        }
        for (std::size_t j = 0; j < i; ++j)
            if (SameFile(path, asked[j]->Path()))
                throw OutputsError(path + " and " + asked[j]->Path() +
                                   " are one file: give each output a file of its own");
        for (const std::string& file : kept)
            if (SameFile(path, file))
                throw OutputsError("will not write over " + file +
                                   ", which the run reads or keeps: choose another file than " + path);
    }
    // The interval log is written under its own name as the run goes: a new file, never one replaced.
    if (intervalLog_) {
        try {
            intervalLog_->CheckWritableAsNewLog();
        } catch (const OutputFileError& error) {
            throw OutputsError(error.Message());
        }
    }
}

bool Outputs::WriteOne(const std::optional<OutputFile>& output, bool toStandardOutput,
                       const std::function<std::string()>& content, std::ostream& errors)
{
    if (toStandardOutput) {
        std::cout << content();
        if (std::cout.flush())
            return true;
        errors << MessagePrefix << "could not write to standard output\n";
        return false;
    }
    if (!output)
        return true;
    try {
        output->Write(content());
        return true;
    } catch (const OutputFileError& error) {
        errors << MessagePrefix << error.Message() << '\n';
        return false;
    }
}

bool Outputs::Write(const std::vector<InsertRecord>& records, const RunDescription& run,
                    const LoadStatistics& statistics, std::ostream& errors) const
{
    // Each is written even when one before it failed.
    const bool csv = WriteOne(
        csv_, csvToStandardOutput_, [&] { return CsvReport(records); }, errors);
    const bool json = WriteOne(
        json_, jsonToStandardOutput_, [&] { return JsonReport(run, statistics, records); }, errors);
    const bool plot = WriteOne(
        plot_, false,
        [&] {
            std::vector<InsertRecord> measured;
            std::copy_if(records.begin(), records.end(), std::back_inserter(measured),
                         [](const InsertRecord& record) { return !record.WarmUp; });
            return PngBytes(DrawRunPlot(measured, statistics.Total, PlotTitle(run, measured.size()),
                                        EngineSummary(statistics)));
        },
        errors);
    return csv && json && plot;
}

bool Outputs::WriteExperiment(const std::function<std::string()>& json, const std::function<QImage()>& plot,
                              std::ostream& errors) const
{
    const bool jsonWritten = WriteOne(json_, jsonToStandardOutput_, json, errors);
    const bool plotWritten = WriteOne(
        plot_, false, [&] { return PngBytes(plot()); }, errors);
    return jsonWritten && plotWritten;
}
