#pragma once

#include <optional>
#include <string>
#include <vector>

enum class BenchMode { Embedded, Server };

const char* ModeName(BenchMode mode);

// What InsertBench is asked to run; a default-constructed one is what it runs without options, but
// for the modes, which hold the server's too when the environment names one.
struct BenchOptions {
    std::vector<BenchMode> Modes{BenchMode::Embedded};
    // The comparisons of the tool with the native loops.
    std::vector<int> ClientCounts{1, 2, 4};
    // 0 skips the comparisons.
    int Blocks = 40;
    // Each client's rows of a side in a block, in whole units of at least MinimumBlockUnits.
    int BlockRows = 100;
    // Off by default: the disk's syncs swing by more than the tool could ever add.
    bool ForcedWrites = false;
    // The growth of a table over a long run; embedded will do, it is the engine's affair. 0 skips it.
    std::vector<BenchMode> GrowthModes{BenchMode::Embedded};
    int GrowthRows = 20000;
    // The runner's own experiments made again and again; 0 skips them.
    int ExperimentRepeats = 20;
};

// The options read from the command line through the runner's option library and the runner's
// bounds for the values they share; none when --help asked for the usage, which is then printed.
// Raises OptionsError, or CLI11's error for a malformed command line.
std::optional<BenchOptions> ParseBenchOptions(int argc, char** argv);
