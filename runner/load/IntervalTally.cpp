/*
 * Collects finished inserts from the client threads and hands them to one reporting thread as
 * interval figures. Clients mark each insert's begin and end, and finally that they are done; Take
 * waits until an interval can gain no more inserts, then sums it up. The clients' states and the
 * pending inserts are guarded by mutex_, and changed_ wakes the waiting reporter.
 */
#include "runner/load/IntervalTally.h"

#include <algorithm>

void IntervalTally::InsertBegins(int client)
{
    const std::lock_guard lock(mutex_);
    // The time is read under the lock, so a client that Take saw idle after an interval's end
    // cannot later record a begin before that end.
    clients_[static_cast<std::size_t>(client)].InsertBegan = Clock::now();
}

void IntervalTally::InsertEnded(int client, Clock::time_point ended, std::int64_t totalUs,
                                std::optional<std::int64_t> commitUs, bool committed, bool warmUp)
{
    {
        const std::lock_guard lock(mutex_);
        // Clearing the begin and adding the insert share one lock; otherwise Take could see an
        // idle client whose insert is not yet pending.
        clients_[static_cast<std::size_t>(client)].InsertBegan.reset();
        if (committed)
            pending_.push_back({ended, totalUs, commitUs.value_or(0), warmUp});
    }
    changed_.notify_all();
}

void IntervalTally::ClientDone(int client)
{
    {
        const std::lock_guard lock(mutex_);
        clients_[static_cast<std::size_t>(client)] = {std::nullopt, true};
    }
    changed_.notify_all();
}

// Takes no lock itself; the callers hold mutex_.
bool IntervalTally::AllDone() const
{
    return std::all_of(clients_.begin(), clients_.end(), [](const Client& client) { return client.Done; });
}

// A client between inserts starts its next one later than now, and an insert begun at or after end
// ends after it: neither can add to the interval any more.
bool IntervalTally::PastOrDone(Clock::time_point end) const
{
    return std::all_of(clients_.begin(), clients_.end(), [end](const Client& client) {
        return client.Done || !client.InsertBegan || *client.InsertBegan >= end;
    });
}

std::optional<IntervalFigures> IntervalTally::Take(Clock::time_point start, Clock::time_point end)
{
    std::unique_lock lock(mutex_);
    // First sleeps out the interval, then waits for inserts begun before its end. One begun at 9.8
    // s holds back an interval ending at 10 s until it is reported, even if it then counts in the
    // next.
    changed_.wait_until(lock, end, [this] { return AllDone(); });
    changed_.wait(lock, [&] { return AllDone() || PastOrDone(end); });
    // Whatever is pending stays for TakeRest.
    if (AllDone())
        return std::nullopt;
    return Collect(start, end);
}

IntervalFigures IntervalTally::TakeRest(Clock::time_point start)
{
    const std::lock_guard lock(mutex_);
    // The open end takes in all that is pending; End is then set to now, so that rates use a real
    // length.
    IntervalFigures rest = Collect(start, Clock::time_point::max());
    rest.End = Clock::now();
    return rest;
}

IntervalFigures IntervalTally::Collect(Clock::time_point start, Clock::time_point end)
{
    IntervalFigures figures;
    figures.Start = start;
    figures.End = end;
    // No lower bound is needed, because earlier intervals have already removed their inserts.
    const auto inInterval = [end](const Ended& insert) { return insert.At < end; };
    for (const Ended& insert : pending_) {
        if (!inInterval(insert))
            continue;
        if (insert.WarmUp) {
            ++figures.WarmUps;
            continue;
        }
        figures.MinUs = figures.Count == 0 ? insert.TotalUs : std::min(figures.MinUs, insert.TotalUs);
        figures.MaxUs = std::max(figures.MaxUs, insert.TotalUs);
        ++figures.Count;
        figures.SumUs += insert.TotalUs;
        figures.SumSquaresUs += static_cast<double>(insert.TotalUs) * static_cast<double>(insert.TotalUs);
        figures.CommitSumUs += insert.CommitUs;
        figures.TimesUs.push_back(insert.TotalUs);
    }
    // Removes warm-ups as well, so nothing is counted twice.
    std::erase_if(pending_, inInterval);
    return figures;
}
