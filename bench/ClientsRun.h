#pragma once

#include <chrono>
#include <cstdint>

// A timed run of several clients into one table, as the tool's --clients run makes it: every client
// starts with the others, pauses between its rows and stops with the row under way at the deadline.
struct ClientLoad {
    int Clients = 1;
    std::chrono::microseconds Duration{0};
    // Between one row's end and the next one's start.
    std::chrono::microseconds Pause{1000};
};

// What such runs committed, summed over all their clients and over the runs.
struct ClientsRun {
    std::int64_t Rows = 0;
    // From the common start to the end of the last row of any client.
    std::chrono::microseconds Wall{0};

    ClientsRun& operator+=(const ClientsRun& other)
    {
        Rows += other.Rows;
        Wall += other.Wall;
        return *this;
    }
    double RowsPerSecond() const
    {
        return static_cast<double>(Rows) / std::chrono::duration<double>(Wall).count();
    }
};
