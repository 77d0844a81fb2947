/*
 * Takes the local time from a replaceable function held in one static, or from the system while
 * that function is empty.
 */
#include "platform/LocalClock.h"

#include <ctime>
#include <utility>

namespace {

std::function<LocalDateTime()>& TestClock()
{
    static std::function<LocalDateTime()> clock;
    return clock;
}

}  // namespace

LocalDateTime Now()
{
    if (const auto& clock = TestClock())
        return clock();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

void SetLocalClockForTesting(std::function<LocalDateTime()> clock)
{
    TestClock() = std::move(clock);
}
