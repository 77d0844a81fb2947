#pragma once

#include "platform/db/EngineCounters.h"
#include "run/InsertRun.h"

#include <cstdint>
#include <optional>

// One insert call of a run in microseconds, as the runner writes it out. The steps cover the call
// from its start: drawing the id (with the connection check before it), sending the row with its
// blobs (with the transaction's start), and the commit (up to the call's return). A step that was
// not reached is empty, and the one that failed runs to the call's end, so the steps present always
// add up to TotalUs. With several rows in one transaction, a row's steps run from the end of the row
// before it, the transaction's start goes with the first row and its commit with the last.
struct InsertRecord {
    // Counts from 1.
    int Client = 1;
    std::int32_t Index = 0;
    std::optional<std::int32_t> Id;
    // From the start of the run's first insert.
    std::int64_t StartUs = 0;
    // The same moment as UTC, in microseconds since 1970.
    std::int64_t StartedAtUs = 0;
    // The report line's figure; none when the call raised.
    std::optional<std::uint32_t> ElapsedMSec;
    std::int64_t TotalUs = 0;
    // Whether TotalUs is the row's own time on the server. A batch's rows have none of their own:
    // theirs is the time they took to go into the batch, the last one's the batch's too, so that
    // the rows still add up to their unit; the CSV leaves it empty.
    bool RowTimed = true;
    std::optional<std::int64_t> DrawIdUs;
    std::optional<std::int64_t> SendRowUs;
    std::optional<std::int64_t> CommitUs;
    InsertResult Result = InsertResult::Inserted;
    // Rolled back for an update conflict, a deadlock or a lock timeout.
    bool Conflict = false;
    // Made, written out, and counted in no figure.
    bool WarmUp = false;
    // How long after its time in the rate's schedule the insert started; none without a rate.
    std::optional<std::int64_t> LagUs;
    // What the engine did for the insert, when its counters were read around it.
    std::optional<TEngineCounters> Engine;
    // The commit unit that the row went in, counting from 1 in each client: its transaction.
    std::int32_t Unit = 0;
    // On a unit's last row, the unit's rows and, for more than one, its whole time: every figure
    // takes a unit as one sample of a row's time, its time over its rows. The unit's other rows hold
    // 0 rows. By default a row is a unit of its own.
    std::int32_t UnitRows = 1;
    std::optional<std::int64_t> UnitUs;

    bool EndsUnit() const { return UnitRows > 0; }
    std::int64_t UnitTimeUs() const { return UnitUs.value_or(TotalUs); }
};

// A row's time by its unit: the unit's time over its rows, to the nearest microsecond.
inline std::int64_t RowTimeUs(std::int64_t unitUs, std::int32_t unitRows)
{
    return (unitUs + unitRows / 2) / unitRows;
}
