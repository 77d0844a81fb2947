#pragma once

#include "platform/MachineFacts.h"
#include "platform/StorageFacts.h"
#include "platform/db/EngineCounters.h"
#include "runner/engine/EngineInUse.h"
#include "runner/load/LoadShape.h"
#include "runner/load/Payload.h"
#include "runner/target/DatabaseSurvey.h"
#include "runner/target/DiskProbe.h"
#include "runner/target/ServerFacts.h"
#include "runner/write/WritingMode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the runner knows about a run besides its records, for the summary and the JSON file. It holds
// no password: the settings come from the data module, which has no accessor for it.
struct RunDescription {
    std::string Version;
    std::string Label;
    // The commit the program was built from.
    std::string Revision;
    // The program's arguments, which never hold a password.
    std::vector<std::string> Arguments;
    std::string ClientLibrary;
    EngineInUse Engine;
    // UTC, ISO 8601.
    std::string StartedAt;
    LoadShape Load;
    WritingMode Writing;
    std::string Server;
    std::string DBFile;
    std::string UserID;
    std::string SettingsFile;
    std::string LogFile;
    std::optional<ServerFacts> Facts;
    std::string FactsError;
    // Each client's end line and three summary lines.
    std::vector<std::vector<std::string>> ClientReports;
    // The settings file of options that --config named, as it was read.
    struct ConfigFile {
        std::string File;
        std::string Content;
    };
    std::optional<ConfigFile> Config;
    // Ctrl+C ended the run early.
    bool Interrupted = false;
    // What --create asked of the database, to hold against what the database says of itself.
    struct Creation {
        std::int32_t PageSize = 0;
        bool ForcedWrites = true;
        std::optional<std::int32_t> PageBuffers;
    };
    std::optional<Creation> Created;
    // What the rows carry.
    PayloadDescription Payload;
    // Every N-th insert had the engine's counters read around it; 0 for none.
    int EngineSampleEvery = 0;
    // What one reading of the counters showed in them, which every figure has taken off.
    TEngineCounters EngineSampleCost;

    MachineFacts Machine;
    std::optional<LoadAverage> LoadAfter;
    // The embedded database's folder; none for a server's.
    std::optional<StorageFacts> Storage;
    // The database just before and after the run; SurveyError says why one is missing.
    std::optional<DatabaseSurvey> Before;
    std::optional<DatabaseSurvey> After;
    std::string SurveyError;
    // The disk's own page writes, when asked for; DiskProbeNote says why there are none.
    std::optional<DiskProbeResult> DiskProbe;
    std::string DiskProbeNote;
};

// How the run reached the database: "embedded", or "server (TCPv4)" and the like.
std::string Reached(const RunDescription& run);
