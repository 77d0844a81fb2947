// The saved-run reader and compare under fuzzing: one input is a file's content, read as compare
// reads a saved run, and, when it is one, set beside itself as compare sets runs side by side. Neither
// may crash, hang, or print a control character that the file brought.

#include "runner/compare/CompareRuns.h"
#include "runner/compare/SavedRun.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<SavedRun> runs;
    try {
        runs = ParseSavedRuns(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
                              "fuzzed.json");
    } catch (const SavedRunError&) {
        return 0;
    }
    if (runs.empty())
        __builtin_trap();
    // The baseline beside the file's own runs.
    runs.insert(runs.begin(), runs.front());
    for (const std::string& line : CompareLines(runs, "", ""))
        for (const char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                __builtin_trap();
    return 0;
}
