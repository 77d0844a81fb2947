/*
 * Runs the clients of a load side by side and gathers what each one did, then works out the
 * engine's counters over the whole run or over chosen blocks. RunClients builds a module, a pacing
 * and a front per client, starts one thread for each, and reports intervals on the calling thread
 * meanwhile. The clients share a start line and an interval tally, and each must leave both when
 * it ends, whether it succeeded or not. Results are read from the fronts only after the threads
 * have joined.
 */
#include "runner/load/ClientPool.h"

#include "datamodules/DModule_BlobBDE.h"
#include "platform/Exception.h"
#include "run/InsertRun.h"
#include "runner/load/BlockGate.h"
#include "runner/load/ClientFront.h"
#include "runner/load/ClientPacing.h"
#include "runner/load/IntervalReport.h"
#include "runner/load/IntervalTally.h"
#include "runner/load/StartLine.h"
#include "runner/load/RunUnits.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace {

// Hands the intervals on to report as the run goes, from the clients' common start until all are done.
void FollowIntervals(IntervalTally& tally, StartLine& startLine, IntervalReport& report,
                     const LoadShape& shape)
{
    // Blocks until the start is settled; without a common start there are no intervals to report.
    const std::optional<std::chrono::steady_clock::time_point> start = startLine.Await();
    if (!start)
        return;
    // This pacing serves only for its deadline, which depends on neither the client's number nor
    // the counts, so client 0 and the shape in rows will do.
    ClientPacing timing(shape, 0);
    timing.Start(*start);
    report.Begin(*start, timing.Deadline());
    std::chrono::steady_clock::time_point from = *start;
    // Each interval begins where the last one ended, so they adjoin without gaps. Take gives none
    // once all clients are done, and the remainder is then collected below.
    while (const std::optional<IntervalFigures> figures = tally.Take(from, from + report.Interval())) {
        report.Add(*figures);
        from = figures->End;
    }
    report.Add(tally.TakeRest(from));
}

// Several clients' starts count from the first insert of any of them.
void CountStartsFromTheFirst(std::vector<ClientOutcome>& outcomes)
{
    std::optional<std::int64_t> first;
    for (const ClientOutcome& outcome : outcomes)
        for (const InsertRecord& record : outcome.Records)
            first = std::min(first.value_or(record.StartedAtUs), record.StartedAtUs);
    // Starts at 500 and 800 become 0 and 300. When first is empty there are no records, so it is
    // not dereferenced here.
    for (ClientOutcome& outcome : outcomes)
        for (InsertRecord& record : outcome.Records)
            record.StartUs = record.StartedAtUs - *first;
}

// The shape in commit units of rows rows each: the counts rounded up to whole units, the rate's rows
// a second as units a second.
LoadShape InUnits(LoadShape shape, std::int32_t rows)
{
    // 10 rows in units of 4 make 3 units. Adding the remainder's unit after the division avoids
    // the overflow that count + rows - 1 could meet near the type's limit.
    const auto units = [rows](std::int32_t count) { return count / rows + (count % rows != 0 ? 1 : 0); };
    shape.Count = units(shape.Count);
    shape.WarmupCount = units(shape.WarmupCount);
    if (shape.Rate)
        *shape.Rate /= rows;
    return shape;
}

}  // namespace

std::vector<ClientOutcome> RunClients(const TConnectionTarget& target, const InsertPayload& payload,
                                      const WritingMode& writing, const LoadShape& shape,
                                      const std::atomic<bool>& stop, const PoolOutputs& outputs)
{
    // The pacings keep a reference to this shape, so it has to outlive them. Pacing counts in
    // units, while the settings below take their counts in rows.
    const LoadShape unitShape = InUnits(shape, writing.UnitRows());
    const bool several = shape.Clients > 1;
    StartLine startLine(shape.Clients);
    IntervalTally tally(shape.Clients);
    // Held through pointers so that the addresses handed to the fronts stay valid while these
    // vectors grow.
    std::vector<std::unique_ptr<TDM_BlobBDE>> modules;
    std::vector<std::unique_ptr<ClientPacing>> pacings;
    std::vector<std::unique_ptr<ClientFront>> fronts;
    for (int client = 0; client < shape.Clients; ++client) {
        modules.push_back(std::make_unique<TDM_BlobBDE>(nullptr, target));
        pacings.push_back(std::make_unique<ClientPacing>(unitShape, client));
        ClientFront::Settings settings;
        settings.Count = shape.Count;
        settings.Client = client;
        settings.OneOfSeveral = several;
        settings.Pacing = pacings.back().get();
        settings.Start = &startLine;
        settings.Intervals = outputs.Intervals ? &tally : nullptr;
        settings.RowsPerUnit = writing.UnitRows();
        // When a time decides the warm-up, no fixed number of rows does.
        settings.WarmupRows = shape.WarmupDuration ? 0 : shape.WarmupCount;
        fronts.push_back(std::make_unique<ClientFront>(*modules.back(), stop, outputs, settings));
    }

    // Sized before the threads start, so each one writes its own element without a lock and
    // nothing is reallocated under it.
    std::vector<ClientOutcome> outcomes(static_cast<std::size_t>(shape.Clients));
    {
        // Leaving this block joins the threads, which makes the outcomes and fronts complete
        // before they are read below.
        std::vector<std::jthread> threads;
        for (int client = 0; client < shape.Clients; ++client)
            threads.emplace_back([&, client] {
                ClientOutcome& outcome = outcomes[static_cast<std::size_t>(client)];
                // An exception leaving a thread's function would end the program. Caught here it
                // becomes the client's Failure, and the calls after the handler still run.
                try {
                    TDM_BlobBDE& module = *modules[static_cast<std::size_t>(client)];
                    ClientFront& front = *fronts[static_cast<std::size_t>(client)];
                    outcome.Connected = writing.WrittenBy() == Writer::Window ? RunInserts(module, front, payload)
                                                             : RunUnits(module, front, writing, payload);
                } catch (const Exception& error) {
                    outcome.Failure = error.Message();
                }
                // A client that never arrived keeps the others from starting without it.
                startLine.Withdraw(client);
                // Without this the interval loop would go on waiting for a client that has ended.
                tally.ClientDone(client);
                if (outputs.Gate)
                    outputs.Gate->ClientEnded(client);
            });
        // Runs on the calling thread while the clients work, and returns once they are all done or
        // there was no common start.
        if (outputs.Intervals)
            FollowIntervals(tally, startLine, *outputs.Intervals, shape);
    }

    for (std::size_t client = 0; client < outcomes.size(); ++client) {
        ClientOutcome& outcome = outcomes[client];
        ClientFront& front = *fronts[client];
        outcome.OpenFailure = modules[client]->OpenFailure();
        outcome.Records = fronts[client]->TakeRecords();
        outcome.SummaryLines = front.SummaryLines();
        outcome.Facts = front.Facts();
        outcome.FactsError = front.FactsError();
        outcome.EngineAtStart = front.CountersAtStart();
        outcome.EngineAtEnd = front.CountersAtEnd();
        outcome.EngineReadings = front.CounterReadings();
        outcome.EngineSampleCost = front.SampleCost();
        outcome.EngineAtBlocks = front.CountersAtBlocks();
    }
    if (several)
        CountStartsFromTheFirst(outcomes);
    return outcomes;
}

