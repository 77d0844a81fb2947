#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

// Gives up the processor for at least milliseconds.
inline void Sleep(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
