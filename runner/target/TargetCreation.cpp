#include "runner/target/TargetCreation.h"

#include "platform/FileKind.h"
#include "platform/FollowedPath.h"
#include "platform/db/ClientLibrary.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DatabaseFile.h"
#include "runner/engine/OtherEnginesFile.h"
#include "runner/target/TableSchema.h"

#include <optional>

#include <sys/stat.h>

namespace {

[[noreturn]] void Refuse(const std::string& message)
{
    throw TargetCreationError(message, TargetCreationError::RefusedBy::Creation);
}

// The largest page size that the embedded engine makes, where its version says it: Firebird 3 makes
// 16384 when asked for more.
std::optional<std::int32_t> LargestPageSizeOfEngine()
{
    // "LI-V6.3.11.33637 Firebird 3.0": the number before the name is the old InterBase one.
    const std::string version = ClientLibraryVersion();
    const std::string name = "Firebird ";
    const std::size_t at = version.rfind(name);
    if (at == std::string::npos || at + name.size() >= version.size())
        return std::nullopt;
    const char major = version[at + name.size()];
    return major >= '1' && major <= '3' ? std::optional<std::int32_t>(16384) : std::nullopt;
}

// What the embedded database's path leads to, links followed: nothing, a regular file, or something
// that no creation may touch (refused).
bool RegularFileThere(const std::string& location, const std::string& file)
{
    std::filesystem::path target;
    try {
        target = FollowedPath(file);
    } catch (const std::filesystem::filesystem_error& error) {
        Refuse("cannot create " + location + ": " + error.code().message());
    }
    struct stat status { };
    if (::lstat(target.c_str(), &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode))
        Refuse(location + " is " + FileKindName(status.st_mode) +
               ": --create and --recreate make or replace only a regular file, and leave anything else");
    return true;
}

}  // namespace

MadeDatabase MakeTargetDatabase(const DatabaseTarget& target, const TargetCreation& creation)
{
    const TDatabaseCreation& asked = creation.Database;
    const TConnectionTarget& connection = target.Connection;
    const std::string location = target.Location();
    const bool embedded = target.Embedded();
    const bool there = embedded && RegularFileThere(location, connection.DBFile);
    if (there && !creation.Recreate)
        Refuse(location + " already exists: --recreate replaces a Firebird database there");
    if (const std::optional<std::int32_t> largest = LargestPageSizeOfEngine();
        embedded && largest && asked.PageSize > *largest)
        Refuse("the embedded engine (" + ClientLibraryVersion() + ") makes page sizes up to " +
               std::to_string(*largest) + ", not " + std::to_string(asked.PageSize));

    std::optional<std::string> notADatabase;
    if (creation.Recreate && (there || !embedded)) {
        try {
            DropDatabase(location, connection.UserID, connection.Passwd);
        } catch (const EDatabaseError& error) {
            // A file of ours to look at is refused at once; on a server, the creation below tells
            // whether anything was there.
            if (embedded) {
                const std::string otherEngines = OtherEnginesFile(connection.DBFile);
                Refuse(location +
                       (InUseElsewhere(error) ? " is a Firebird database in use by another process or server, "
                                                "and was left as it is: "
                                              : " did not open as a Firebird database, and was left as it is: ") +
                       error.Message() + (otherEngines.empty() ? "" : "\n" + otherEngines));
            }
            notADatabase = error.Message();
        }
    }
    int pageSize = 0;
    try {
        pageSize =
            CreateDatabase(location, connection.UserID, connection.Passwd, asked, TableSchemaStatements());
    } catch (const EDatabaseError& error) {
        std::string message = "could not create " + location + ": " + error.Message();
        // Whatever the engine made of the file before it failed is the run's own: nothing was there.
        if (embedded)
            if (const std::string left = MadeDatabase(target).Drop(); !left.empty())
                message += "\n" + left;
        if (notADatabase)
            message += "\nwhat is there did not open as a Firebird database, and was left as it is: " +
                *notADatabase;
        throw TargetCreationError(message, TargetCreationError::RefusedBy::Firebird);
    }
    MadeDatabase made(target);
    if (pageSize != asked.PageSize) {
        const std::string left = made.Drop();
        throw TargetCreationError("asked for page size " + std::to_string(asked.PageSize) +
                                      ", Firebird made " + location + " with " + std::to_string(pageSize) +
                                      "; " + (left.empty() ? "it was removed again" : left),
                                  TargetCreationError::RefusedBy::Firebird);
    }
    return made;
}

void CreateTargetDatabase(const DatabaseTarget& target, const TargetCreation& creation)
{
    MakeTargetDatabase(target, creation).Keep();
}
