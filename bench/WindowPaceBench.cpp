// The window's own time between two inserts, on the display it is given (scripts/bench.sh runs it
// under Xvfb, a real X server): runs of the real window into a fresh embedded database, each beside
// a native loop into a fresh database of its own that pauses between rows as long as the window did.
// Which of the two goes first alternates from run to run. Prints one table.
//
// The window's own time is what a user reads off its report: the average line, which spans the whole
// series, less the mean of its insert lines, less its 1 ms pause.

#include "bench/ReferenceLoop.h"
#include "bench/WindowRun.h"
#include "platform/WindowSystem.h"
#include "runner/stats/Percentiles.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

// The window's pause between two inserts.
constexpr double WindowPauseMs = 1.0;

double Mean(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// What one run of the window reported.
struct WindowRun {
    double averageMs = 0;
    std::vector<double> insertMs;

    double MeanInsertMs() const { return Mean(insertMs); }
    // The time a row spent between its insert's end and the next insert's start.
    double GapMs() const { return averageMs - MeanInsertMs(); }
};

// The figure of a report line: the number between its tab and its unit, in the locale's notation.
double LineFigure(const std::string& line)
{
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos)
        throw std::runtime_error("not a figure line: " + line);
    std::string figure = line.substr(tab + 1, line.find("ミリ秒") - tab - 1);
    std::ranges::replace(figure, ',', '.');
    return std::stod(figure);
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// Runs the window's Start with rows inserts into a fresh embedded database and reads its report.
WindowRun RunWindow(int rows)
{
    WindowRun run;
    for (const std::string& line : RunTheWindow(rows)) {
        if (line.find("回目Insert時間") != std::string::npos)
            run.insertMs.push_back(LineFigure(line));
        else if (StartsWith(line, "--- ") && line.find("の平均") != std::string::npos)
            run.averageMs = LineFigure(line);
    }
    if (run.insertMs.size() != static_cast<std::size_t>(rows))
        throw std::runtime_error("the window's run did not report every insert");
    return run;
}

// Inserts rows rows with the native loop into a fresh embedded database, pausing gapMs after each
// row as the window does; each row's time in milliseconds.
std::vector<double> RunNativeLoop(int rows, double gapMs)
{
    const TestDatabase database = TestDatabase::Embedded();
    ReferenceLoop loop(database, ReferenceLoop::IdTransaction::ReadWrite);
    std::vector<double> times;
    for (int row = 0; row < rows; ++row) {
        times.push_back(static_cast<double>(loop.InsertRow()) / 1000.0);
        std::this_thread::sleep_for(Milliseconds(gapMs));
    }
    return times;
}

// The mean of values without their lowest and highest tenth.
double TrimmedMean(std::vector<double> values)
{
    std::ranges::sort(values);
    const std::size_t cut = values.size() / 10;
    return std::accumulate(values.begin() + cut, values.end() - cut, 0.0) /
        static_cast<double>(values.size() - 2 * cut);
}

}  // namespace

int main(int argc, char* argv[])
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    const int rows = argc > 2 ? std::atoi(argv[2]) : 40;
    if (runs < 1 || rows < 10) {
        std::fprintf(stderr, "usage: WindowPaceBench [RUNS (>= 1) [ROWS (>= 10)]]\n");
        return 2;
    }
    // The window as its program makes it.
    PrepareWindowSystem();
    QApplication application(argc, argv);

    std::vector<double> averages;
    std::vector<double> meanInserts;
    std::vector<double> gaps;
    std::vector<double> ratios;
    for (int run = 0; run < runs; ++run) {
        std::fprintf(stderr, "==> run %d of %d\n", run + 1, runs);
        // The native loop takes the latest gap the window showed: its own run's when it goes second.
        std::vector<double> native;
        const bool windowFirst = run % 2 == 0;
        if (!windowFirst)
            native = RunNativeLoop(rows, gaps.back());
        const WindowRun window = RunWindow(rows);
        averages.push_back(window.averageMs);
        meanInserts.push_back(window.MeanInsertMs());
        gaps.push_back(window.GapMs());
        if (windowFirst)
            native = RunNativeLoop(rows, gaps.back());
        ratios.push_back(TrimmedMean(window.insertMs) / TrimmedMean(native));
    }

    std::printf("%-42s %9s  %s\n", "benchmark", "figure", "note");
    std::printf("%-42s %7.3fms  average line %.3f ms less mean insert %.3f ms less the %.0f ms pause; "
                "mean of %d runs of %d rows on %s (target <= 0.25 ms)\n",
                "window's own time between two inserts", Mean(gaps) - WindowPauseMs, Mean(averages),
                Mean(meanInserts), WindowPauseMs, runs, rows, qPrintable(QGuiApplication::platformName()));
    std::printf("%-42s %9.3f  median of the runs' ratios of trimmed means, the loop pausing %.3f ms a row "
                "(target <= 1.05)\n",
                "window insert / native loop at its pace", MedianOf(ratios), Mean(gaps));
    return 0;
}
