// The command line's value parsers under fuzzing: the input's first byte chooses a parser (a
// duration, blob sizes, or --vary's dimensions separated by NUL bytes), the rest is its text. Each
// must answer a value within its bounds or OptionsError.

#include "runner/cli/OptionValues.h"
#include "runner/cli/OptionVary.h"
#include "runner/cli/OptionsError.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 3) {
        case 0: {
            const std::chrono::microseconds time = ParseDuration("--time", text, Limits::Duration);
            if (time.count() < 1000 || time.count() > 31536000LL * 1000000)
                __builtin_trap();
            break;
        }
        case 1:
            for (const std::size_t bytes : ParseBlobSizes("--blob-size", text))
                if (bytes > (std::size_t{1} << 30))
                    __builtin_trap();
            break;
        default: {
            std::vector<std::string> dimensions(1);
            for (const char c : text) {
                if (c == '\0')
                    dimensions.emplace_back();
                else
                    dimensions.back() += c;
            }
            if (ParseVary(dimensions, ExperimentCell{}, {}).size() > 64)
                __builtin_trap();
        }
        }
    } catch (const OptionsError&) {
        // A value that cannot be used, said so.
    }
    return 0;
}
