#pragma once

#include "platform/OutputFile.h"
#include "runner/load/ClockAnchor.h"
#include "runner/load/IntervalTally.h"

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

// The figures of a run interval by interval, as it goes: a lasting line on a stream (elapsed time,
// rows so far, rows per second, p50 and p99 of the interval, the time left of a timed run), and a row
// of a CSV file, its start as UTC in microseconds. A file that fails is written no more, and says so
// at the end.
class IntervalReport {
public:
    using Clock = std::chrono::steady_clock;

    // lines or log may be empty; the file is opened here, raising OutputFileError when it cannot be.
    IntervalReport(std::chrono::microseconds interval, std::ostream* lines,
                   const std::optional<OutputFile>& log, ClockAnchor anchor);
    ~IntervalReport();

    std::chrono::microseconds Interval() const { return interval_; }

    // The run's clients started together at start; a timed run ends at deadline.
    void Begin(Clock::time_point start, std::optional<Clock::time_point> deadline);
    void Add(const IntervalFigures& figures);
    // Completes the file; false, after writing why to errors, when it could not be written.
    bool Finish(std::ostream& errors);

    // The header and a row of the file.
    static std::string LogHeader();
    std::string LogRow(const IntervalFigures& figures) const;

private:
    std::string Line(const IntervalFigures& figures) const;

    const std::chrono::microseconds interval_;
    std::ostream* lines_;
    std::unique_ptr<OutputFileStream> log_;
    std::string logFailure_;
    const ClockAnchor anchor_;
    Clock::time_point start_{};
    std::optional<Clock::time_point> deadline_;
    std::int64_t rowsSoFar_ = 0;
};
