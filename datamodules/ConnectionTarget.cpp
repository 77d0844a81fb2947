/*
 * Fills a connection target from a settings file and tells by its result whether something was
 * missing. Problems are logged but do not stop the reading, so every blank value gets its own log
 * line and the caller still receives whatever was there.
 */
#include "datamodules/ConnectionTarget.h"

#include "lib/LIB_VIRNO_INI.h"
#include "lib/LIB_VIRNO_UTILS.h"
#include "platform/ProgramPath.h"

std::uint8_t ReadConnectionTarget(const std::string& fileName, const std::string& fileTitle,
                                  TConnectionTarget& target)
{
    std::uint8_t result = 0;
    if (!FileExists(fileName)) {
        result = 1;
        WriteLog("Ini File Error! --- " + fileTitle + " is not exist.");
    }
    target.Server = ReadIniString(fileName, "DATABASE", "SERVER", "");
    target.DBFile = ReadIniString(fileName, "DATABASE", "DBFILE", "");
    // With both values blank the next check logs too, so two lines appear. A blank server beside a
    // given file is no error: it means the embedded engine.
    if (target.Server.empty() && target.DBFile.empty()) {
        result = 2;
        WriteLog("Ini File Error! --- DATABASE - SERVER and DBFILE is blank.");
    }
    if (target.DBFile.empty()) {
        result = 2;
        WriteLog("Ini File Error! --- DATABASE - DBFILE is blank.");
    }
    target.UserID = ReadIniString(fileName, "DATABASE", "UserID", "");
    if (target.UserID.empty()) {
        result = 2;
        WriteLog("Ini File Error! --- DATABASE - UserID is blank.");
    }
    target.Passwd = ReadIniString(fileName, "DATABASE", "Passwd", "");
    if (target.Passwd.empty()) {
        result = 2;
        WriteLog("Ini File Error! --- DATABASE - Password is blank.");
    }
    if (result != 0)
        WriteLog("Ini File Error happend, then Set default value and running.");
    return result;
}
