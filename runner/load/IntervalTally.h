#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

// The figures of the committed inserts that ended in one interval of a run, warm-up left out.
struct IntervalFigures {
    std::chrono::steady_clock::time_point Start;
    std::chrono::steady_clock::time_point End;
    std::int64_t Count = 0;
    std::int64_t SumUs = 0;
    // Of the times in microseconds; a double holds it without overflow.
    double SumSquaresUs = 0;
    std::int64_t MinUs = 0;
    std::int64_t MaxUs = 0;
    std::int64_t CommitSumUs = 0;
    std::vector<std::int64_t> TimesUs;
    // Warm-up inserts that ended in the interval, which no other figure counts.
    std::int64_t WarmUps = 0;
};

// The inserts of several clients gathered interval by interval while the run goes, each counted in the
// interval in which it ended. An interval is handed out only when no insert can still end in it: every
// client is past its end or done, so the intervals add up exactly to the run.
class IntervalTally {
public:
    using Clock = std::chrono::steady_clock;

    explicit IntervalTally(int clients) : clients_(static_cast<std::size_t>(clients)) { }

    // client counts from 0.
    void InsertBegins(int client);
    void InsertEnded(int client, Clock::time_point ended, std::int64_t totalUs,
                     std::optional<std::int64_t> commitUs, bool committed, bool warmUp);
    void ClientDone(int client);

    // Waits until every client is done or until the interval ending at end can be handed out, and
    // hands it out (from start); none when every client was done first.
    std::optional<IntervalFigures> Take(Clock::time_point start, Clock::time_point end);
    // Everything not handed out yet, once every client is done, as the interval from start to now.
    IntervalFigures TakeRest(Clock::time_point start);

private:
    struct Ended {
        Clock::time_point At;
        std::int64_t TotalUs;
        std::int64_t CommitUs;
        bool WarmUp;
    };
    struct Client {
        // The start of the insert under way, whose end is not in yet.
        std::optional<Clock::time_point> InsertBegan;
        bool Done = false;
    };

    bool AllDone() const;
    bool PastOrDone(Clock::time_point end) const;
    // Moves the ended inserts before end into figures.
    IntervalFigures Collect(Clock::time_point start, Clock::time_point end);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Client> clients_;
    std::vector<Ended> pending_;
};
