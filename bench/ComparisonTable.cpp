#include "bench/ComparisonTable.h"

#include "bench/InterleavedComparison.h"
#include "bench/UnitClients.h"
#include "platform/db/ClientLibrary.h"
#include "tests/support/TestDatabase.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>

namespace {

// The figure that the tool must hold to: its time a row at most 5% above the native loop's.
constexpr double Target = 1.05;
// A block's median needs a few units of each client, however many rows they hold.
constexpr int MinimumBlockUnits = 5;

// "3.0.11" from the client library's "LI-V6.3.11.33637 Firebird 3.0" (a test build's is "LI-T…"): the
// embedded engine's, which is the client's. Through a server, the rows' engine is the server's.
std::string ClientVersion()
{
    const std::string library = ClientLibraryVersion();
    std::smatch match;
    if (std::regex_search(library, match, std::regex(R"([VT]\d+\.\d+\.(\d+)\.\d+ Firebird (\d+\.\d+))")))
        return match[2].str() + "." + match[1].str();
    return "?";
}

// Whether the interval decides the row against its target: the A/A row's is 1, the tool's 1.05.
std::string Decision(const BlockRatio& ratio, bool aa)
{
    if (!ratio.Low)
        return "no interval";
    if (aa)
        return *ratio.Low <= 1 && 1 <= *ratio.High ? "holds 1" : "misses 1";
    if (*ratio.High <= Target)
        return "holds 1.05";
    return *ratio.Low > Target ? "misses 1.05" : "undecided";
}

void PrintHeading()
{
    std::printf("%-7s %-9s %-21s %7s %9s %9s  %-23s %6s %6s %-13s  %s\n", "engine", "mode", "way of writing",
                "clients", "native_us", "tool_us", "ratio [95% CI]", "blocks", "±", "quartiles", "target");
    std::fflush(stdout);
}

void PrintRow(const std::string& engine, BenchMode mode, const std::string& way, int clients,
              const ComparisonResult& result, bool aa)
{
    const BlockRatio& r = result.Ratio;
    char ratio[64];
    if (r.Low)
        std::snprintf(ratio, sizeof ratio, "%.3f [%.3f, %.3f]", r.Ratio, *r.Low, *r.High);
    else
        std::snprintf(ratio, sizeof ratio, "%.3f", r.Ratio);
    char halfWidth[16] = "-";
    if (r.Low)
        std::snprintf(halfWidth, sizeof halfWidth, "%.3f", (*r.High - *r.Low) / 2);
    char quartiles[32];
    std::snprintf(quartiles, sizeof quartiles, "%.3f..%.3f", r.LowerQuartile, r.UpperQuartile);
    std::printf("%-7s %-9s %-21s %7d %9.0f %9.0f  %-23s %6zu %6s %-13s  %s\n", engine.c_str(), ModeName(mode),
                way.c_str(), clients, result.BaselineMedianUs, result.OtherMedianUs, ratio, r.Blocks, halfWidth,
                quartiles, Decision(r, aa).c_str());
    std::fflush(stdout);
}

}  // namespace

void RunComparisonTable(const BenchOptions& options, const std::function<TestDatabase(BenchMode)>& fresh)
{
    const std::string engine = ClientVersion();
    PrintHeading();
    for (BenchMode mode : options.Modes) {
        const auto freshOfMode = [&] { return fresh(mode); };
        const auto shapeOf = [&](const WayOfWriting& way, int clients) {
            return ComparisonShape{clients, options.Blocks,
                                   std::max(MinimumBlockUnits, options.BlockRows / way.UnitRows())};
        };
        // The native loop against itself at each client count: what the benchmark can tell apart there.
        const WayOfWriting window = WaysOfWriting().front();
        const auto native = [&](const TestDatabase& database) { return NativeClient(database, window); };
        for (int clients : options.ClientCounts) {
            std::fprintf(stderr, "==> %s, %s: A/A, the native loop against itself, %d client(s)\n", engine.c_str(),
                         ModeName(mode), clients);
            PrintRow(engine, mode, "A/A: native/native", clients,
                     CompareInBlocks(native, native, 1, shapeOf(window, clients), freshOfMode, 0.95), true);
        }
        for (const WayOfWriting& way : WaysOfWriting())
            for (int clients : options.ClientCounts) {
                std::fprintf(stderr, "==> %s, %s: %s, %d client(s)\n", engine.c_str(), ModeName(mode),
                             way.Name.c_str(), clients);
                const ComparisonResult result = CompareInBlocks(
                    [&](const TestDatabase& database) { return NativeClient(database, way); },
                    [&](const TestDatabase& database) { return ToolClient(database, way); }, way.UnitRows(),
                    shapeOf(way, clients), freshOfMode, 0.95);
                PrintRow(engine, mode, way.Name, clients, result, false);
            }
    }
}
