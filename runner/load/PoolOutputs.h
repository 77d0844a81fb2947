#pragma once

#include "runner/load/ClockAnchor.h"
#include "runner/target/ServerFacts.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>

class BlockGate;
class IntervalReport;

// Where a pool's running output goes, handed whole to each of its clients; every member may be left
// empty.
struct PoolOutputs {
    // The window's report lines of a single client as they come (its insert lines unless Quiet),
    // none when nullptr; a run of several clients writes none, since their indices would repeat.
    std::ostream* Report = nullptr;
    bool Quiet = false;
    // The progress line of a single client, rewritten in place on a terminal; wiped before each
    // report line when ReportSharesTerminal.
    std::ostream* Progress = nullptr;
    bool ReportSharesTerminal = false;
    // Why an insert failed and ended its client's series.
    std::ostream* Errors = nullptr;
    // Set before the first insert call of any client, for whoever must know whether there is one to
    // finish.
    std::atomic<bool>* InsertsBegun = nullptr;
    // The figures of each interval, as the run goes.
    IntervalReport* Intervals = nullptr;
    // What the records' UTC times are read through, the same as the intervals'.
    ClockAnchor Anchor;
    // The engine's counters read around every N-th insert of each client (the first, the N+1-th,
    // ...), into its records; 0 for none. They are read before and after the run in any case.
    int EngineSampleEvery = 0;
    // The turns of an experiment's cell that the clients insert in; none outside one.
    BlockGate* Gate = nullptr;
    // The most inserts a client keeps records of; it stops there, saying so on Errors.
    std::uint64_t MaxRecordsPerClient = UINT64_MAX;
    // Counts every client's inserts that count, warm-up left out, as they are made; none when nullptr.
    std::atomic<std::int64_t>* Measured = nullptr;
    // Told the database's facts once the first client has connected, before the wait for the start;
    // none when empty.
    std::function<void(const std::optional<ServerFacts>& facts)> FirstConnected;
};
