#pragma once

#include "runner/load/LoadShape.h"

#include <chrono>
#include <cstdint>
#include <optional>

// One client's part of a run's load shape, once the clients have started together: which inserts
// warm up, when the next may start, and when the client is done.
class ClientPacing {
public:
    using Clock = std::chrono::steady_clock;

    // client counts from 0.
    ClientPacing(const LoadShape& shape, int client) : shape_(shape), client_(client) { }

    void Start(Clock::time_point commonStart) { start_ = commonStart; }

    // The most inserts the client makes, warm-up included: its count and warm-up count, unbounded
    // when a time decides.
    std::int32_t InsertCount() const;
    // Whether insert index, starting at startsAt, is a warm-up insert.
    bool WarmingUp(std::int32_t index, Clock::time_point startsAt) const;
    // The time of insert index in the rate's schedule; none without a rate.
    std::optional<Clock::time_point> Scheduled(std::int32_t index) const;
    // When insert index may start, the one before it having ended by now.
    Clock::time_point NextStart(std::int32_t index, Clock::time_point now) const;
    // Whether the client is done once measured inserts that count have been made, the next one
    // (index) being due at nextStart.
    bool Done(std::int32_t index, std::int32_t measured, Clock::time_point nextStart) const;
    // The end of a timed run; none for a count.
    std::optional<Clock::time_point> Deadline() const;

private:
    std::optional<Clock::time_point> WarmupEnd() const;

    const LoadShape& shape_;
    const int client_;
    Clock::time_point start_{};
};
