/*
 * Turns a client's recorded failure into one message, which points to the program's log when the
 * client recorded none.
 */
#include "runner/cli/ConnectionFailure.h"

#include "runner/engine/OtherEnginesFile.h"
#include "runner/identity/ProgramName.h"

std::string ConnectionFailure(const DatabaseTarget& target, const ClientOutcome& client)
{
    if (client.OpenFailure.empty()) {
        const std::string missing = target.Missing();
        return "could not connect to the database" + (missing.empty() ? "" : ", " + missing) + "; " +
            ProgramLogFile() + " says why";
    }
    // Looked up for an embedded target only; an empty answer adds no line break either.
    const std::string otherEngines = target.Embedded() ? OtherEnginesFile(target.Connection.DBFile) : "";
    return "could not connect to " + target.Location() + ": " + client.OpenFailure +
        (otherEngines.empty() ? "" : "\n" + otherEngines);
}
