#pragma once

#include "run/InsertRun.h"

#include <cstdint>
#include <optional>

// One insert call of a run in microseconds, as the runner writes it out. The steps cover the call
// from its start: drawing the id (with the connection check before it), sending the row with its
// blobs (with the transaction's start), and the commit (up to the call's return). A step that was
// not reached is empty, and the one that failed runs to the call's end, so the steps present always
// add up to TotalUs.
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
};
