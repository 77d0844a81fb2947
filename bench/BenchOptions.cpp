/*
 * Turns InsertBench's command line into a BenchOptions. The defaults come from the struct and are
 * adjusted by the environment; the option library then collects raw texts, and only the texts
 * actually given are converted and put over the defaults. Conversion checks the values against the
 * runner's limits or the benchmark's own, which admit 0 where it means skipping a part. The usage
 * text is built from the same defaults and limits, so it follows them when they change.
 */
#include "bench/BenchOptions.h"

#include "runner/cli/OptionValues.h"
#include "runner/cli/OptionsError.h"
#include "runner/cli/ValueLimits.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>

namespace {

// The benchmark's own bounds, where the runner has none of the same value.
constexpr ValueLimit GrowthRows{0, 10000000, "rows", "ten million rows take hours", nullptr};
constexpr ValueLimit Repeats{0, 1000, "repeats", "a thousand repeats take days", nullptr};
// The runner's bounds of an experiment's blocks, and 0, which skips the comparisons.
constexpr ValueLimit ComparisonBlocks{0, Limits::Blocks.Most, Limits::Blocks.Unit, Limits::Blocks.Reason, nullptr};

// Matches each item exactly, so "Embedded" is refused. Order and repetitions are kept:
// "server,embedded" runs the server first, and a mode named twice is compared twice. The name
// serves only the error message.
std::vector<BenchMode> ParseModes(const std::string& name, const std::string& list)
{
    std::vector<BenchMode> modes;
    for (const std::string& mode : Split(list, ',')) {
        if (mode == "embedded")
            modes.push_back(BenchMode::Embedded);
        else if (mode == "server")
            modes.push_back(BenchMode::Server);
        else
            throw OptionsError(name + " is a list of embedded and server, not \"" + mode + "\"");
    }
    return modes;
}

// Writes the modes in the form that ParseModes reads, so the default shown in the usage can be
// typed back as a value. The comma is skipped while the text is still empty.
std::string ModesText(const std::vector<BenchMode>& modes)
{
    std::string text;
    for (BenchMode mode : modes)
        text += (text.empty() ? "" : ",") + std::string(ModeName(mode));
    return text;
}

std::string CountsText(const std::vector<int>& counts)
{
    std::string text;
    for (int count : counts)
        text += (text.empty() ? "" : ",") + std::to_string(count);
    return text;
}

const char* const Description =
    "Holds the tool's insert path to a minimal native loop on Firebird's client API, for every way of\n"
    "writing and client count, each side on a fresh database, the two taking turns in short blocks as\n"
    "the runner's experiments do: a row's ratio tool/native with its 95% interval, and an A/A row of\n"
    "the native loop against itself that shows the benchmark's own resolution. Then the growth of the\n"
    "window's insert over a long run, and the runner's experiments made again and again. Progress goes\n"
    "to standard error, the tables to standard output. The engine is the client library's: run it\n"
    "with a runtime's FIREBIRD and LD_LIBRARY_PATH, as scripts/bench.sh does for each one.";

}  // namespace

// The result is a string literal, valid for the whole run, so callers can hand it straight to
// printf.
const char* ModeName(BenchMode mode)
{
    return mode == BenchMode::Embedded ? "embedded" : "server";
}

