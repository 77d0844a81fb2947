#pragma once

#include "runner/experiment/ExperimentPlan.h"
#include "runner/load/ProgressTicker.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// What an experiment says on standard error as it goes: its cells and blocks before the first, how
// long the first took and what that makes of the whole, and on a terminal a progress line of the
// block and the cell under way with the time left.
class ExperimentProgress {
public:
    // Says nothing when quiet; draws the progress line only onTerminal, or writes it as a line of its
    // own every reportEvery when that is set (--report-interval), terminal or not.
    ExperimentProgress(const ExperimentPlan& plan, bool onTerminal, bool quiet,
                       std::optional<std::chrono::microseconds> reportEvery = std::nullopt);

    // On the scheduler's thread, the one that makes and ends the ticker: the turn of cell in block
    // begins, or with block past the last, the experiment is over.
    void Turn(int block, std::size_t cell);
    void End();

private:
    std::string Line();

    const ExperimentPlan& plan_;
    const bool onTerminal_;
    const bool quiet_;
    const std::optional<std::chrono::microseconds> reportEvery_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point started_;
    std::optional<std::chrono::steady_clock::duration> firstBlock_;
    // -1 before the first block.
    int block_ = -1;
    std::size_t cell_ = 0;
    // Last, so that it ends before what its line reads.
    std::unique_ptr<ProgressTicker> ticker_;
};
