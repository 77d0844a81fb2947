// Benchmarks of the tool's insert path, run on demand (scripts/bench.sh), never as tests:
//  - the tool against a minimal native loop that writes the same way, for every way of writing and
//    client count, interleaved in short blocks as the runner's experiments are, with intervals and an
//    A/A row of the native loop against itself;
//  - the growth of the window's insert over a long run into one table;
//  - the runner's interleaved experiments made again and again: an A/A one over 6, 10 and 20 blocks,
//    whose 95% interval must hold 1.0 nearly always, and forced writes on against off, which must
//    differ every time.
// Progress goes to standard error, the tables of results to standard output as each is done.

#include "bench/BenchOptions.h"
#include "bench/ComparisonTable.h"
#include "bench/ExperimentRepeats.h"
#include "bench/TableGrowth.h"
#include "platform/MessageBox.h"
#include "runner/cli/OptionsError.h"
#include "tests/support/TestDatabase.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A fresh database holding T_BLOB and GEN_BLOB_ID: in a temporary folder, or on the test server that
// scripts/fbserver.sh started; forced writes as asked.
TestDatabase FreshDatabase(BenchMode mode, bool forcedWrites)
{
    std::optional<TestDatabase> database =
        mode == BenchMode::Embedded ? std::optional<TestDatabase>(TestDatabase::Embedded()) : TestDatabase::OnServer();
    if (!database)
        throw std::runtime_error("BLOB_TEST_SERVER is not set: start the test server with scripts/fbserver.sh");
    if (!forcedWrites)
        database->SetForcedWrites(false);
    return std::move(*database);
}

// The A/A experiment over 6, 10 and 20 blocks, whose interval's coverage must hold at each, and forced
// writes on against off, each made repeats times.
void RunExperiments(int repeats)
{
    const struct {
        const char* name;
        std::vector<std::string> vary;
        int blocks;
        const char* target;
    } experiments[] = {
        {"A/A: forced-writes=on,on, 6 blocks", {"forced-writes=on,on"}, 6, "at least 17 of 20 hold 1.0"},
        {"A/A: forced-writes=on,on, 10 blocks", {"forced-writes=on,on"}, 10, "at least 17 of 20 hold 1.0"},
        {"A/A: forced-writes=on,on, 20 blocks", {"forced-writes=on,on"}, 20, "at least 17 of 20 hold 1.0"},
        {"forced-writes=on,off, 20 blocks", {"forced-writes=on,off"}, 20, "none holds 1.0: different every time"},
    };
    std::printf("\n%-48s %8s %12s  %s\n", "experiment (embedded, 10 rows a cell in a block)", "repeats",
                "holding 1.0", "target");
    for (const auto& experiment : experiments) {
        std::fprintf(stderr, "==> experiments: %s\n", experiment.name);
        const RepeatsResult result =
            RepeatExperiment(experiment.vary, repeats, experiment.blocks, 10, [](int repeat, double low, double high) {
                std::fprintf(stderr, "  repeat %d: [%.3f, %.3f]\n", repeat, low, high);
            });
        std::printf("%-48s %8d %12d  %s\n", experiment.name, result.Repeats, result.HoldingOne, experiment.target);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // A failing InsertBlob shows its text in a message box; here there is no window to show it in.
    SetMessageBoxRecorderForTesting(
        [](const std::string& text) { std::fprintf(stderr, "message box: %s\n", text.c_str()); });
    std::optional<BenchOptions> options;
    try {
        options = ParseBenchOptions(argc, argv);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "InsertBench: %s (see InsertBench --help)\n", error.what());
        return 2;
    } catch (const OptionsError& error) {
        std::fprintf(stderr, "InsertBench: %s (see InsertBench --help)\n", error.what());
        return 2;
    }
    if (!options)
        return 0;
    try {
        const auto fresh = [&](BenchMode mode) { return FreshDatabase(mode, options->ForcedWrites); };
        if (options->Blocks > 0)
            RunComparisonTable(*options, fresh);
        if (options->GrowthRows > 0)
            for (BenchMode mode : options->GrowthModes)
                RunTableGrowth(mode, options->GrowthRows, [](BenchMode m) { return FreshDatabase(m, true); });
        if (options->ExperimentRepeats > 0)
            RunExperiments(options->ExperimentRepeats);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "InsertBench: %s\n", error.what());
        return 1;
    }
}
