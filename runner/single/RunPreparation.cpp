/*
 * Readies what a single run needs and leaves it in RunParts, in an order that puts the checks
 * before the lasting step. Memory is reckoned before the payload is built, and the target is
 * resolved before the runtime and the outputs are checked against it. The database is made after
 * these, so a runtime that cannot reach the target throws before anything is created.
 */
#include "runner/single/RunPreparation.h"

#include "platform/MachineFacts.h"
#include "run/BuiltInPictures.h"
#include "runner/engine/FirebirdRuntime.h"
#include "runner/load/MemoryBudget.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Refuses a load that needs more memory than is left; the inserts whose records each client can
// keep.
std::uint64_t RecordsPerClientThatFit(const PayloadRequest& payload, const LoadShape& load)
{
    MemoryBudget memory;
    memory.Add(PayloadBytesHeld(payload), load.Clients);
    // A run by count knows its inserts beforehand: 1000 with 100 to warm up, over 4 clients, adds
    // 4400. The 64-bit first operand keeps the sum and product from wrapping at 32 bits.
    if (!load.Duration && !load.WarmupDuration)
        memory.AddInserts((std::uint64_t{static_cast<std::uint32_t>(load.Count)} +
                           static_cast<std::uint32_t>(load.WarmupCount)) *
                          static_cast<std::uint32_t>(load.Clients));
    const std::optional<std::uint64_t> available = ReadAvailableMemory();
    memory.Check(available);
    // A timed run's inserts are known only as they come: each client keeps records up to its share
    // of the memory that is left.
    if (const std::optional<std::uint64_t> fit = memory.InsertsThatFit(available))
        return *fit / static_cast<std::uint64_t>(load.Clients);
    // No figure for what fits means no cap on the records.
    return UINT64_MAX;
}

}  // namespace

void PrepareRun(const SingleRunRequest& request, const EngineInUse& engine, const Outputs& outputs,
                const ClockAnchor& anchor, RunParts& parts)
{
    // Comes first because MakePayload takes both pictures.
    LoadBuiltInPictures(parts.bitmap, parts.jpeg);
    parts.MaxRecordsPerClient = RecordsPerClientThatFit(request.Payload, request.Load);
    parts.payload = MakePayload(request.Payload, parts.bitmap, parts.jpeg);
    parts.target = ResolveTarget(request.Target);
    if (engine.Runtime)
        if (const std::string why = WhyRuntimeCannotReach(*engine.Runtime, parts.target.Embedded());
            !why.empty())
            throw EngineError(engine.Choice, why);
    // The database and, if there is one, its settings file are given to the outputs' check before
    // anything is made.
    std::vector<std::string> kept{parts.target.Connection.DBFile};
    if (!parts.target.SettingsFile.empty())
        kept.push_back(parts.target.SettingsFile);
    outputs.Check(kept);
    if (request.Creation)
        parts.made = MakeTargetDatabase(parts.target, *request.Creation);
    // Intervals may go to the screen, to a log or to both; a null stream stands for the log alone.
    if (request.ReportIntervals || outputs.IntervalLog())
        parts.intervals = std::make_unique<IntervalReport>(request.Interval,
                                                           request.ReportIntervals ? &std::cerr : nullptr,
                                                           outputs.IntervalLog(), anchor);
}
