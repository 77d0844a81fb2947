/*
 * Turns a load shape and the clients' common start into answers about single inserts: when one may
 * begin, whether it warms up, when the client stops. No progress is kept here, so the caller
 * passes index, measured count and time with each call. Start must come first, because the times
 * are offsets from start_.
 */
#include "runner/load/ClientPacing.h"

#include <limits>

std::int32_t ClientPacing::InsertCount() const
{
    if (shape_.Duration || shape_.WarmupDuration)
        return std::numeric_limits<std::int32_t>::max();
    // A count and a warm-up count that will not fit are as good as unbounded.
    const std::int64_t count = std::int64_t{shape_.Count} + shape_.WarmupCount;
    return static_cast<std::int32_t>(std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

std::optional<ClientPacing::Clock::time_point> ClientPacing::WarmupEnd() const
{
    if (!shape_.WarmupDuration)
        return std::nullopt;
    return start_ + *shape_.WarmupDuration;
}

bool ClientPacing::WarmingUp(std::int32_t index, Clock::time_point startsAt) const
{
    const std::optional<Clock::time_point> warmupEnd = WarmupEnd();
    return index < shape_.WarmupCount || (warmupEnd && startsAt < *warmupEnd);
}

std::optional<ClientPacing::Clock::time_point> ClientPacing::Scheduled(std::int32_t index) const
{
    if (!shape_.Rate)
        return std::nullopt;
    // The clients take their turns one after another, so the rows are spread evenly over them all.
    const double slot = static_cast<double>(client_) + static_cast<double>(index) * shape_.Clients;
    // With 4 clients at 100 a second, client 1's insert 2 takes slot 1 + 2 * 4 = 9, due 90 ms
    // after the start.
    return start_ +
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(slot / *shape_.Rate));
}

ClientPacing::Clock::time_point ClientPacing::NextStart(std::int32_t index, Clock::time_point now) const
{
    // A client behind its schedule starts at once. With a rate set, Pause plays no part.
    if (const std::optional<Clock::time_point> scheduled = Scheduled(index))
        return std::max(*scheduled, now);
    return now + shape_.Pause;
}

bool ClientPacing::Done(std::int32_t index, std::int32_t measured, Clock::time_point nextStart) const
{
    if (const std::optional<Clock::time_point> deadline = Deadline())
        return nextStart >= *deadline;
    // Reaching Count is not enough while the next insert still warms up: with Count 0 and
    // WarmupCount 5, inserts 0 to 4 are still made.
    return measured >= shape_.Count && !WarmingUp(index, nextStart);
}

std::optional<ClientPacing::Clock::time_point> ClientPacing::Deadline() const
{
    if (!shape_.Duration)
        return std::nullopt;
    return start_ + shape_.WarmupDuration.value_or(std::chrono::microseconds(0)) + *shape_.Duration;
}
