/*
 * Lets the client threads of one cell insert in blocks that a scheduler thread opens one at a
 * time. A client notes its block and waits until opened_ has passed that number; the scheduler
 * waits until the clients stand at the gate numbered opened_ or have ended. One condition variable
 * serves both sides, so notifications go to all, and mutex_ guards the shared state.
 */
#include "runner/load/BlockGate.h"

#include <algorithm>
#include <chrono>

void BlockGate::BeforeInsert(int client, int index, const std::atomic<bool>& stop)
{
    if (index % blockRows_ != 0)
        return;
    // With blocks of 50 rows, index 100 gives block 2, which may go on once opened_ is 3.
    const int block = index / blockRows_;
    std::unique_lock lock(mutex_);
    Client& self = clients_[static_cast<std::size_t>(client)];
    self.Block = block;
    self.Waiting = true;
    changed_.notify_all();
    // The stop flag is set from a signal's thread, which cannot notify: it is looked at now and then.
    while (opened_ <= block && !stop.load())
        changed_.wait_for(lock, std::chrono::milliseconds(50));
    self.Waiting = false;
}

void BlockGate::ClientEnded(int client)
{
    const std::lock_guard lock(mutex_);
    clients_[static_cast<std::size_t>(client)].Ended = true;
    changed_.notify_all();
}

void BlockGate::HandOver(int client, std::vector<InsertRecord> records)
{
    const std::lock_guard lock(mutex_);
    std::vector<InsertRecord>& held = handedOver_[static_cast<std::size_t>(client)];
    if (held.empty())
        held = std::move(records);
    else
        held.insert(held.end(), records.begin(), records.end());
}

std::vector<std::vector<InsertRecord>> BlockGate::TakeRecords()
{
    const std::lock_guard lock(mutex_);
    std::vector<std::vector<InsertRecord>> taken(handedOver_.size());
    taken.swap(handedOver_);
    return taken;
}

bool BlockGate::AllWaitingOrEnded() const
{
    return std::all_of(clients_.begin(), clients_.end(), [this](const Client& client) {
        return client.Ended || (client.Waiting && client.Block == opened_);
    });
}

void BlockGate::AwaitReady()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return AllWaitingOrEnded(); });
}

void BlockGate::RunBlock()
{
    std::unique_lock lock(mutex_);
    // Clients still marked Waiting at the old gate stop counting as ready here, as their Block is
    // now one below opened_; so the wait below cannot end before they have run.
    ++opened_;
    changed_.notify_all();
    // Done when every client waits at the gate of the block after it, or has ended.
    changed_.wait(lock, [this] { return AllWaitingOrEnded(); });
}

void BlockGate::Release()
{
    const std::lock_guard lock(mutex_);
    // Far above a run's block numbers, so no gate holds a client any more.
    opened_ = 1 << 30;
    changed_.notify_all();
}
