/*
 * Keeps one database connection and the four settings it is opened with. The constructors all end
 * in the protected one, which builds DB from a description and then takes the settings from a
 * given target or from the settings file. Those settings wait in the module's own fields and reach
 * DB only in OpenDatabase, which checks them for blanks first. Opening and closing turn a failure
 * of DB into a log line and a False result, and the destructor closes through the same path.
 */
#include "datamodules/DModule_FirebirdBDE.h"

#include "lib/LIB_VIRNO_UTILS.h"
#include "platform/Exception.h"
#include "platform/ProgramPath.h"

#include <cstdio>
#include <exception>

const TFirebirdBDEDescription& DM_FirebirdBDE_Description()
{
    // Built on the first call and shared from then on, so the returned reference stays valid and a
    // derived module can copy it before applying its changes.
    static const TFirebirdBDEDescription description{"DM_FirebirdBDE",
                                                     {"DB_BLOB",
                                                      "INTRBASE",
                                                      false,
                                                      "Default",
                                                      {{"SERVER NAME", "localhost:e:\\db\\blob1.fdb"},
                                                       {"USER NAME", "SYSDBA"},
                                                       {"OPEN MODE", "READ/WRITE"},
                                                       {"SCHEMA CACHE SIZE", "8"},
                                                       {"LANGDRIVER", ""},
                                                       {"SQLQRYMODE", ""},
                                                       {"SQLPASSTHRU MODE", "SHARED AUTOCOMMIT"},
                                                       {"SCHEMA CACHE TIME", "-1"},
                                                       {"MAX ROWS", "-1"},
                                                       {"BATCH COUNT", "200"},
                                                       {"ENABLE SCHEMA CACHE", "FALSE"},
                                                       {"SCHEMA CACHE DIR", "FALSE"},
                                                       {"ENABLE BCD", "FALSE"},
                                                       {"BLOBS TO CACHE", "64"},
                                                       {"BLOB SIZE", "32"},
                                                       {"WAIT ON LOCKS", "FALSE"},
                                                       {"COMMIT RETAIN", "FALSE"},
                                                       {"ROLE NAME", ""},
                                                       {"PASSWORD", ""}}}};
    return description;
}

TDM_FirebirdBDE::TDM_FirebirdBDE(QObject* owner)
    : TDM_FirebirdBDE(owner, DM_FirebirdBDE_Description(), nullptr)
{
}

TDM_FirebirdBDE::TDM_FirebirdBDE(QObject* owner, const TConnectionTarget& target)
    : TDM_FirebirdBDE(owner, DM_FirebirdBDE_Description(), &target)
{
}

TDM_FirebirdBDE::TDM_FirebirdBDE(QObject* owner, const TFirebirdBDEDescription& description,
                                 const TConnectionTarget* target)
    : TDataModule(owner, description.Name), DB(description.DB)
{
    // DB already exists here with the description's parameters; either branch fills only the four
    // fields and opens nothing.
    if (target)
        UseTarget(*target);
    else
        ReadIniFile();
}

TDM_FirebirdBDE::~TDM_FirebirdBDE()
{
    // A destructor cannot pass a failing log write on: it is reported on standard error instead.
    try {
        // Inside a destructor the virtual call resolves to this class's CloseDatabase, even when
        // the object was a derived module. A failed close writes two log lines, one there and one
        // here.
        if (!CloseDatabase())
            WriteLog("DM_Lodrin.Destroy --- Database Close Error!");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: closing the database at exit: %s\n", Name().c_str(), error.what());
    }
}

std::uint8_t TDM_FirebirdBDE::ReadIniFile()
{
    TConnectionTarget target;
    // Name() is usable because the base constructor has already set it, so a derived module with
    // another name in its description reads a file of its own.
    const std::uint8_t result =
        ReadConnectionTarget(ExtractFilePath(ProgramFilePath()) + Name() + ".ini", Name() + ".ini", target);
    // Taken over whatever the result says: blank values are not refused here but by the checks in
    // OpenDatabase.
    UseTarget(target);
    return result;
}

void TDM_FirebirdBDE::UseTarget(const TConnectionTarget& target)
{
    FServer = target.Server;
    FDBFile = target.DBFile;
    FUserID = target.UserID;
    FPasswd = target.Passwd;
}

bool TDM_FirebirdBDE::OpenDatabase()
{
    // An open connection is left as it is, so settings changed meanwhile take effect only after a
    // close and a new open.
    if (DB.Connected())
        return true;
    if (FUserID.empty()) {
        WriteLog("Database Open Error! --- UserID is blank.");
        return false;
    }
    if (FPasswd.empty()) {
        WriteLog("Database Open Error! --- Password is blank.");
        return false;
    }
    // Tested before the file alone, so that the log tells two missing settings from one. A blank
    // server by itself is accepted.
    if (FServer.empty() && FDBFile.empty()) {
        WriteLog("Database Open Error! --- Server and DBFile is blank.");
        return false;
    }
    if (FDBFile.empty()) {
        WriteLog("Database Open Error! --- DBFile is blank.");
        return false;
    }
    // Set before each attempt, because these three replace the values that came with the
    // description.
    DB.SetParamValue("USER NAME", FUserID);
    DB.SetParamValue("PASSWORD", FPasswd);
    // Server "localhost" and file "/db/a.fdb" give "localhost:/db/a.fdb"; without a server the
    // file name stands alone, with no leading colon.
    DB.SetParamValue("SERVER NAME", FServer.empty() ? FDBFile : FServer + ":" + FDBFile);
    try {
        DB.Open();
        // Reached only when Open raised nothing, so the text of an earlier failure survives until
        // an open succeeds.
        FOpenFailure.clear();
        return true;
    } catch (...) {
        // The failure's own text is not logged: the line names the database and the user only.
        FOpenFailure = CurrentExceptionText();
    }
    WriteLog("Database Open Error! --- " + FServer + ":" + FDBFile + " --- " + FUserID);
    return false;
}

bool TDM_FirebirdBDE::CloseDatabase()
{
    try {
        DB.Close();
        return true;
    } catch (...) {
        // As for opening: the line below says which connection failed to close.
    }
    WriteLog("Database Close Error! --- " + FServer + ":" + FDBFile + " --- " + FUserID);
    return false;
}
