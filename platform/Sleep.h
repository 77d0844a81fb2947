#pragma once

#include <cstdint>

// Gives up the processor for at least milliseconds, overrunning them as little as the system allows.
void Sleep(std::uint32_t milliseconds);
