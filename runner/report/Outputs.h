#pragma once

#include "platform/OutputFile.h"
#include "run/InsertRecord.h"
#include "runner/report/OutputFiles.h"
#include "runner/report/RunDescription.h"
#include "runner/stats/RunStatistics.h"

#include <QImage>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The files that a run's results are asked to be written to: the CSV, the JSON and the
// plot, which nothing opens before the run is over, so a run that fails leaves them as they were;
// and the interval log, which the run writes as it goes.
class Outputs {
public:
    explicit Outputs(const OutputFiles& files);

    // Raises OutputsError when an output could not be written, when two outputs are one file,
    // or when one is the same file as any of kept: what the program reads or keeps, which an output
    // must never replace.
    void Check(const std::vector<std::string>& kept) const;

    // Writes every output; false, after saying on errors which ones failed and why.
    bool Write(const std::vector<InsertRecord>& records, const RunDescription& run,
               const LoadStatistics& statistics, std::ostream& errors) const;

    // An experiment's JSON and plot, their contents made only for the files asked for; false, after
    // saying on errors which failed and why.
    bool WriteExperiment(const std::function<std::string()>& json, const std::function<QImage()>& plot,
                         std::ostream& errors) const;

    const std::optional<OutputFile>& IntervalLog() const { return intervalLog_; }
    // Whether the CSV or the JSON goes to standard output ("-"), at the end of the run.
    bool TakeStandardOutput() const { return csvToStandardOutput_ || jsonToStandardOutput_; }
    // Where the report's lines go then: standard error, else standard output.
    std::ostream& ReportStream() const;

private:
    std::vector<const OutputFile*> Asked() const;
    static bool WriteOne(const std::optional<OutputFile>& output, bool toStandardOutput,
                         const std::function<std::string()>& content, std::ostream& errors);

    std::optional<OutputFile> csv_;
    std::optional<OutputFile> json_;
    std::optional<OutputFile> plot_;
    std::optional<OutputFile> intervalLog_;
    bool csvToStandardOutput_ = false;
    bool jsonToStandardOutput_ = false;
};

// A picture as the bytes of a PNG file.
std::string PngBytes(const QImage& image);
