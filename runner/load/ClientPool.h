#pragma once

#include "datamodules/ConnectionTarget.h"
#include "platform/db/EngineCounters.h"
#include "run/InsertRecord.h"
#include "runner/load/LoadShape.h"
#include "runner/load/PoolOutputs.h"
#include "runner/target/ServerFacts.h"
#include "runner/write/WritingMode.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

class InsertPayload;

// What one client of a run did.
struct ClientOutcome {
    bool Connected = false;
    // Firebird's text when the client could not connect.
    std::string OpenFailure;
    // Why the run of the client broke off: only a log that cannot be written does that.
    std::string Failure;
    std::vector<InsertRecord> Records;
    // Its end line and three summary lines.
    std::vector<std::string> SummaryLines;
    // None when the database could not be asked; FactsError then says why.
    std::optional<ServerFacts> Facts;
    std::string FactsError;
    // The engine's counters around the client's inserts (pages the database's, inserts the
    // connection's), the readings between them and what one reading costs.
    std::optional<TEngineCounters> EngineAtStart;
    std::optional<TEngineCounters> EngineAtEnd;
    std::int64_t EngineReadings = 0;
    TEngineCounters EngineSampleCost;
    // In an experiment's cell, the counters at each block's gate that the client reached, before the
    // block; EngineAtEnd follows the last.
    std::vector<std::optional<TEngineCounters>> EngineAtBlocks;
};

// Runs shape's clients against target, each row carrying payload and written as writing says (the
// window's way through the window's insert), each client on a thread of its own with a data module
// of its own: every client connects and waits its second, and they start inserting together once
// all have; when one cannot connect, none inserts. Stop ends every client after its current insert
// or unit. The records' StartUs count from the first insert of any client.
std::vector<ClientOutcome> RunClients(const TConnectionTarget& target, const InsertPayload& payload,
                                      const WritingMode& writing, const LoadShape& shape,
                                      const std::atomic<bool>& stop, const PoolOutputs& outputs);

// What the engine did over the clients' inserts: the database's pages from the first client's start to
// the last one's end, the readings' own cost taken off, and the rows the clients inserted. None when a
// client's counters could not be read.
std::optional<TEngineCounters> EngineOverTheRun(const std::vector<ClientOutcome>& clients);

// What the engine did over the counted blocks of an experiment's cell (counted[b] for block b), its
// clients being the cell's: from each counted block's gate to the next one's (or the end), the
// latest reading of any client at either, since that one came after every client's inserts before
// it; the readings' own cost taken off. None when a reading is missing.
std::optional<TEngineCounters> EngineOverTheBlocks(const std::vector<ClientOutcome>& clients,
                                                   const std::vector<bool>& counted);
