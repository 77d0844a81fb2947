#pragma once

#include "datamodules/ConnectionTarget.h"
#include "platform/Exception.h"

#include <optional>
#include <string>

// The database a run measures and who connects to it: the settings file (the one beside the program,
// read by the window's rules, or --settings), with --database, --user and the environment's
// ISC_USER and ISC_PASSWORD over it. An embedded database's path is made absolute, as the engine
// would resolve it, so that messages and the JSON name the very file. The embedded engine checks no
// password and takes any user: it gets SYSDBA when none is given; a server needs both.
struct DatabaseTarget {
    enum class Source { CommandLine, Environment, SettingsFile, EmbeddedDefault };

    TConnectionTarget Connection;
    std::string SettingsFile;
    Source UserFrom = Source::EmbeddedDefault;
    // Without one given, Connection.Passwd holds a stand-in, which only the embedded engine is handed.
    bool PasswordGiven = false;

    // Server + ":" + file, or the file alone for the embedded engine.
    std::string Location() const;
    // What the connection lacks before Firebird is asked, and what would give it: "no password: set
    // ISC_PASSWORD, or Passwd in the settings file"; empty when nothing is missing.
    std::string Missing() const;
    // Who connects and where that came from: "SYSDBA (the embedded default: no user given)".
    std::string UserInWords() const;
    bool Embedded() const { return Connection.Server.empty(); }
};

// A database's location as Firebird reads one: a server ("host" or "host/port") and the database's
// path there, or a file path alone for the embedded engine.
struct DatabaseLocation {
    std::string Server;  // empty for the embedded engine
    std::string File;
};

// What is asked of the target over the settings file.
struct TargetRequest {
    // Another settings file than DM_BlobBDE.ini beside the program; empty for that one.
    std::string SettingsFile;
    // Over the settings' SERVER and DBFILE.
    std::optional<DatabaseLocation> Location;
    // Over ISC_USER and the settings' UserID; empty for those.
    std::string User;
    // An experiment makes its cells' databases where it is told to, and takes none from the settings.
    bool LocationNeeded = true;
};

// A target that cannot be used; the message says why.
class TargetError : public Exception {
public:
    using Exception::Exception;
};

// The settings file beside the program is not read when the request and the environment give all it
// would: the database, the user and the password; nor when it is not there and only the user or the
// password would come from it, which an embedded database does without (its problems are then not
// logged either). Raises TargetError when the request names a settings file that cannot be read, or a
// server location without a user or a password. Reading the file beside the program logs its
// problems; only a failing log write raises then, as EInOutError.
DatabaseTarget ResolveTarget(const TargetRequest& request);

// Raises TargetError for a server location without a user or a password, before Firebird is asked.
void RefuseWithoutCredentials(const DatabaseTarget& target);
