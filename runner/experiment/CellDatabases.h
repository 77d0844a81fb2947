#pragma once

#include "runner/experiment/ExperimentPlan.h"
#include "runner/target/DatabaseTarget.h"
#include "runner/target/TargetCreation.h"

#include <QTemporaryDir>

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The cells' databases, in the plan's folder or a fresh temporary one, dropped or removed when they
// go unless the plan keeps them; embedded ones are also removed when a second signal ends the program
// at once, and server ones then named on standard error as left behind, since dropping them needs the
// engine. Their files carry a random name of their run, so that what a killed run left never blocks
// a new one; such files are named on standard error and left as they are.
class CellDatabases {
public:
    // Raises TargetError when the folder cannot be made.
    explicit CellDatabases(const ExperimentPlan& plan);
    ~CellDatabases();
    CellDatabases(const CellDatabases&) = delete;
    CellDatabases& operator=(const CellDatabases&) = delete;

    // The database of cell number index, made as base's creation asks with the cell's page size and
    // forced writes, at base's connection otherwise; raises TargetCreationError as the creation does.
    DatabaseTarget Make(const ExperimentCell& cell, std::size_t index, const DatabaseTarget& base,
                        const TargetCreation& baseCreation);
    // The same database's target, listed as made, for another process to make it with its own
    // engine; Forget takes it off the list again when that failed. Both raise TargetError for a
    // server cell that base has no user or password for.
    DatabaseTarget Register(const ExperimentCell& cell, std::size_t index, const DatabaseTarget& base);
    void Forget(const DatabaseTarget& target);

    const std::string& Folder() const { return folder_; }

private:
    std::vector<DatabaseTarget> Listed();
    void SayLeftovers() const;
    void RemoveAtOnce();

    const ExperimentPlan& plan_;
    const std::string token_;
    std::optional<QTemporaryDir> temporary_;
    std::string folder_;
    std::mutex madeMutex_;
    std::vector<DatabaseTarget> made_;
};

// How a cell's database is made: as base asks, with the cell's page size and forced writes.
TargetCreation CellCreation(const ExperimentCell& cell, const TargetCreation& base);
