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

DatabaseTarget ResolveTarget(const TargetRequest& request)
{
    DatabaseTarget target;
    if (request.SettingsFile.empty()) {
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
