/*
 * Writes a run's interval figures as readable lines, as rows of a CSV log, or both. The log is
 * opened with its header on construction; Begin then sets the start and deadline that the lines
 * refer to, each Add writes one interval, and Finish commits the log. A failed write does not
 * interrupt the run: its text is kept in logFailure_, which stops later rows and is given out by
 * Finish.
 */
#include "runner/load/IntervalReport.h"

#include "runner/identity/ProgramName.h"
#include "runner/stats/Percentiles.h"

#include <algorithm>
#include <cstdio>

IntervalReport::IntervalReport(std::chrono::microseconds interval, std::ostream* lines,
                               const std::optional<OutputFile>& log, ClockAnchor anchor)
    : interval_(interval), lines_(lines), anchor_(anchor)
{
    if (log) {
        log_ = std::make_unique<OutputFileStream>(*log, OutputFileStream::Reader::MustBeThere,
                                                  OutputFileStream::Publish::Live);
        log_->Write(LogHeader());
    }
}

IntervalReport::~IntervalReport() = default;

void IntervalReport::Begin(Clock::time_point start, std::optional<Clock::time_point> deadline)
{
    start_ = start;
    deadline_ = deadline;
}

void IntervalReport::Add(const IntervalFigures& figures)
{
    // Count leaves warm-up inserts out, so the running total does too.
    rowsSoFar_ += figures.Count;
    if (lines_)
        *lines_ << Line(figures) << std::endl;
    // After a first failure only the log stops; the lines go on.
    if (!log_ || !logFailure_.empty())
        return;
    try {
        log_->Write(LogRow(figures));
    } catch (const OutputFileError& error) {
        logFailure_ = error.Message();
    }
}

bool IntervalReport::Finish(std::ostream& errors)
{
    if (!log_)
        return true;
    // A log that failed earlier is not committed, and the first failure's text is the one
    // reported.
    if (logFailure_.empty()) {
        try {
            log_->Commit();
            return true;
        } catch (const OutputFileError& error) {
            logFailure_ = error.Message();
        }
    }
    errors << MessagePrefix << logFailure_ << '\n';
    return false;
}

std::string IntervalReport::LogHeader()
{
    return "interval_start_us,count,sum_us,sum_squares_us2,min_us,max_us,commit_sum_us\n";
}

std::string IntervalReport::LogRow(const IntervalFigures& f) const
{
    char row[200];
    // Minimum and maximum stay blank for an interval without measured inserts, so that a 0 is not
    // taken for a measured time.
    const auto cell = [&f](std::int64_t value) {
        return f.Count > 0 ? std::to_string(value) : std::string();
    };
    std::snprintf(row, sizeof row, "%lld,%lld,%lld,%.0f,%s,%s,%lld\n",
                  static_cast<long long>(anchor_.UtcUs(f.Start)), static_cast<long long>(f.Count),
                  static_cast<long long>(f.SumUs), f.SumSquaresUs, cell(f.MinUs).c_str(),
                  cell(f.MaxUs).c_str(), static_cast<long long>(f.CommitSumUs));
    return row;
}

std::string IntervalReport::Line(const IntervalFigures& f) const
{
    const auto seconds = [](Clock::duration duration) {
        return std::chrono::duration<double>(duration).count();
    };
    const double length = seconds(f.End - f.Start);
    std::string line(240, '\0');
    std::size_t written = 0;
    const auto append = [&](const char* format, auto... values) {
        written += static_cast<std::size_t>(
            std::snprintf(line.data() + written, line.size() - written, format, values...));
    };
    // An interval of no length shows a rate of 0 instead of dividing by zero.
    append("[%6.1f s] %lld rows, %.1f rows/s", seconds(f.End - start_), static_cast<long long>(rowsSoFar_),
           length > 0 ? static_cast<double>(f.Count) / length : 0.0);
    // The last interval of a run is cut short by its end.
    if (f.End - f.Start < interval_ - std::chrono::milliseconds(1))
        append(" over %.2f s", length);
    if (!f.TimesUs.empty()) {
        // The percentiles need ascending times, and the figures are const, so a copy is sorted.
        // Times are in microseconds: 1500 shows as 1.50 ms.
        std::vector<std::int64_t> times = f.TimesUs;
        std::sort(times.begin(), times.end());
        append(", p50 %.2f ms, p99 %.2f ms", static_cast<double>(NearestRankPercentile(times, 50)) / 1000.0,
               static_cast<double>(NearestRankPercentile(times, 99)) / 1000.0);
    }
    if (f.WarmUps > 0)
        append(", %lld warm-up", static_cast<long long>(f.WarmUps));
    // Held at 0 when the interval ends after the deadline, as an insert under way may outlast it.
    if (deadline_)
        append(", %.0f s left", std::max(0.0, seconds(*deadline_ - f.End)));
    // Cuts off the zero bytes the buffer was filled with.
    line.resize(std::min(written, line.size() - 1));
    return line;
}
