/*
 * Makes the target's database with its table, replacing an old one when --recreate asks for it.
 * The steps run in order: refuse an occupied embedded path, drop, create, then compare the page
 * size; each failure ends as a TargetCreationError carrying the exit status.
 */
#include "runner/TargetCreation.h"

#include "platform/db/DatabaseError.h"
#include "platform/db/DatabaseFile.h"
#include "runner/ExitStatus.h"
#include "runner/TableSchema.h"

#include <filesystem>
#include <optional>

void CreateTargetDatabase(const RunnerTarget& target, const RunnerOptions& options)
{
    const TConnectionTarget& connection = target.Connection;
    const std::string location = target.Location();
    std::error_code ignored;
    // symlink_status does not follow a link, so a dangling link counts as existing too. A server's
    // path lies on another machine and is not looked at.
    if (!options.Recreate && target.Embedded() &&
        std::filesystem::exists(std::filesystem::symlink_status(connection.DBFile, ignored)))
        throw TargetCreationError(location + " already exists: --recreate replaces a Firebird database there",
                                  ExitStatus::BadCommandLine);

    std::optional<std::string> notADatabase;
    if (options.Recreate) {
        // A failed drop is no end yet: its message is kept, and shown only if the creation fails
        // as well.
        try {
            DropDatabase(location, connection.UserID, connection.Passwd);
        } catch (const EDatabaseError& error) {
            // Nothing there, or something that is not a database: the creation below tells which.
            notADatabase = error.Message();
        }
    }
    int pageSize = 0;
    try {
        pageSize = CreateDatabase(location, connection.UserID, connection.Passwd,
                                  {options.PageSize, options.ForcedWrites, options.PageBuffers},
                                  TableSchemaStatements());
    } catch (const EDatabaseError& error) {
        std::string message = "could not create " + location + ": " + error.Message();
        if (notADatabase)
            message += "\nwhat is there did not open as a Firebird database, and was left as it is: " +
                *notADatabase;
        throw TargetCreationError(message, ExitStatus::Failed);
    }
    // Firebird may settle on another size than the one asked for: 4096 asked and 8192 made ends
    // here as Failed.
    if (pageSize != options.PageSize)
        throw TargetCreationError("asked for page size " + std::to_string(options.PageSize) +
                                      ", Firebird made " + location + " with " + std::to_string(pageSize),
                                  ExitStatus::Failed);
}
