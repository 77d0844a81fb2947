/*
 * Asks a database about itself in three queries and gathers the answers in one value: the engine's
 * version, the page and write settings, and the protocol of this very attachment. Each query has a
 * block of its own, so it is destroyed before the next begins.
 */
#include "runner/ServerFacts.h"

#include "platform/db/Query.h"

ServerFacts ReadServerFacts(TDatabase& database)
{
    ServerFacts facts;
    {
        TQuery version(database, {"SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE"});
        version.Open();
        facts.EngineVersion = version.Fields(0).AsString();
    }
    {
        TQuery file(database,
                    {"SELECT MON$PAGE_SIZE, MON$FORCED_WRITES, MON$PAGE_BUFFERS, MON$DATABASE_NAME, "
                     "MON$ODS_MAJOR, MON$ODS_MINOR, MON$SWEEP_INTERVAL FROM MON$DATABASE"});
        file.Open();
        // Fields are read by position and must follow the order of the SELECT; 4 and 5 join into
        // one version, 13 and 1 giving "13.1".
        facts.PageSize = file.Fields(0).AsInteger();
        facts.ForcedWrites = file.Fields(1).AsInteger() != 0;
        facts.PageBuffers = file.Fields(2).AsInteger();
        facts.DatabaseFile = file.Fields(3).AsString();
        facts.OdsVersion =
            std::to_string(file.Fields(4).AsInteger()) + "." + std::to_string(file.Fields(5).AsInteger());
        facts.SweepInterval = file.Fields(6).AsInteger();
    }
    {
        TQuery attachment(database,
                          {"SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS "
                           "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"});
        attachment.Open();
        // Without a row the protocol keeps its initial value.
        if (!attachment.Eof())
            facts.RemoteProtocol = attachment.Fields(0).AsString();
    }
    return facts;
}
