#include "bench/NativeClients.h"

#include "bench/ReferenceLoop.h"

#include <algorithm>
#include <barrier>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// One client's part of a run, written by its own thread only.
struct ClientTally {
    std::int64_t rows = 0;
    Clock::time_point lastEnd;
    std::exception_ptr failure;
};

// Inserts until the row under way at the deadline has ended; the check comes after each row, so that
// a client stops exactly where the tool's clients do.
void InsertUntil(ReferenceLoop& loop, Clock::time_point deadline, std::chrono::microseconds pause,
                 ClientTally& tally)
{
    for (;;) {
        loop.InsertRow();
        ++tally.rows;
        tally.lastEnd = Clock::now();
        if (tally.lastEnd + pause >= deadline)
            return;
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace

ClientsRun RunNativeClients(const TestDatabase& database, const ClientLoad& load)
{
    // Connected on this thread, so that a client that cannot connect raises before any thread runs.
    std::vector<std::unique_ptr<ReferenceLoop>> loops;
    for (int i = 0; i < load.Clients; ++i)
        loops.push_back(std::make_unique<ReferenceLoop>(database, ReferenceLoop::IdTransaction::ReadWrite));

    Clock::time_point start;
    // The last client to arrive reads the common start before any of them is let go.
    std::barrier startTogether(load.Clients, [&start]() noexcept { start = Clock::now(); });
    std::vector<ClientTally> tallies(loops.size());
    {
        std::vector<std::jthread> clients;
        for (std::size_t i = 0; i < loops.size(); ++i)
            clients.emplace_back([&, i] {
                startTogether.arrive_and_wait();
                try {
                    InsertUntil(*loops[i], start + load.Duration, load.Pause, tallies[i]);
                } catch (...) {
                    tallies[i].failure = std::current_exception();
                }
            });
    }

    ClientsRun run;
    Clock::time_point lastEnd = start;
    for (const ClientTally& tally : tallies) {
        if (tally.failure)
            std::rethrow_exception(tally.failure);
        run.Rows += tally.rows;
        lastEnd = std::max(lastEnd, tally.lastEnd);
    }
    run.Wall = std::chrono::duration_cast<std::chrono::microseconds>(lastEnd - start);
    return run;
}
