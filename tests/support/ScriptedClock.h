#pragma once

#include "platform/TickCount.h"

#include <cstdint>
#include <vector>

// Puts the tick counter under a test's control while it lives: the readings follow the script, and
// once the script is used up every further reading is the last one plus step.
class ScriptedClock {
public:
    explicit ScriptedClock(std::vector<std::uint32_t> script, std::uint32_t step = 1)
        : script_(std::move(script)), step_(step)
    {
        SetTickCountForTesting([this] { return Next(); });
    }
    ~ScriptedClock() { SetTickCountForTesting({}); }
    ScriptedClock(const ScriptedClock&) = delete;
    ScriptedClock& operator=(const ScriptedClock&) = delete;

    std::size_t Readings() const { return readings_; }

private:
    std::uint32_t Next()
    {
        const std::uint32_t reading = readings_ < script_.size() ? script_[readings_] : last_ + step_;
        ++readings_;
        last_ = reading;
        return reading;
    }

    std::vector<std::uint32_t> script_;
    std::uint32_t step_;
    std::uint32_t last_ = 0;
    std::size_t readings_ = 0;
};
