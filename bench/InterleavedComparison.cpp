/*
 * Measures two ways of writing against each other by letting them alternate in short blocks, so
 * that slow changes in the machine fall on both. Each side is built in full, database, clients and
 * one uncounted unit per client, before any block runs. A block gathers the row times of all its
 * side's clients into one list, whose median feeds that block's ratio, while the same samples also
 * pile up in the side for the overall medians.
 */
#include "bench/InterleavedComparison.h"

#include "run/InsertRecord.h"
#include "runner/stats/Percentiles.h"
#include "tests/support/TestDatabase.h"

#include <barrier>
#include <exception>
#include <thread>
#include <vector>

namespace {

// A side's clients on their database, connected once.
struct Side {
    // Declared before the clients, so that it is destroyed after them.
    TestDatabase database;
    std::vector<std::unique_ptr<UnitClient>> clients;
    std::vector<std::int64_t> all;
};

Side MakeSide(const ClientMaker& make, int clients, const std::function<TestDatabase()>& fresh)
{
    Side side{fresh(), {}, {}};
    for (int i = 0; i < clients; ++i)
        side.clients.push_back(make(side.database));
    for (const auto& client : side.clients)
        client->WriteUnit();
    return side;
}

// One block of a side: every client writes units units, all starting together; a row's time by each.
std::vector<std::int64_t> RunBlock(Side& side, int units, std::int32_t unitRows)
{
    const std::size_t count = side.clients.size();
    std::vector<std::vector<std::int64_t>> samples(count);
    // One slot for each client, as in samples: a thread touches its own index only, so neither
    // vector needs a lock.
    std::vector<std::exception_ptr> failures(count);
    const auto write = [&](std::size_t client) {
        try {
            for (int unit = 0; unit < units; ++unit)
                samples[client].push_back(RowTimeUs(side.clients[client]->WriteUnit(), unitRows));
        } catch (...) {
            failures[client] = std::current_exception();
        }
    };
    if (count == 1) {
        write(0);
    } else {
        // Declared before the threads, which join when this scope ends, so the barrier outlives
        // every wait on it.
        std::barrier startTogether(static_cast<std::ptrdiff_t>(count));
        std::vector<std::jthread> threads;
        threads.reserve(count);
        for (std::size_t client = 0; client < count; ++client) {
            try {
                threads.emplace_back([&, client] {
                    startTogether.arrive_and_wait();
                    write(client);
                });
            } catch (...) {
                // The clients that did start must not wait for those that never will.
                for (std::size_t missing = client; missing < count; ++missing)
                    startTogether.arrive_and_drop();
                // Unwinding joins the threads already started before samples and failures, which
                // they write to, are destroyed.
                throw;
            }
        }
    }
    // All threads have joined by now; of several failures, the one of the lowest client index is
    // raised.
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    std::vector<std::int64_t> block;
    for (const auto& client : samples)
        block.insert(block.end(), client.begin(), client.end());
    side.all.insert(side.all.end(), block.begin(), block.end());
    return block;
}

}  // namespace

ComparisonResult CompareInBlocks(const ClientMaker& baseline, const ClientMaker& other, std::int32_t unitRows,
                                 const ComparisonShape& shape, const std::function<TestDatabase()>& fresh,
                                 double confidence)
{
    Side sides[] = {MakeSide(baseline, shape.Clients, fresh), MakeSide(other, shape.Clients, fresh)};
    std::vector<double> ratios;
    for (int block = 0; block < shape.Blocks; ++block) {
        double medians[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            // Block 0 runs side 0 then side 1, block 1 runs side 1 then side 0. The medians are
            // stored by side, not by turn, so the ratio below keeps its direction: 500 us for the
            // baseline and 600 us for the other give 1.2 in either order.
            const int side = (block + turn) % 2;
            medians[side] = MedianOf(RunBlock(sides[side], shape.BlockUnits, unitRows));
        }
        ratios.push_back(medians[1] / medians[0]);
    }
    return {MedianOfBlockRatios(ratios, confidence), MedianOf(sides[0].all), MedianOf(sides[1].all)};
}
