#pragma once

#include "runner/load/LoadShape.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

// The progress line of several clients: the inserts that count so far, of how many, their rate over
// the last second, the time gone and the time left.
class LoadProgress {
public:
    LoadProgress(const LoadShape& load, const std::atomic<std::int64_t>& measured);

    std::string operator()();

private:
    const LoadShape load_;
    const std::atomic<std::int64_t>& measured_;
    std::optional<std::chrono::steady_clock::time_point> started_;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::int64_t>> seen_;
};
