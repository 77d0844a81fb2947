#pragma once

#include "platform/Exception.h"

#include <cstdint>
#include <optional>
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

    // Where the run connects, as whom: empty for what the settings file beside the program says.
    std::string SettingsFile;
    // A file path for the embedded engine, or host[/port]:path for a server.
    std::string Database;
    std::string User;

    // A fresh database made at the location before the run; Recreate drops a database already there.
    bool Create = false;
    bool Recreate = false;
    std::int32_t PageSize = 8192;
    bool ForcedWrites = true;
    // None: the engine's default.
    std::optional<std::int32_t> PageBuffers;
};

// A command line that cannot be run; the message says what is wrong with it.
class RunnerOptionsError : public Exception {
public:
    using Exception::Exception;
};

// Reads the arguments after the program's name: "--count N" (or "--count=N"), "--csv FILE",
// "--json FILE", "--plot FILE.png", "--quiet", "--settings FILE", "--database LOCATION",
// "--user NAME", "--create", "--recreate", "--page-size N", "--forced-writes on|off",
// "--page-buffers N", "--help", "--version". Raises RunnerOptionsError for anything else, a missing or
// malformed value, an option given twice, a plot that is not to be a PNG file, or a setting of the
// database's creation without --create.
RunnerOptions ParseRunnerOptions(const std::vector<std::string>& arguments);

// The text of --help.
std::string RunnerUsage(const std::string& programName);
