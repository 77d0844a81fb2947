#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

// A progress line on a terminal, redrawn four times a second by a thread of its own from what text
// says at that moment, and wiped when the ticker goes. It is the line's one writer: nothing else may
// write to the terminal meanwhile. Lasting, it writes a line of its own every period instead, on
// any stream, the first one period after it starts.
class ProgressTicker {
public:
    enum class Lines { Rewritten, Lasting };

    ProgressTicker(std::ostream& terminal, std::function<std::string()> text,
                   std::chrono::microseconds period = std::chrono::milliseconds(250),
                   Lines lines = Lines::Rewritten);
    ~ProgressTicker();
    ProgressTicker(const ProgressTicker&) = delete;
    ProgressTicker& operator=(const ProgressTicker&) = delete;

private:
    std::ostream& terminal_;
    const Lines lines_;
    std::jthread drawing_;
};
