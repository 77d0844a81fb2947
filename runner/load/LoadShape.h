#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// How a run loads the database: how many clients, for how long, how fast, and what part of it is
// warm-up that no figure counts.
struct LoadShape {
    // Each with its own connection and its own transaction per row.
    int Clients = 1;
    // Inserts per client, measured ones; ignored when Duration is set.
    std::int32_t Count = 10000;
    // A timed run: it ends with the insert that is under way at the deadline.
    std::optional<std::chrono::microseconds> Duration;
    // The first inserts of every client, made and written out but left out of every figure: a count
    // per client, or a time from the common start, which a timed run gets on top of its Duration.
    std::int32_t WarmupCount = 0;
    std::optional<std::chrono::microseconds> WarmupDuration;
    // Between one insert's end and the next one's start; the window's pause is 1 ms.
    std::chrono::microseconds Pause{1000};
    // Rows per second over all clients, in place of the pause: each insert has its time in a schedule.
    std::optional<double> Rate;
};
