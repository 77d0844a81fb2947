#pragma once

#include <cstdint>
#include <functional>

// Milliseconds of the monotonic clock as an unsigned 32-bit count that wraps to zero after 2^32 ms.
// Durations are differences of two readings in unsigned 32-bit arithmetic, which a wrap between the
// readings does not disturb.
std::uint32_t GetTickCount();

// Makes GetTickCount answer clock, so that a test can script the readings (or place a wrap where it
// wants one); an empty function restores the real counter.
void SetTickCountForTesting(std::function<std::uint32_t()> clock);
