#pragma once

#include <optional>
#include <string>
#include <vector>

// How a new database is made: what Firebird fixes at creation.
struct TDatabaseCreation {
    int PageSize = 8192;
    bool ForcedWrites = true;
    // Stored in the database's header; none leaves the engine's own default.
    std::optional<int> PageBuffers;
};

// Creates a database at location (a file path for the embedded engine, host[/port]:path for a
// server) as user, with SQL dialect 3 and character set NONE, and runs schema's statements in it,
// each committed. Returns the page size that the new database reports, which Firebird may have made
// smaller than asked. Raises EDatabaseError with Firebird's text when the engine refuses, also when
// something already exists at the location.
int CreateDatabase(const std::string& location, const std::string& user, const std::string& password,
                   const TDatabaseCreation& creation, const std::vector<std::string>& schema);

// Drops the database at location through the engine. What does not open as a Firebird database is
// left as it is, and EDatabaseError says why it did not open.
void DropDatabase(const std::string& location, const std::string& user, const std::string& password);
