#include "runner/report/RunDescription.h"

std::string Reached(const RunDescription& run)
{
    if (run.Facts)
        return run.Facts->Embedded() ? "embedded" : "server (" + run.Facts->RemoteProtocol + ")";
    // Without an answer from the database, the settings tell: a blank server means embedded.
    return run.Server.empty() ? "embedded" : "server";
}
