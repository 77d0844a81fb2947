/*
 * Times one client's inserts into a table that keeps growing and compares the median of an early
 * window with that of a late one. A native control client writes blocks to a separate database
 * during both windows, so its own change between them measures the machine and not the table.
 * Dividing the first ratio by the second leaves the growth net of drift, which is printed beside
 * the target but not enforced.
 */
#include "bench/TableGrowth.h"

#include "bench/UnitClients.h"
#include "runner/stats/Percentiles.h"
#include "tests/support/TestDatabase.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The growth may reach 1.20 over 20,000 rows: a table's pages and indices grow, a row does not.
constexpr double Target = 1.20;
constexpr int WindowRows = 500;
constexpr int ControlBlockRows = 50;

}  // namespace

void RunTableGrowth(BenchMode mode, int rows, const std::function<TestDatabase(BenchMode)>& fresh)
{
    // Row 0 is the warm-up, so rows - 1 are left to share and halving them keeps the windows
    // apart. With 20,000 rows the window is 500: rows 1 to 500 and 19,500 to 19,999. With 101 rows
    // it is 50: rows 1 to 50 and 51 to 100.
    const int window = std::min(WindowRows, (rows - 1) / 2);
    const int controlBlock = std::min(ControlBlockRows, window);
    std::fprintf(stderr, "==> growth, %s: %d rows\n", ModeName(mode), rows);
    const WayOfWriting windowsInsert = WaysOfWriting().front();
    const TestDatabase growthDatabase = fresh(mode);
    const TestDatabase controlDatabase = fresh(mode);
    const auto tool = ToolClient(growthDatabase, windowsInsert);
    const auto control = NativeClient(controlDatabase, windowsInsert);
    // Each one's first row also pays for once-only work.
    tool->WriteUnit();
    control->WriteUnit();

    std::vector<std::int64_t> first, last, controlFirst, controlLast;
    for (int row = 1; row < rows; ++row) {
        const bool inFirst = row <= window;
        const bool inLast = row >= rows - window;
        const std::int64_t us = tool->WriteUnit();
        if (inFirst)
            first.push_back(us);
        if (inLast)
            last.push_back(us);
        // Position in the window from 0, so a control block follows each full controlBlock of tool
        // rows: with 500 and 50, after rows 50, 100 and so on, ten blocks and 500 control rows in
        // each window.
        const int inWindow = inLast ? row - (rows - window) : row - 1;
        if ((inFirst || inLast) && (inWindow + 1) % controlBlock == 0)
            for (int i = 0; i < controlBlock; ++i)
                (inLast ? controlLast : controlFirst).push_back(control->WriteUnit());
        if (row % 5000 == 0)
            std::fprintf(stderr, "  %d rows\n", row);
    }
    const double growth = MedianOf(last) / MedianOf(first);
    const double drift = MedianOf(controlLast) / MedianOf(controlFirst);
    std::printf("\n%-9s %7s %13s %12s %7s %7s %7s  %s\n", "mode", "rows", "first_med_us", "last_med_us", "growth",
                "drift", "net", "target");
    std::printf("%-9s %7d %13.0f %12.0f %7.3f %7.3f %7.3f  last %d rows over the first, net of the machine's "
                "drift (at most %.2f)\n",
                ModeName(mode), rows, MedianOf(first), MedianOf(last), growth, drift, growth / drift, window,
                Target);
    std::fflush(stdout);
}
