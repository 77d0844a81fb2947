#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <thread>

// A progress line on a terminal, redrawn four times a second by a thread of its own from what text
// says at that moment, and wiped when the ticker goes. It is the line's one writer: nothing else may
// write to the terminal meanwhile.
class ProgressTicker {
public:
    ProgressTicker(std::ostream& terminal, std::function<std::string()> text);
    ~ProgressTicker();
    ProgressTicker(const ProgressTicker&) = delete;
    ProgressTicker& operator=(const ProgressTicker&) = delete;

private:
    std::ostream& terminal_;
    std::jthread drawing_;
};
