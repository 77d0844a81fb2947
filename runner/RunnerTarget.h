#pragma once

#include "datamodules/ConnectionTarget.h"
#include "runner/RunnerOptions.h"

#include <string>

// The database a run measures and who connects to it: the settings file (the one beside the program,
// read by the window's rules, or --settings), with --database, --user and the environment's
// ISC_USER and ISC_PASSWORD over it. An embedded database's path is made absolute, as the engine
// would resolve it, so that messages and the JSON name the very file.
struct RunnerTarget {
    TConnectionTarget Connection;
    std::string SettingsFile;

    // Server + ":" + file, or the file alone for the embedded engine.
    std::string Location() const;
    bool Embedded() const { return Connection.Server.empty(); }
};

// Raises RunnerOptionsError when --settings names a file that cannot be read. Reading the file beside
// the program logs its problems; only a failing log write raises then, as EInOutError.
RunnerTarget ResolveRunnerTarget(const RunnerOptions& options);
