// The report box under load, run on demand (scripts/bench.sh): the cost of appending report lines
// late in a long run against early in it, and the peak memory of a whole run of the real window.
// Runs on Qt's offscreen platform; prints one table.

#include "app/Form_Main.h"
#include "bench/WindowRun.h"
#include "run/RunReport.h"

#include <QApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

// Appends lines report lines to a fresh window and returns the time of the first and of the last
// thousand appends.
std::pair<double, double> AppendCosts(int lines)
{
    TF_Main window;
    window.show();
    constexpr int Window = 1000;
    Clock::duration first{};
    Clock::duration last{};
    for (int index = 0; index < lines; ++index) {
        const auto start = Clock::now();
        window.AppendReportLine(RunReport::InsertLine(index, 5));
        QCoreApplication::processEvents();
        const auto spent = Clock::now() - start;
        if (index < Window)
            first += spent;
        if (index >= lines - Window)
            last += spent;
    }
    return {Microseconds(first), Microseconds(last)};
}

// Runs the window's Start with count inserts into a fresh embedded database; the peak resident
// memory of the process afterwards, in megabytes.
double PeakMemoryOfARun(int count)
{
    RunTheWindow(count);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char* argv[])
{
    const int lines = argc > 1 ? std::atoi(argv[1]) : 30000;
    const int runRows = argc > 2 ? std::atoi(argv[2]) : 10000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    std::fprintf(stderr, "==> appending %d report lines\n", lines);
    const auto [first, last] = AppendCosts(lines);
    std::fprintf(stderr, "==> a run of %d inserts in the window\n", runRows);
    const double peak = PeakMemoryOfARun(runRows);

    std::printf("%-34s %12s %12s %7s  %s\n", "benchmark", "first", "last", "ratio", "note");
    std::printf("%-34s %10.0fus %10.0fus %7.3f  last/first 1000 of %d appends (target <= 1.5)\n",
                "report box appends", first, last, last / first, lines);
    std::printf("%-34s %12s %10.1fMB %7s  peak resident memory, run of %d rows (target < 200 MB)\n",
                "window run memory", "", peak, "", runRows);
    return 0;
}
