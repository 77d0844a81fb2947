#pragma once

#include "datamodules/ConnectionTarget.h"
#include "platform/DataModule.h"
#include "platform/db/Database.h"

#include <cstdint>
#include <string>

// What a data module class's stored description holds: the module's component name and the settings
// of its connection component DB.
struct TFirebirdBDEDescription {
    std::string Name;
    TDatabaseSettings DB;
};

// The base module's stored description.
const TFirebirdBDEDescription& DM_FirebirdBDE_Description();

// The program's base data module: the connection DB, configured from the stored description and from
// the settings file beside the program (<component name>.ini), which it reads once while it is
// constructed, or from a target handed to it. Problems are logged and returned as False, never
// raised; only a failing log write raises, as EInOutError.
class TDM_FirebirdBDE : public TDataModule {
public:
    explicit TDM_FirebirdBDE(QObject* owner);
    // Connects to target; reads no settings file.
    TDM_FirebirdBDE(QObject* owner, const TConnectionTarget& target);
    // Closes the connection, logging a failure.
    ~TDM_FirebirdBDE() override;

    TDatabase DB;

    // True when the connection is open on return (at once when it already was).
    virtual bool OpenDatabase();
    // True when the disconnect raised nothing.
    virtual bool CloseDatabase();

    // The settings as read from the settings file. The password has no accessor, so that nothing
    // can report it.
    const std::string& Server() const { return FServer; }
    const std::string& DBFile() const { return FDBFile; }
    const std::string& UserID() const { return FUserID; }

    // Firebird's own text for the last failed OpenDatabase, which the log lines leave out.
    const std::string& OpenFailure() const { return FOpenFailure; }

protected:
    // For derived modules, whose description is the base's with their own changes applied on top.
    // With target nullptr, the settings file is read.
    TDM_FirebirdBDE(QObject* owner, const TFirebirdBDEDescription& description,
                    const TConnectionTarget* target);

private:
    // 0: all four settings read; 1: no settings file (replaced by 2, since its values are then blank);
    // 2: at least one setting blank.
    std::uint8_t ReadIniFile();
    void UseTarget(const TConnectionTarget& target);

    std::string FServer;
    std::string FUserID;
    std::string FDBFile;
    std::string FPasswd;
    std::string FOpenFailure;
};