std::optional<TEngineCounters> EngineOverTheRun(const std::vector<ClientOutcome>& clients)
{
    std::optional<TEngineCounters> first;
    std::optional<TEngineCounters> last;
    TEngineCounters readings;
    std::int64_t inserts = 0;
    for (const ClientOutcome& client : clients) {
        if (!client.EngineAtStart || !client.EngineAtEnd)
            return std::nullopt;
        // The page counters only grow, and every connection reads the same ones.
        if (!first || client.EngineAtStart->Fetches < first->Fetches)
            first = client.EngineAtStart;
        if (!last || client.EngineAtEnd->Fetches > last->Fetches)
            last = client.EngineAtEnd;
        // One reading more than those in between is charged, so 3 readings in between take off 4
        // sample costs.
        readings = readings + client.EngineSampleCost * (client.EngineReadings + 1);
        inserts += client.EngineAtEnd->Inserts - client.EngineAtStart->Inserts;
    }
    // Empty only for an empty list, as a client lacking a reading has already returned none above.
    if (!first)
        return std::nullopt;
    TEngineCounters run = *last - *first - readings;
    // The difference above mixes the insert counts of possibly two connections, so the sum of each
    // client's own replaces it.
    run.Inserts = inserts;
    return run;
}

std::optional<TEngineCounters> EngineOverTheBlocks(const std::vector<ClientOutcome>& clients,
                                                   const std::vector<bool>& counted)
{
    // Each client's readings at the gates it reached, then at its end: the boundaries of its blocks.
    const auto boundary = [&](const ClientOutcome& client, std::size_t block) -> std::optional<TEngineCounters> {
        // A client with 3 gate readings has boundaries 0 to 2 at the gates and 3 at its end;
        // boundary 4 gives none.
        if (block < client.EngineAtBlocks.size())
            return client.EngineAtBlocks[block];
        return block == client.EngineAtBlocks.size() ? client.EngineAtEnd : std::nullopt;
    };
    // The latest of the clients' readings at a boundary, the page counters growing and shared by all;
    // the inserts summed, being each connection's own.
    const auto latest = [&](std::size_t block) -> std::optional<TEngineCounters> {
        std::optional<TEngineCounters> last;
        std::int64_t inserts = 0;
        for (const ClientOutcome& client : clients) {
            const std::optional<TEngineCounters> reading = boundary(client, block);
            // One client without a reading voids the boundary, since its inserts would be missing
            // from the sum.
            if (!reading)
                return std::nullopt;
            if (!last || reading->Fetches > last->Fetches)
                last = reading;
            inserts += reading->Inserts;
        }
        // Until here Inserts holds only the count of the client whose reading was latest.
        if (last)
            last->Inserts = inserts;
        return last;
    };
    TEngineCounters total;
    // Skipped blocks ask for no readings, so one missing there matters only if a counted block
    // shares that boundary. With counted false, true, only boundaries 1 and 2 are read.
    for (std::size_t block = 0; block < counted.size(); ++block) {
        if (!counted[block])
            continue;
        const std::optional<TEngineCounters> from = latest(block);
        const std::optional<TEngineCounters> to = latest(block + 1);
        if (!from || !to)
            return std::nullopt;
        // Each client read once more at the block's end.
        TEngineCounters readings;
        for (const ClientOutcome& client : clients)
            readings = readings + client.EngineSampleCost;
        total = total + (*to - *from - readings);
    }
    return total;
}
