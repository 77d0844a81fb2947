#pragma once

#include <cstdint>

class TDatabase;

// What the open connection's database says of itself.
struct TDatabaseInfo {
    std::int32_t PageSize = 0;
    // The page cache the engine uses for the database.
    std::int32_t PageBuffers = 0;
    bool ForcedWrites = false;
    std::int32_t OdsMajor = 0;
    std::int32_t OdsMinor = 0;
    // Transactions between automatic sweeps; 0 for none.
    std::int32_t SweepInterval = 0;
    // The database's size.
    std::int64_t Pages = 0;
};

// Asks through the attachment's information items, which need no transaction and hold for any file
// name: the monitoring tables refuse every query on a database whose name is longer than they hold
// (255 characters). Raises EDatabaseError when the connection refuses.
TDatabaseInfo ReadDatabaseInfo(const TDatabase& database);