std::optional<BenchOptions> ParseBenchOptions(int argc, char** argv)
{
    BenchOptions options;
    const char* server = std::getenv("BLOB_TEST_SERVER");
    // A variable that is set but empty counts as not set. GrowthModes is left alone, so the growth
    // run stays embedded unless --growth-modes says otherwise.
    if (server && *server)
        options.Modes = {BenchMode::Embedded, BenchMode::Server};
    // Copied after the environment has been looked at, so that the usage shows the modes this very
    // call would run, the server's included.
    const BenchOptions defaults = options;

    CLI::App app(Description, "InsertBench");
    app.get_formatter()->column_width(26);
    // Empty when not given: a value given empty is refused as any other that is not one.
    std::optional<std::string> modes, clients, blocks, blockRows, forcedWrites, growthModes, growthRows, repeats;
    app.add_option("--modes", modes,
                   "embedded and/or server, comma-separated (" + ModesText(defaults.Modes) +
                       "; server when BLOB_TEST_SERVER names the test server)")
        ->type_name("LIST");
    app.add_option("--clients-list", clients,
                   "client counts of every comparison (" + CountsText(defaults.ClientCounts) + "), " +
                       BoundsText(Limits::Clients))
        ->type_name("LIST");
    app.add_option("--blocks", blocks,
                   "blocks of every comparison, 0 to skip them (" + std::to_string(defaults.Blocks) + "), " +
                       BoundsText(ComparisonBlocks))
        ->type_name("N");
    app.add_option("--block-rows", blockRows,
                   "each client's rows of a side in a block, in whole units (" + std::to_string(defaults.BlockRows) +
                       "), " + BoundsText(Limits::BlockRows))
        ->type_name("N");
    app.add_option("--forced-writes", forcedWrites,
                   std::string("on or off for the comparisons' databases (") +
                       (defaults.ForcedWrites ? "on" : "off") + ")")
        ->type_name("on|off");
    app.add_option("--growth-modes", growthModes,
                   "modes of the growth run (" + ModesText(defaults.GrowthModes) + ")")
        ->type_name("LIST");
    app.add_option("--growth-rows", growthRows,
                   "rows of the growth run, 0 to skip it or at least 3 (" + std::to_string(defaults.GrowthRows) + ")")
        ->type_name("N");
    app.add_option("--experiment-repeats", repeats,
                   "times each of the runner's experiments is made, 0 to skip them (" +
                       std::to_string(defaults.ExperimentRepeats) + ")")
        ->type_name("N");
    try {
        // Fills the optional strings bound above, which therefore have to outlive this call.
        // Errors other than the request for help pass through to the caller.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return std::nullopt;
    }
    // From here on the values are converted in a fixed order, whatever their order on the command
    // line: with both --modes and --repeats-like options wrong, the modes are reported first.
    if (modes)
        options.Modes = ParseModes("--modes", *modes);
    if (clients) {
        // A given list replaces the default one instead of extending it: "8" leaves {8}, not {1,
        // 2, 4, 8}.
        options.ClientCounts.clear();
        for (const std::string& count : Split(*clients, ','))
            options.ClientCounts.push_back(
                static_cast<int>(ParseWholeNumber("--clients-list", count, Limits::Clients)));
    }
    if (blocks)
        options.Blocks = static_cast<int>(ParseWholeNumber("--blocks", *blocks, ComparisonBlocks));
    // Kept in rows here; RunComparisonTable divides by the rows of a way's unit and raises the
    // result to its minimum of 5 units. With units of 50 rows, 100 gives 2, raised to 5, so 250
    // rows are written.
    if (blockRows)
        options.BlockRows = static_cast<int>(ParseWholeNumber("--block-rows", *blockRows, Limits::BlockRows));
    if (forcedWrites)
        options.ForcedWrites = ParseOnOff("--forced-writes", *forcedWrites);
    if (growthModes)
        options.GrowthModes = ParseModes("--growth-modes", *growthModes);
    if (growthRows) {
        options.GrowthRows = static_cast<int>(ParseWholeNumber("--growth-rows", *growthRows, GrowthRows));
        // The range check alone would let 1 and 2 through, since its lower bound is the 0 that
        // skips the run.
        if (options.GrowthRows > 0 && options.GrowthRows < 3)
            throw OptionsError("--growth-rows is 0 or at least 3, not " + *growthRows);
    }
    if (repeats)
        options.ExperimentRepeats = static_cast<int>(ParseWholeNumber("--experiment-repeats", *repeats, Repeats));
    return options;
}
