/*
 * Tells on standard error how an experiment goes: the constructor announces the cells and blocks,
 * Turn notes where the run is and makes or drops the ticker, and Line words that state for it.
 * block_, cell_ and started_ pass from Turn to Line under mutex_. End drops a ticker that is still
 * there when the turns stopped before the last planned block.
 */
#include "runner/experiment/ExperimentProgress.h"

#include "platform/TerminalText.h"
#include "runner/identity/ProgramName.h"
#include "runner/report/ReportText.h"

#include <algorithm>
#include <iostream>

ExperimentProgress::ExperimentProgress(const ExperimentPlan& plan, bool onTerminal, bool quiet,
                                       std::optional<std::chrono::microseconds> reportEvery)
    : plan_(plan), onTerminal_(onTerminal), quiet_(quiet), reportEvery_(reportEvery)
{
    if (quiet_)
        return;
    std::string cells;
    for (const ExperimentCell& cell : plan.Cells)
        cells += (cells.empty() ? "" : ", ") + EscapeControls(cell.Name);
    std::cerr << MessagePrefix << plan.Cells.size() << " cells, " << plan.Blocks << " blocks of "
              << plan.BlockRows << " rows a client, the first cell the baseline: " << cells << std::endl;
}

void ExperimentProgress::Turn(int block, std::size_t cell)
{
    {
        // Released before ticker_ is touched below, as Line takes the same mutex.
        const std::lock_guard lock(mutex_);
        // The clock starts with the first block, once every cell has connected.
        if (block_ < 0)
            started_ = std::chrono::steady_clock::now();
        block_ = block;
        cell_ = cell;
    }
    // Block 1 beginning, or the end of a one-block plan, means that block 0 is done: at 2.5 s and
    // 10 blocks the estimate is 25 s.
    if (block == 1 && !firstBlock_ && !quiet_) {
        firstBlock_ = std::chrono::steady_clock::now() - started_;
        if (!reportEvery_)
            ticker_.reset();
        const double seconds = std::chrono::duration<double>(*firstBlock_).count();
        std::cerr << MessagePrefix
                  << Format("the first block took %.1f s: the experiment takes about %.0f s", seconds,
                            seconds * plan_.Blocks)
                  << std::endl;
    }
    if (block >= plan_.Blocks)
        ticker_.reset();
    else if (reportEvery_ && !ticker_)
        ticker_ = std::make_unique<ProgressTicker>(
            std::cerr, [this] { return MessagePrefix + Line(); }, *reportEvery_,
            ProgressTicker::Lines::Lasting);
    else if (onTerminal_ && !ticker_)
        ticker_ = std::make_unique<ProgressTicker>(std::cerr, [this] { return Line(); });
}

void ExperimentProgress::End()
{
    ticker_.reset();
}

std::string ExperimentProgress::Line()
{
    const std::lock_guard lock(mutex_);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::string left;
    // With 30 s gone in block_ 2 of 10, 30 / 2 * 10 - 30 leaves 120 s; block 0 has nothing to
    // divide by.
    if (block_ > 0)
        left = Format(", about %.0f s left", std::max(0.0, elapsed / block_ * plan_.Blocks - elapsed));
    const std::string cell = cell_ < plan_.Cells.size() ? EscapeControls(plan_.Cells[cell_].Name) : "";
    return Format("block %d of %d, cell %s  %.0f s%s", block_ + 1, plan_.Blocks, cell.c_str(), elapsed,
                  left.c_str());
}
