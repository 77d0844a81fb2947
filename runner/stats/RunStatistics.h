#pragma once

#include "run/InsertRecord.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Figures over the committed inserts of a run, from their times in microseconds. Rolled-back and
// raising calls count in none of them, as in the report's largest and smallest, and warm-up inserts
// in nothing at all but WarmUps.
// With several rows in a transaction, a transaction is one sample: its time over its rows.
struct RunStatistics {
    // Rows, and the transactions that committed them.
    std::size_t Committed = 0;
    std::size_t CommittedUnits = 0;
    std::size_t RolledBack = 0;
    // Of the rolled back: for an update conflict, a deadlock or a lock timeout.
    std::size_t Conflicts = 0;
    std::size_t Raised = 0;
    std::size_t WarmUps = 0;

    // Nearest-rank percentiles (P50 is the nearest-rank one, not the median); all 0 when nothing
    // was committed.
    std::int64_t P50 = 0;
    std::int64_t P90 = 0;
    std::int64_t P99 = 0;
    std::int64_t P999 = 0;
    std::int64_t Max = 0;
    std::int64_t Min = 0;
    double Mean = 0;
    // The sample standard deviation (divided by n - 1); 0 for fewer than two inserts.
    double StandardDeviation = 0;

    // The time spent inside the committed inserts' calls, and the rates over it: what the database
    // achieves one row per transaction, without the run's own pause between inserts.
    double InsertSeconds = 0;
    double RowsPerSecond = 0;
    double BlobMegabytesPerSecond = 0;
    // From the first insert's start to the last one's end, pauses and report lines included.
    double WallSeconds = 0;
    double RowsPerWallSecond = 0;
    std::size_t BlobBytesPerRow = 0;

    // How late the committed inserts started against a rate's schedule; none without a rate.
    struct Lag {
        std::int64_t P50 = 0;
        std::int64_t P99 = 0;
        std::int64_t Max = 0;
    };
    std::optional<Lag> ScheduleLag;

    // The committed inserts' three steps: drawing the id, sending the row (each row's), the commit
    // (each transaction's).
    // Over the committed inserts that reached the step; none reached it when Samples is 0.
    struct Step {
        std::int64_t P50 = 0;
        std::int64_t P99 = 0;
        double Mean = 0;
        std::size_t Samples = 0;
    };
    Step DrawId;
    Step SendRow;
    Step Commit;

    // What the engine did for the committed inserts whose counters were read around them.
    struct PerInsert {
        double Median = 0;
        double Mean = 0;
    };
    struct Engine {
        std::size_t Sampled = 0;
        PerInsert Writes;
        PerInsert Fetches;
        PerInsert Reads;
        PerInsert Marks;
    };
    std::optional<Engine> SampledEngine;
};

// A megabyte here is 1,000,000 bytes.
RunStatistics ComputeRunStatistics(const std::vector<InsertRecord>& records, std::size_t blobBytesPerRow);

// The figures of a run of one or more clients: over all their inserts, where the rates inside the
// insert calls are the clients' rates added up, and for each client on its own.
struct LoadStatistics {
    RunStatistics Total;
    std::vector<RunStatistics> Clients;
    // The engine's counters over the whole run, per insert made (warm-up and failed ones included,
    // which the counters cannot tell apart); none when a connection could not give them.
    struct EnginePerRow {
        double Writes = 0;
        double Fetches = 0;
        double Reads = 0;
        double Marks = 0;
        std::int64_t Inserts = 0;
    };
    std::optional<EnginePerRow> Engine;
};

// engine holds what the engine did over the run, when it said.
LoadStatistics ComputeLoadStatistics(const std::vector<InsertRecord>& records, std::size_t blobBytesPerRow,
                                     int clients,
                                     const std::optional<TEngineCounters>& engine = std::nullopt);

// Page writes per committed insert, the figure that a run and a cell are compared by: the median of
// the inserts sampled when some were, else the run's writes over its inserts; none when the engine
// did not say.
std::optional<double> PageWritesPerInsert(const LoadStatistics& statistics);
