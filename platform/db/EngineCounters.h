#pragma once

#include <cstdint>

class TDatabase;

// What the engine has done, by its own counters: pages read from the disk, written to it, fetched
// from the page cache and marked as changed, for the whole database (every connection's work counts,
// whichever connection asks), and rows inserted into any table by the connection that asks.
struct TEngineCounters {
    std::int64_t Reads = 0;
    std::int64_t Writes = 0;
    std::int64_t Fetches = 0;
    std::int64_t Marks = 0;
    std::int64_t Inserts = 0;

    TEngineCounters operator-(const TEngineCounters& earlier) const
    {
        return {Reads - earlier.Reads, Writes - earlier.Writes, Fetches - earlier.Fetches,
                Marks - earlier.Marks, Inserts - earlier.Inserts};
    }
    TEngineCounters operator+(const TEngineCounters& other) const
    {
        return {Reads + other.Reads, Writes + other.Writes, Fetches + other.Fetches, Marks + other.Marks,
                Inserts + other.Inserts};
    }
    TEngineCounters operator*(std::int64_t times) const
    {
        return {Reads * times, Writes * times, Fetches * times, Marks * times, Inserts * times};
    }
};

// Asks the open connection, with no transaction and no page touched: the attachment's information
// items, which move with every page (a monitoring table's snapshot would stand still for the life of
// the transaction reading it, and taking one costs pages). Raises EDatabaseError when the connection
// refuses.
TEngineCounters ReadEngineCounters(const TDatabase& database);
