#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

// Where the clients of a run wait for each other, so that they start inserting together: the start
// is the moment the last one arrives. A client that could not connect withdraws, and then none starts.
class StartLine {
public:
    explicit StartLine(int clients) : counted_(static_cast<std::size_t>(clients), false) { }

    // client counts from 0, and counts once: a client that withdraws after arriving changes nothing.
    // Waits until every client has arrived or withdrawn: the common start, or none when one withdrew.
    std::optional<std::chrono::steady_clock::time_point> Arrive(int client);
    void Withdraw(int client);
    // The same answer for an onlooker, which does not count as a client.
    std::optional<std::chrono::steady_clock::time_point> Await();

private:
    // Counts client in and wakes the others once all are in.
    void CountIn(int client, bool withdrawn);
    bool AllIn() const;

    std::mutex mutex_;
    std::condition_variable everyoneIn_;
    std::vector<bool> counted_;
    bool withdrawn_ = false;
    std::optional<std::chrono::steady_clock::time_point> start_;
};
