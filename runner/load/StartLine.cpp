/*
 * A barrier for a single run: whichever call counts the last client in fixes the start and wakes
 * the waiters. Nothing resets the flags, so it cannot be used twice.
 */
#include "runner/load/StartLine.h"

#include <algorithm>

// Callers hold the mutex.
bool StartLine::AllIn() const
{
    return std::all_of(counted_.begin(), counted_.end(), [](bool counted) { return counted; });
}

void StartLine::CountIn(int client, bool withdrawn)
{
    const std::lock_guard lock(mutex_);
    const auto counted = counted_.begin() + client;
    if (*counted)
        return;
    *counted = true;
    withdrawn_ = withdrawn_ || withdrawn;
    if (AllIn()) {
        // Set under the lock before anyone is woken, so all waiters get the same time.
        if (!withdrawn_)
            start_ = std::chrono::steady_clock::now();
        everyoneIn_.notify_all();
    }
}

std::optional<std::chrono::steady_clock::time_point> StartLine::Arrive(int client)
{
    CountIn(client, false);
    return Await();
}

void StartLine::Withdraw(int client)
{
    CountIn(client, true);
}

std::optional<std::chrono::steady_clock::time_point> StartLine::Await()
{
    std::unique_lock lock(mutex_);
    everyoneIn_.wait(lock, [this] { return AllIn(); });
    return start_;
}
