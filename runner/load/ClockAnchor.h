#pragma once

#include <chrono>
#include <cstdint>

// One reading of both clocks, so that moments measured on the steady clock can be given as UTC: all
// of a run's moments convert through the same pair and keep their distances exactly.
struct ClockAnchor {
    std::chrono::steady_clock::time_point Steady = std::chrono::steady_clock::now();
    std::chrono::system_clock::time_point System = std::chrono::system_clock::now();

    // Microseconds since 1970, UTC.
    std::int64_t UtcUs(std::chrono::steady_clock::time_point moment) const
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   (System + std::chrono::duration_cast<std::chrono::system_clock::duration>(moment - Steady))
                       .time_since_epoch())
            .count();
    }
};
