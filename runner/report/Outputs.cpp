/*
 * Settles where a run's results go, and writes them once the run is over. The constructor turns
 * each name into an output or none and works out whether the report's lines must leave standard
 * output. Check then refuses, by raising OutputsError, outputs that would collide with each other,
 * with the kept files or with the report's lines. Write and WriteExperiment hand each output to
 * WriteOne with a callback that makes its content, so nothing is built for an output not asked
 * for. The interval log is checked here, but neither of them writes it.
 */
#include "runner/report/Outputs.h"

#include "platform/FileIdentity.h"
#include "platform/NamedDescriptor.h"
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

#include <unistd.h>

namespace {

// An empty name gives no output, which Asked leaves out and WriteOne counts as a success.
std::optional<OutputFile> OutputAt(const std::string& path)
{
    return path.empty() ? std::nullopt : std::optional<OutputFile>(path);
}

// Whether output is written to descriptor, or to another descriptor that leads to the same file.
bool WrittenWhere(const OutputFile& output, int descriptor)
{
    // An output without a descriptor gives false, whatever file it names. The second test catches
    // 3>&1, where the numbers 3 and 1 differ but both lead to one place.
    return output.Descriptor() &&
        (*output.Descriptor() == descriptor || SameFile(output.Location(), DescriptorPath(descriptor)));
}

// Standard error is the report's other stream even where it leads where standard output does, as on
// a terminal.
bool GoesToStandardOutput(const OutputFile& output)
{
    // Descriptor() is optional: an empty one differs from STDERR_FILENO, and WrittenWhere then
    // turns it down.
    return output.Descriptor() != STDERR_FILENO && WrittenWhere(output, STDOUT_FILENO);
}

std::string DescriptorName(int descriptor)
{
    switch (descriptor) {
    case STDOUT_FILENO: return "standard output";
    case STDERR_FILENO: return "standard error";
    default: return "descriptor " + std::to_string(descriptor);
    }
}

std::string PlotTitle(const RunDescription& run, std::size_t calls)
{
    std::string title = MessagePrefix + std::to_string(calls) + " inserts into T_BLOB";
    if (run.Load.Clients > 1)
        title += " by " + std::to_string(run.Load.Clients) + " clients";
    // Without the database's facts the title ends with the count of inserts and clients.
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
    // The buffer writes into bytes, which is declared first so that it outlives the buffer.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

Outputs::Outputs(const OutputFiles& files)
    : csv_{"--csv", OutputAt(files.Csv)}, json_{"--json", OutputAt(files.Json)},
      plot_{"--plot", OutputAt(files.Plot)}, intervalLog_{"--interval-log", OutputAt(files.IntervalLog)}
{
    // Asked reads the four outputs, which the initializer list has filled by now. One output on
    // standard output is enough, and the answer is kept for every later call of ReportStream.
    for (const Output* output : Asked())
        takesStandardOutput_ = takesStandardOutput_ || GoesToStandardOutput(*output->File);
}

std::ostream& Outputs::ReportStream() const
{
    return TakeStandardOutput() ? std::cerr : std::cout;
}

bool Outputs::LogsWhereStandardErrorGoes() const
{
    return intervalLog_.File && WrittenWhere(*intervalLog_.File, STDERR_FILENO);
}

std::vector<const Outputs::Output*> Outputs::Asked() const
{
    // The pointers lead into this object, so they hold only as long as it stays where it is. The
    // order of the list decides which of two colliding outputs a message names first.
    std::vector<const Output*> asked;
    for (const Output* output : {&csv_, &json_, &plot_, &intervalLog_})
        if (output->File)
            asked.push_back(output);
    return asked;
}

void Outputs::Check(const std::vector<std::string>& kept) const
{
    const std::vector<const Output*> asked = Asked();
    const auto named = [](const Output& output) {
        return std::string(output.Option) + " " + output.File->Path();
    };
    // Each output is held against those before it, so each pair is tested once: with three asked,
    // 1 with 0, then 2 with 0 and 2 with 1.
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const OutputFile& file = *asked[i]->File;
        try {
            file.CheckWritable();
        } catch (const OutputFileError& error) {
            // The caller of Check gets one type of error for an output it cannot have, whichever
            // test found it.
            throw OutputsError(error.Message());
        }
        for (std::size_t j = 0; j < i; ++j) {
            const OutputFile& other = *asked[j]->File;
            // Two empty descriptors compare equal, so the first condition is needed: without it
            // two ordinary files would be taken for one descriptor.
            if (file.Descriptor() && file.Descriptor() == other.Descriptor())
                throw OutputsError(named(*asked[j]) + " and " + named(*asked[i]) + " both ask for " +
                                   DescriptorName(*file.Descriptor()) + ": give one of them a file");
            if (SameFile(file.Location(), other.Location()))
                throw OutputsError(file.Path() + " and " + other.Path() +
                                   " are one file: give each output a file of its own");
        }
        for (const std::string& keptFile : kept)
            if (SameFile(file.Location(), keptFile))
                throw OutputsError("will not write over " + keptFile +
                                   ", which the run reads or keeps: choose another file than " +
                                   file.Path());
    }
    // With standard output taken, the report's lines go to standard error, which must then carry no
    // output, unless both lead to one place anyway.
    if (!SameFile(DescriptorPath(STDOUT_FILENO), DescriptorPath(STDERR_FILENO))) {
        // An output that goes to standard output is not counted for standard error as well. Where
        // several share a stream's place, the last one is named.
        const Output* onOutput = nullptr;
        const Output* onError = nullptr;
        for (const Output* output : asked) {
            if (GoesToStandardOutput(*output->File))
                onOutput = output;
            else if (WrittenWhere(*output->File, STDERR_FILENO))
                onError = output;
        }
        // For example --csv /dev/stdout with --json /dev/stderr, when the two streams lead to
        // different places.
        if (onOutput && onError)
            throw OutputsError(named(*onOutput) + " goes to standard output and " + named(*onError) +
                               " to standard error: the report's lines need one of them; give the other "
                               "a file");
    }
    // The interval log is written under its own name as the run goes: a new file, never one replaced.
    if (intervalLog_.File) {
        // This comes on top of CheckWritable, which the loop above has already called for the log.
        try {
            intervalLog_.File->CheckWritableAsNewLog();
        } catch (const OutputFileError& error) {
            throw OutputsError(error.Message());
        }
    }
}

bool Outputs::WriteOne(const Output& output, const std::function<std::string()>& content,
                       std::ostream& errors)
{
    if (!output.File)
        return true;
    try {
        // The report's lines that went to standard output stay before what a descriptor is given.
        if (output.File->Descriptor())
            std::cout.flush();
        // The content is made inside the try, so an OutputFileError raised while making it also
        // counts as a lost output; exceptions of other types go on to the caller.
        output.File->Write(content());
        return true;
    } catch (const OutputFileError& error) {
        errors << MessagePrefix << "the " << output.Option << " output is lost: " << error.Message() << '\n';
        return false;
    }
}

bool Outputs::Write(const std::vector<InsertRecord>& records, const RunDescription& run,
                    const LoadStatistics& statistics, std::ostream& errors) const
{
    // Each is written even when one before it failed.
    const bool csv = WriteOne(
        csv_, [&] { return CsvReport(records); }, errors);
    const bool json = WriteOne(
        json_, [&] { return JsonReport(run, statistics, records); }, errors);
    const bool plot = WriteOne(
        plot_,
        [&] {
            // The plot leaves the warm-up out, and its title counts what is left; the CSV gets all
            // the records. The copy is made only when a plot was asked for.
            std::vector<InsertRecord> measured;
            std::copy_if(records.begin(), records.end(), std::back_inserter(measured),
                         [](const InsertRecord& record) { return !record.WarmUp; });
            return PngBytes(DrawRunPlot(measured, statistics.Total, PlotTitle(run, measured.size()),
                                        EngineSummary(statistics)));
        },
        errors);
    // The results are joined only now: && between the calls themselves would skip the outputs
    // after a failed one.
    return csv && json && plot;
}

bool Outputs::WriteExperiment(const std::function<std::string()>& json, const std::function<QImage()>& plot,
                              std::ostream& errors) const
{
    // Kept in a variable for the same reason as in Write: a lost JSON must not stop the plot.
    const bool jsonWritten = WriteOne(json_, json, errors);
    const bool plotWritten = WriteOne(
        plot_, [&] { return PngBytes(plot()); }, errors);
    return jsonWritten && plotWritten;
}
