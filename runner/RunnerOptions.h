#pragma once

#include "platform/Exception.h"

#include <cstdint>
#include <string>
#include <vector>

// The command line of the headless runner.
struct RunnerOptions {
    enum class Action { Run, Help, Version };

    Action What = Action::Run;
    // The count a run makes and shows in its summary, as the window's spin box would.
    std::int32_t Count = 10000;
    // Empty when not asked for.
    std::string CsvFile;
    std::string JsonFile;
    std::string PlotFile;
    // Only the summary on standard output: no insert lines and no progress line.
    bool Quiet = false;
};

// A command line that cannot be run; the message says what is wrong with it.
class RunnerOptionsError : public Exception {
public:
    using Exception::Exception;
};

// Reads the arguments after the program's name: "--count N" (or "--count=N"), "--csv FILE",
// "--json FILE", "--plot FILE.png", "--quiet", "--help", "--version". Raises RunnerOptionsError for
// anything else, a missing or malformed value, or a plot that is not to be a PNG file.
RunnerOptions ParseRunnerOptions(const std::vector<std::string>& arguments);

// The text of --help.
std::string RunnerUsage(const std::string& programName);
