#include "runner/target/ServerFacts.h"

#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DatabaseInfo.h"
#include "platform/db/Query.h"

namespace {

// The database's file as the engine names it; where the name is longer than a context variable holds
// (255 characters: "string right truncation"), the path the connection was made to.
std::string DatabaseFileOf(TDatabase& database)
{
    try {
        TQuery name(database, {"SELECT RDB$GET_CONTEXT('SYSTEM', 'DB_NAME') FROM RDB$DATABASE"});
        name.Open();
        return name.Fields(0).AsString();
    } catch (const EDatabaseError&) {
        const std::string location = database.Params().Value("SERVER NAME");
        const std::size_t colon = location.find(':');
        // "host:path" on a server; a path alone for the embedded engine, which starts with '/'.
        return location.empty() || location[0] == '/' || colon == std::string::npos
            ? location
            : location.substr(colon + 1);
    }
}

}  // namespace

ServerFacts ReadServerFacts(TDatabase& database)
{
    ServerFacts facts;
    {
        TQuery version(database, {"SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE"});
        version.Open();
        facts.EngineVersion = version.Fields(0).AsString();
    }
    const TDatabaseInfo info = ReadDatabaseInfo(database);
    facts.PageSize = info.PageSize;
    facts.ForcedWrites = info.ForcedWrites;
    facts.PageBuffers = info.PageBuffers;
    facts.OdsVersion = std::to_string(info.OdsMajor) + "." + std::to_string(info.OdsMinor);
    facts.SweepInterval = info.SweepInterval;
    facts.Pages = info.Pages;
    facts.DatabaseFile = DatabaseFileOf(database);
    {
        // Null for the embedded engine.
        TQuery protocol(database, {"SELECT RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') FROM RDB$DATABASE"});
        protocol.Open();
        facts.RemoteProtocol = protocol.Fields(0).AsString();
    }
    return facts;
}
