#pragma once

#include "platform/Exception.h"
#include "platform/db/DatabaseFile.h"
#include "runner/target/DatabaseTarget.h"
#include "runner/target/MadeDatabase.h"

// A fresh database to be made, and whether a Firebird database already there is dropped first.
struct TargetCreation {
    TDatabaseCreation Database;
    bool Recreate = false;
};

// A database that could not be made; the message says why, and who refused: the creation itself,
// before Firebird was called, or Firebird.
class TargetCreationError : public Exception {
public:
    enum class RefusedBy { Creation, Firebird };

    TargetCreationError(const std::string& message, RefusedBy by) : Exception(message), by_(by) { }
    RefusedBy By() const { return by_; }

private:
    RefusedBy by_;
};

// Makes a fresh database with T_BLOB at target's location as creation says. Refused before Firebird
// is called (RefusedBy::Creation): an embedded path that leads to anything but a regular file or
// nothing, a file already there without Recreate, one there that does not open as a Firebird
// database, a page size that the engine is known not to make. RefusedBy::Firebird when Firebird could
// not drop or create the database, or made it with another page size than asked for; what was made is
// then removed again. The guard returned drops the database again unless the caller keeps it.
[[nodiscard]] MadeDatabase MakeTargetDatabase(const DatabaseTarget& target, const TargetCreation& creation);

// The same for a caller that removes what it made itself: the database made stays.
void CreateTargetDatabase(const DatabaseTarget& target, const TargetCreation& creation);
