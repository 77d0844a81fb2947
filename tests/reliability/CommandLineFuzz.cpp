// The runner's command line under fuzzing, through the function main reads it with. One input is the
// arguments after the program's name, separated by NUL bytes. Reading them must end in options or in
// OptionsError, never in a crash, a hang or an allocation beyond the limit, whatever they ask.

#include "runner/cli/CommandLine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += static_cast<char>(data[i]);
    }
    try {
        const CommandLine options = ParseCommandLine(arguments);
        // What an experiment made of them stays within its bounds.
        if (options.Experiment.Cells.size() > 64)
            __builtin_trap();
    } catch (const OptionsError&) {
        // A command line that cannot be run, said so.
    }
    return 0;
}
