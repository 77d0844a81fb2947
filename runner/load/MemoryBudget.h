#pragma once

#include "run/InsertRecord.h"

#include <cstdint>
#include <optional>
#include <string>

// What a load holds in memory while it runs, in all its processes: each distinct blob once, shared by
// every row and every client, each client's working memory (its connection, its thread, the engine's
// buffers for it), each process's own, and a record of every insert.
class MemoryBudget {
public:
    // Measured: a client beside a row of four 16 MiB blobs raised the peak by 1.3 MiB, the process's
    // own start-up and the engine's cache came to 37 MiB; both are rounded up generously.
    static constexpr std::uint64_t BytesPerClient = std::uint64_t{16} << 20;
    static constexpr std::uint64_t BytesOfTheProcess = std::uint64_t{64} << 20;

    // Each insert's record is held up to three times at the end of a run: by its client, in the run's
    // list of them all, and in the statistics' sorted copy of its times.
    static constexpr std::uint64_t BytesPerInsert = 3 * sizeof(InsertRecord);

    void Add(std::uint64_t payloadBytes, int clients);
    // Processes of the load's besides this one, each with its own start-up and engine: an
    // experiment's workers.
    void AddProcesses(int processes);
    // Inserts whose number is known before the run: a count's.
    void AddInserts(std::uint64_t inserts);
    std::uint64_t Needed() const;

    // How many inserts' records fit in what is left of available once the rest is held; none when
    // nothing is known of what is available.
    std::optional<std::uint64_t> InsertsThatFit(std::optional<std::uint64_t> available) const;

    // Raises LoadError when the load would need more than available, saying both figures;
    // with nothing known of what is available, nothing is refused.
    void Check(std::optional<std::uint64_t> available) const;

private:
    std::uint64_t payloadBytes_ = 0;
    std::uint64_t clients_ = 0;
    std::uint64_t inserts_ = 0;
    std::uint64_t processes_ = 1;
};
