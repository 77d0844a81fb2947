#pragma once

#include "runner/target/DatabaseTarget.h"
#include "runner/target/ServerFacts.h"

#include <cstdint>
#include <string>
#include <vector>

// A connection to the database other than the run's own, as the monitoring tables show it.
struct AttachmentSeen {
    std::int64_t Id = 0;
    std::string User;
    // Empty for a connection inside the engine's own process.
    std::string RemoteAddress;
    std::string Process;
};

// What the database was like on either side of a run, asked over a connection of its own, so that
// none of it weighs on the run's connections.
struct DatabaseSurvey {
    ServerFacts Facts;
    // Pages allocated times the page size.
    std::int64_t FileBytes = 0;
    std::int64_t Rows = 0;
    bool RowsCounted = false;
    // The user's connections, the engine's own workers left out.
    std::vector<AttachmentSeen> Others;
};

// Raises Exception when the database cannot be reached or asked. Counting the rows reads every page of
// T_BLOB, which on a damaged database fails and leaves the engine slow to let go of the connection;
// without countRows, Rows stays 0 and no data page is read.
DatabaseSurvey SurveyDatabase(const DatabaseTarget& target, bool countRows);
