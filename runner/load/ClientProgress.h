#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

// The progress line of a run of one client, drawn by the client itself as its inserts end: the rows
// so far, of how many, their rate and median over the last second, the time gone and the time left.
// It is rewritten in place, so it suits a terminal only, and wiped when it goes. Several clients
// share a line of their own instead (LoadProgress), which a ticker draws.
class ClientProgress {
public:
    using Clock = std::chrono::steady_clock;

    // count is the rows asked for, unless the run is timed.
    ClientProgress(std::ostream& terminal, std::int32_t count);
    ~ClientProgress();
    ClientProgress(const ClientProgress&) = delete;
    ClientProgress& operator=(const ClientProgress&) = delete;

    // A row committed at end, in rowUs.
    void Committed(Clock::time_point end, std::int64_t rowUs);
    // Draws the line at now, four times a second at most: rows made since the first insert started;
    // a timed run's deadline.
    void Show(Clock::time_point now, std::size_t rows, Clock::time_point started,
              std::optional<Clock::time_point> deadline);
    // Draws the line as last shown again, after a line that made way for it.
    void Redraw();
    void Wipe();
    bool Visible() const { return visible_; }

private:
    std::ostream& terminal_;
    const std::int32_t count_;
    // The committed rows of the last second: end and time in microseconds.
    std::deque<std::pair<Clock::time_point, std::int64_t>> lastSecond_;
    std::optional<Clock::time_point> shown_;
    std::string text_;
    bool visible_ = false;
};
