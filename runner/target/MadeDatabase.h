#pragma once

#include "runner/target/DatabaseTarget.h"

#include <optional>
#include <string>

#include <sys/types.h>

// A database that the run has just made, dropped again when the guard goes unless the run keeps it:
// whatever ends a run before it could use what it made leaves nothing behind that would refuse the
// next --create. The embedded engine's file is removed only while its path, links followed, still
// leads to the very file that was made (the same device and inode), so that nothing the run did not
// make is touched; a server's database is dropped through Firebird, which needs a connection.
class MadeDatabase {
public:
    // Nothing made.
    MadeDatabase() = default;
    // The database just made at target, its file's identity taken now for the embedded engine.
    explicit MadeDatabase(const DatabaseTarget& target);
    // Drops it unless kept; what could not be dropped is named on standard error.
    ~MadeDatabase();
    MadeDatabase(MadeDatabase&& other) noexcept;
    MadeDatabase& operator=(MadeDatabase&& other) noexcept;
    MadeDatabase(const MadeDatabase&) = delete;
    MadeDatabase& operator=(const MadeDatabase&) = delete;

    // The database is the run's result from now on: it stays.
    void Keep();
    // Drops it now unless kept; the guard holds nothing afterwards. Empty when nothing is left, else
    // what is left behind and why.
    std::string Drop();

private:
    struct FileNode {
        dev_t Device;
        ino_t Inode;
    };

    std::string RemoveFile() const;

    std::optional<DatabaseTarget> target_;
    // The embedded file as it was made; none when it could not be looked at.
    std::optional<FileNode> file_;
};
