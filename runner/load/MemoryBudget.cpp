/*
 * Adds up what a load will hold in memory and sets the sum against what is available. The adding
 * methods only accumulate, so they must come before the questions, which answer from the sums as
 * they stand at the call.
 */
#include "runner/load/MemoryBudget.h"

#include "runner/load/Payload.h"

#include <cstdio>

namespace {

std::string Mebibytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(bytes) / (1 << 20));
    return text;
}

}  // namespace

void MemoryBudget::Add(std::uint64_t payloadBytes, int clients)
{
    payloadBytes_ += payloadBytes;
    clients_ += static_cast<std::uint64_t>(clients);
}

void MemoryBudget::AddProcesses(int processes)
{
    processes_ += static_cast<std::uint64_t>(processes);
}

void MemoryBudget::AddInserts(std::uint64_t inserts)
{
    inserts_ += inserts;
}

std::uint64_t MemoryBudget::Needed() const
{
    // One process with one client and 64 MiB of blobs needs 64 + 64 + 16 = 144 MiB before any
    // insert records.
    return processes_ * BytesOfTheProcess + payloadBytes_ + clients_ * BytesPerClient + inserts_ * BytesPerInsert;
}

std::optional<std::uint64_t> MemoryBudget::InsertsThatFit(std::optional<std::uint64_t> available) const
{
    if (!available)
        return std::nullopt;
    // The comparison comes first because the unsigned difference would wrap around to a huge
    // number when the load needs more than there is.
    return *available > Needed() ? (*available - Needed()) / BytesPerInsert : 0;
}

void MemoryBudget::Check(std::optional<std::uint64_t> available) const
{
    if (!available || Needed() <= *available)
        return;
    std::string parts = "its blobs " + Mebibytes(payloadBytes_) + ", held once, and " +
        Mebibytes(BytesPerClient) + " for each of " + std::to_string(clients_) + " client(s)";
    // The count starts at 1, so this part is named only once AddProcesses has added to it; the
    // total holds the first process's share either way.
    if (processes_ > 1)
        parts += ", " + Mebibytes(BytesOfTheProcess) + " for each of " + std::to_string(processes_) +
            " processes";
    if (inserts_ > 0)
        parts += ", and " + std::to_string(BytesPerInsert) + " bytes for each of " +
            std::to_string(inserts_) + " inserts' records";
    throw LoadError("the load needs about " + Mebibytes(Needed()) + " of memory (" + parts +
                    "), more than the " + Mebibytes(*available) + " available");
}
