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

// Not a secret: the embedded engine checks no password, and a server is never handed this one.
constexpr const char* EmbeddedStandInPassword = "no password given";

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
    if (Embedded())
        return {};
    if (UserFrom == Source::EmbeddedDefault)
        return "no user: give --user or set ISC_USER, or UserID in " + settings;
    if (!PasswordGiven)
        return "no password: set ISC_PASSWORD, or Passwd in " + settings;
    return {};
}

std::string DatabaseTarget::UserInWords() const
{
    switch (UserFrom) {
    case Source::CommandLine: return Connection.UserID + " (--user)";
    case Source::Environment: return Connection.UserID + " (ISC_USER)";
    case Source::SettingsFile: return Connection.UserID + " (UserID in " + SettingsFile + ")";
    case Source::EmbeddedDefault: break;
    }
    return Connection.UserID + " (the embedded default: no user given)";
}

void RefuseWithoutCredentials(const DatabaseTarget& target)
{
    if (target.Embedded() || target.Connection.DBFile.empty())
        return;
    if (const std::string missing = target.Missing(); !missing.empty())
        throw TargetError("the server " + target.Connection.Server + " needs a user and a password; " +
                          missing);
}

DatabaseTarget ResolveTarget(const TargetRequest& request)
{
    DatabaseTarget target;
    const std::string user = request.User.empty() ? Environment("ISC_USER") : request.User;
    const std::string password = Environment("ISC_PASSWORD");
    const std::string besideProgram = ExtractFilePath(ProgramFilePath()) + "DM_BlobBDE.ini";
    const bool locationWanted = request.LocationNeeded && !request.Location;
    const bool credentialsWanted = user.empty() || password.empty();
    if (request.SettingsFile.empty() && !locationWanted &&
        (!credentialsWanted || !QFileInfo::exists(QString::fromStdString(besideProgram)))) {
        // Nothing is taken from the file beside the program: it is neither read nor complained of. It
        // is still named where a server's user or password is missing, as the place to give them.
        if (credentialsWanted)
            target.SettingsFile = besideProgram;
    } else if (request.SettingsFile.empty()) {
        target.SettingsFile = besideProgram;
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
        target.UserFrom = DatabaseTarget::Source::CommandLine;
    else if (!user.empty())
        target.UserFrom = DatabaseTarget::Source::Environment;
    else if (!target.Connection.UserID.empty())
        target.UserFrom = DatabaseTarget::Source::SettingsFile;
    if (!user.empty())
        target.Connection.UserID = user;
    else if (target.Connection.UserID.empty())
        target.Connection.UserID = "SYSDBA";
    if (!password.empty())
        target.Connection.Passwd = password;
    target.PasswordGiven = !target.Connection.Passwd.empty();
    // The window's data module, which the clients connect through, refuses a blank password even
    // where the engine asks for none.
    if (!target.PasswordGiven)
        target.Connection.Passwd = EmbeddedStandInPassword;
    if (request.Location || request.LocationNeeded)
        RefuseWithoutCredentials(target);
    return target;
}
