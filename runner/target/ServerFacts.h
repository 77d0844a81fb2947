#pragma once

#include <cstdint>
#include <string>

class TDatabase;

// What the Firebird database that a run reached says about itself.
struct ServerFacts {
    std::string EngineVersion;
    std::int32_t PageSize = 0;
    bool ForcedWrites = false;
    // The page cache the engine uses for the database.
    std::int32_t PageBuffers = 0;
    // The on-disk structure's version, "12.0" for Firebird 3.
    std::string OdsVersion;
    // Transactions between automatic sweeps; 0 for none.
    std::int32_t SweepInterval = 0;
    // The database's size in pages.
    std::int64_t Pages = 0;
    // The database's file as the engine opened it.
    std::string DatabaseFile;
    // The attachment's network protocol ("TCPv4", ...); empty when the engine runs embedded in this
    // process.
    std::string RemoteProtocol;

    bool Embedded() const { return RemoteProtocol.empty(); }
};

// Asks the open connection, each statement in a transaction of its own; raises Exception when the
// server refuses.
ServerFacts ReadServerFacts(TDatabase& database);
