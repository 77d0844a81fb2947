/*
 * Turns a shared count of measured inserts into one line of text per call. The calls themselves
 * feed the rate: each adds a sample of time and count, and samples older than a second drop out at
 * the front. Until the first insert counts, no sample is taken.
 */
#include "runner/load/LoadProgress.h"

#include <algorithm>
#include <cstdio>

namespace {

template <class... Values>
std::string Printed(const char* format, Values... values)
{
    char text[200];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

LoadProgress::LoadProgress(const LoadShape& load, const std::atomic<std::int64_t>& measured)
    : load_(load), measured_(measured)
{
}

std::string LoadProgress::operator()()
{
    const auto now = std::chrono::steady_clock::now();
    const std::int64_t made = measured_.load();
    if (made == 0)
        return "connected, waiting for the first insert";
    // Elapsed time runs from the first call that finds an insert counted, so connecting and
    // warm-up stay out of it.
    if (!started_)
        started_ = now;
    seen_.emplace_back(now, made);
    // The sample just added is never dropped. Alone, it makes a window of 0, and the rate then
    // shows as 0 instead of dividing by zero.
    while (seen_.size() > 1 && now - seen_.front().first > std::chrono::seconds(1))
        seen_.pop_front();
    const double window = std::chrono::duration<double>(now - seen_.front().first).count();
    const double rate = window > 0 ? static_cast<double>(made - seen_.front().second) / window : 0;
    const double elapsed = std::chrono::duration<double>(now - *started_).count();
    if (load_.Duration) {
        const double left = std::max(0.0, std::chrono::duration<double>(*load_.Duration).count() - elapsed);
        return Printed("%lld rows  %.0f rows/s  %.0f s, %.0f s left", static_cast<long long>(made), rate,
                       elapsed, left);
    }
    const double total = static_cast<double>(load_.Count) * load_.Clients;
    // With 2 clients of 10000 inserts, 5000 made and 500 rows/s, (20000 - 5000) / 500 gives 30 s
    // left.
    const std::string left =
        rate > 0 ? Printed(", about %.0f s left", (total - static_cast<double>(made)) / rate) : std::string();
    return Printed("%lld/%.0f rows (%.0f%%)  %.0f rows/s  %.0f s%s", static_cast<long long>(made), total,
                   100 * static_cast<double>(made) / total, rate, elapsed, left.c_str());
}
