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
// and the interval log, which the run writes as it goes. Any of them may be a descriptor the program
// was given ("-", /dev/stdout, /dev/stderr, /dev/fd/N), written as a stream.
class Outputs {
public:
    explicit Outputs(const OutputFiles& files);

    // Raises OutputsError when an output could not be written; when two outputs are one file or one
    // descriptor; when outputs take both standard output and standard error, which leaves the report's
    // lines neither; or when one is the same file as any of kept: what the program reads or keeps,
    // which an output must never replace.
    void Check(const std::vector<std::string>& kept) const;

    // Writes every output; false, after naming on errors each one that was lost and why.
    bool Write(const std::vector<InsertRecord>& records, const RunDescription& run,
               const LoadStatistics& statistics, std::ostream& errors) const;

    // An experiment's JSON and plot, their contents made only for the files asked for; false, after
    // naming on errors each one that was lost and why.
    bool WriteExperiment(const std::function<std::string()>& json, const std::function<QImage()>& plot,
                         std::ostream& errors) const;

    const std::optional<OutputFile>& IntervalLog() const { return intervalLog_.File; }
    // Whether an output goes to standard output, or to another descriptor than standard error that
    // leads where standard output does (3>&1).
    bool TakeStandardOutput() const { return takesStandardOutput_; }
    // Where the report's lines go then: standard error, else standard output.
    std::ostream& ReportStream() const;
    // Whether the interval log goes where standard error does, where a progress line would break
    // into its rows as the run goes.
    bool LogsWhereStandardErrorGoes() const;

private:
    struct Output {
        const char* Option;
        std::optional<OutputFile> File;
    };

    std::vector<const Output*> Asked() const;
    static bool WriteOne(const Output& output, const std::function<std::string()>& content,
                         std::ostream& errors);

    Output csv_;
    Output json_;
    Output plot_;
    Output intervalLog_;
    bool takesStandardOutput_ = false;
};

// A picture as the bytes of a PNG file.
std::string PngBytes(const QImage& image);
