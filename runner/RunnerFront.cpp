/*
 * Turns the events of an insert run into report lines on a stream, a progress line on a terminal
 * and a list of timed records. An observer attached to the database module for this object's
 * lifetime notes when an insert's id was drawn and its row posted, and InsertMeasured splits the
 * insert's time at those moments. The progress line may share the terminal with report lines and
 * errors, so it is wiped before they are printed there.
 */
#include "runner/RunnerFront.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cstdio>

using Clock = std::chrono::steady_clock;

namespace {

// At most four redraws a second, however fast the inserts come.
constexpr auto ProgressInterval = std::chrono::milliseconds(250);

std::int64_t Microseconds(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

}  // namespace

RunnerFront::RunnerFront(TDM_BlobBDE& module, std::ostream& out, const std::atomic<bool>& stop,
                         Settings settings)
    : module_(module), out_(out), stop_(stop), settings_(settings)
{
    module_.SetStepsObserver(&steps_);
}

RunnerFront::~RunnerFront()
{
    // The module outlives this object in main, so it must not be left with a pointer to steps_.
    module_.SetStepsObserver(nullptr);
    WipeProgress();
}

void RunnerFront::AppendReportLine(ReportLineKind kind, const std::string& line)
{
    // These lines are kept as well as printed, since the run's description takes them from here.
    if (kind == ReportLineKind::End || kind == ReportLineKind::Summary) {
        summaryLines_.push_back(line);
        // The series is over: the progress line has nothing more to say.
        WipeProgress();
    }
    if (kind == ReportLineKind::Insert && settings_.Quiet)
        return;
    if (settings_.OutSharesTerminal)
        WipeProgress();
    // Each line is out at once, so that a reader of a pipe follows the run as the window shows it.
    out_ << line << '\n' << std::flush;
}

void RunnerFront::Connected()
{
    // A failure here is kept as text and goes no further, so the run carries on without the facts.
    try {
        facts_ = ReadServerFacts(module_.DB);
    } catch (const Exception& error) {
        factsError_ = error.Message();
    }
}

void RunnerFront::InsertStarting()
{
    // From this point a signal lets the current insert finish; before it, the signal handler ends
    // the process at once.
    if (settings_.InsertsBegun)
        settings_.InsertsBegun->store(true);
}

void RunnerFront::InsertMeasured(const InsertMeasurement& measurement)
{
    if (measurement.Result == InsertResult::Raised && settings_.Errors) {
        WipeProgress();
        *settings_.Errors << "blob-insert-bench: insert " << measurement.Index
                          << " failed: " << measurement.Failure << std::endl;
    }
    if (!firstStart_)
        firstStart_ = measurement.Started;
    const auto since = [&](Clock::time_point moment) { return Microseconds(moment - measurement.Started); };

    InsertRecord record;
    record.Index = measurement.Index;
    record.Id = steps_.Id;
    record.StartUs = Microseconds(measurement.Started - *firstStart_);
    record.ElapsedMSec = measurement.ElapsedMSec;
    record.TotalUs = since(measurement.Ended);
    record.Result = measurement.Result;
    // Each step ends where the next begins, so the parts add up to the whole exactly.
    if (!steps_.IdDrawn) {
        record.DrawIdUs = record.TotalUs;
    } else {
        const std::int64_t drawn = since(*steps_.IdDrawn);
        record.DrawIdUs = drawn;
        if (!steps_.RowPosted) {
            record.SendRowUs = record.TotalUs - drawn;
        } else {
            const std::int64_t posted = since(*steps_.RowPosted);
            record.SendRowUs = posted - drawn;
            record.CommitUs = record.TotalUs - posted;
        }
    }
    records_.push_back(record);

    if (!settings_.Progress)
        return;
    // Rate and median count only committed inserts, while the row count shown takes in failed ones
    // too.
    if (record.Result == InsertResult::Inserted)
        lastSecond_.emplace_back(measurement.Ended, record.TotalUs);
    ShowProgress(measurement.Ended);
}

void RunnerFront::ShowProgress(Clock::time_point now)
{
    // Inserts are added in the order they ended, so the outdated ones are all at the front.
    while (!lastSecond_.empty() && now - lastSecond_.front().first > std::chrono::seconds(1))
        lastSecond_.pop_front();
    if (progressShown_ && now - *progressShown_ < ProgressInterval)
        return;
    progressShown_ = now;

    // Over the last second, or over the run's first second for as long as that is going.
    const double seconds = std::min(std::chrono::duration<double>(now - *firstStart_).count(), 1.0);
    char line[160];
    // 40 inserts in the first half second show as 80 rows/s; after a full second the divisor stays
    // 1.
    int length =
        std::snprintf(line, sizeof line, "\r%zu/%d rows  %.0f rows/s", records_.size(), settings_.Count,
                      seconds > 0 ? static_cast<double>(lastSecond_.size()) / seconds : 0.0);
    if (!lastSecond_.empty()) {
        std::vector<std::int64_t> times;
        for (const auto& insert : lastSecond_)
            times.push_back(insert.second);
        // For an even number of times this is the upper of the middle two: of four, the third
        // smallest.
        const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
        std::nth_element(times.begin(), middle, times.end());
        length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                                "  median %.2f ms (last second)", static_cast<double>(*middle) / 1000.0);
    }
    // The rest of a longer line shown before is cleared.
    *settings_.Progress << line << "\x1b[K" << std::flush;
    progressVisible_ = true;
}

void RunnerFront::WipeProgress()
{
    // Only ShowProgress sets this flag, and it runs only with a progress stream, so the pointer
    // below is not null.
    if (!progressVisible_)
        return;
    *settings_.Progress << "\r\x1b[K" << std::flush;
    progressVisible_ = false;
}
