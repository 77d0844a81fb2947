#include "runner/load/ClientProgress.h"

#include "runner/stats/Percentiles.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr auto ShownEvery = std::chrono::milliseconds(250);

}  // namespace

ClientProgress::ClientProgress(std::ostream& terminal, std::int32_t count)
    : terminal_(terminal), count_(count)
{
}

ClientProgress::~ClientProgress()
{
    Wipe();
}

void ClientProgress::Committed(Clock::time_point end, std::int64_t rowUs)
{
    lastSecond_.emplace_back(end, rowUs);
}

void ClientProgress::Show(Clock::time_point now, std::size_t rows, Clock::time_point started,
                          std::optional<Clock::time_point> deadline)
{
    while (!lastSecond_.empty() && now - lastSecond_.front().first > std::chrono::seconds(1))
        lastSecond_.pop_front();
    if (shown_ && now - *shown_ < ShownEvery)
        return;
    shown_ = now;

    // Over the last second, or over the run's first second for as long as that is going.
    const double seconds = std::min(std::chrono::duration<double>(now - started).count(), 1.0);
    const double rate = seconds > 0 ? static_cast<double>(lastSecond_.size()) / seconds : 0.0;
    const double elapsed = std::chrono::duration<double>(now - started).count();
    char line[240];
    std::size_t length = 0;
    const auto append = [&](const char* format, auto... values) {
        const int written = std::snprintf(line + length, sizeof line - length, format, values...);
        length = std::min(sizeof line - 1, length + static_cast<std::size_t>(std::max(written, 0)));
    };
    const double done = static_cast<double>(rows);
    const double total = std::max(1, count_);
    if (deadline)
        append("\r%zu rows  %.0f rows/s", rows, rate);
    else
        append("\r%zu/%d rows (%.0f%%)  %.0f rows/s", rows, count_, 100 * done / total, rate);
    if (!lastSecond_.empty()) {
        std::vector<std::int64_t> times;
        for (const auto& insert : lastSecond_)
            times.push_back(insert.second);
        // The ordinary median, as the comparisons take it: the upper of the two middle values of an even
        // count would lean high.
        append("  median %.2f ms (last second)", MedianOf(std::move(times)) / 1000.0);
    }
    if (deadline)
        append("  %.0f s, %.0f s left", elapsed,
               std::max(0.0, std::chrono::duration<double>(*deadline - now).count()));
    else if (rate > 0)
        append("  %.0f s, about %.0f s left", elapsed, std::max(0.0, total - done) / rate);
    text_ = line;
    Redraw();
}

void ClientProgress::Redraw()
{
    // The rest of a longer line shown before is cleared.
    terminal_ << text_ << "\x1b[K" << std::flush;
    visible_ = true;
}

void ClientProgress::Wipe()
{
    if (!visible_)
        return;
    terminal_ << "\r\x1b[K" << std::flush;
    visible_ = false;
}
