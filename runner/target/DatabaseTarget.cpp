#include "runner/target/DatabaseTarget.h"

#include "platform/ProgramPath.h"

#include <QFileInfo>

#include <cstdlib>
#include <filesystem>

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string DatabaseTarget::Location() const
{
    return Embedded() ? Connection.DBFile : Connection.Server + ":" + Connection.DBFile;
}

std::string DatabaseTarget::Missing() const
{
    const std::string settings = SettingsFile.empty() ? std::string("the settings file") : SettingsFile;
    if (Connection.DBFile.empty())
        return "no database: give --database, or DBFILE in " + settings;
    if (Connection.UserID.empty())
        return "no user: give --user or set ISC_USER, or UserID in " + settings;
    if (Connection.Passwd.empty())
        return "no password: set ISC_PASSWORD, or Passwd in " + settings;
    return {};
}

DatabaseTarget ResolveTarget(const TargetRequest& request)
{
    DatabaseTarget target;
    const bool settingsNeeded = (request.LocationNeeded && !request.Location) ||
        (request.User.empty() && Environment("ISC_USER").empty()) || Environment("ISC_PASSWORD").empty();
    if (request.SettingsFile.empty() && !settingsNeeded) {
        // Nothing is taken from the file beside the program: it is neither read nor complained of.
    } else if (request.SettingsFile.empty()) {
        target.SettingsFile = ExtractFilePath(ProgramFilePath()) + "DM_BlobBDE.ini";
        ReadConnectionTarget(target.SettingsFile, "DM_BlobBDE.ini", target.Connection);
    } else {
        // A file named on the command line that cannot be read is a command line that cannot be run.
        const QFileInfo file(QString::fromStdString(request.SettingsFile));
        if (!file.isFile() || !file.isReadable())
            throw TargetError("cannot read the settings file " + request.SettingsFile);
        target.SettingsFile = file.absoluteFilePath().toStdString();
        ReadConnectionTarget(request.SettingsFile, request.SettingsFile, target.Connection);
    }

    if (request.Location) {
        target.Connection.Server = request.Location->Server;
        target.Connection.DBFile = request.Location->File;
    }
    if (target.Embedded() && !target.Connection.DBFile.empty())
        target.Connection.DBFile =
            std::filesystem::absolute(target.Connection.DBFile).lexically_normal().string();

    // Firebird's own convention: the environment names the user and the password, so that neither
    // needs the command line, which every user of the machine can read.
    if (!request.User.empty())
        target.Connection.UserID = request.User;
    else if (const std::string user = Environment("ISC_USER"); !user.empty())
        target.Connection.UserID = user;
    if (const std::string password = Environment("ISC_PASSWORD"); !password.empty())
        target.Connection.Passwd = password;
    return target;
}
