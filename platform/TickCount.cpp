/*
 * Answers from the test's clock while one is set, else from steady_clock, whose milliseconds the
 * cast reduces modulo 2^32: 4294967297 reads as 1.
 */
#include "platform/TickCount.h"

#include <chrono>

namespace {

std::function<std::uint32_t()> testClock;

}  // namespace

std::uint32_t GetTickCount()
{
    if (testClock)
        return testClock();
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

void SetTickCountForTesting(std::function<std::uint32_t()> clock)
{
    testClock = std::move(clock);
}
