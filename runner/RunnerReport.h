#pragma once

#include "run/InsertRecord.h"
#include "runner/RunStatistics.h"
#include "runner/ServerFacts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the runner knows about a run besides its records, for the summary and the JSON file. It holds
// no password: the settings come from the data module, which has no accessor for it.
struct RunDescription {
    std::string Version;
    // UTC, ISO 8601.
    std::string StartedAt;
    std::int32_t Count = 0;
    std::string Server;
    std::string DBFile;
    std::string UserID;
    std::string SettingsFile;
    std::string LogFile;
    std::optional<ServerFacts> Facts;
    std::string FactsError;
    // The run's end line and three summary lines.
    std::vector<std::string> SummaryLines;
    // Ctrl+C ended the run early.
    bool Interrupted = false;
    // What --create asked of the database, to hold against what the database says of itself.
    struct Creation {
        std::int32_t PageSize = 0;
        bool ForcedWrites = true;
        std::optional<std::int32_t> PageBuffers;
    };
    std::optional<Creation> Created;
};

// The lines that follow the report's summary on standard output.
std::vector<std::string> StatisticsLines(const RunDescription& run, const RunStatistics& statistics);

// A header line, then one line per insert call in the order made: index, id, start_us, elapsed_ms,
// total_us, draw_id_us, send_row_us, commit_us, result (ok, rolled_back or raised). Empty cells for
// what the call did not reach.
std::string CsvReport(const std::vector<InsertRecord>& records);

// The summary, the statistics, the database's facts and the settings used, as a JSON document.
std::string JsonReport(const RunDescription& run, const RunStatistics& statistics);
