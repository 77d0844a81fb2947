#include "runner/experiment/CellDatabases.h"

#include "platform/SignalWatch.h"
#include "platform/db/DatabaseFile.h"
#include "runner/identity/ProgramName.h"

#include <QDir>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>

namespace {

const std::string FilePrefix = ProgramName + "-";

// A cell's name as part of a file's: letters, digits, '=', '.' and '-' kept, every run of anything
// else one '_' ("page-size=8192 forced-writes=on #2" gives "page-size=8192_forced-writes=on_2").
std::string FileNamePart(const std::string& cellName)
{
    std::string part;
    for (const char c : cellName) {
        const bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == '=' || c == '.' || c == '-';
        if (kept)
            part += c;
        else if (!part.empty() && part.back() != '_')
            part += '_';
    }
    return part;
}

// Names a run's files apart from those of any other run, one that died with the same process id
// included.
std::string UniqueToken()
{
    char token[16];
    std::snprintf(token, sizeof token, "%08x", static_cast<unsigned>(std::random_device()()));
    return token;
}

// Removes an embedded cell's database; one that stays is named on standard error.
void RemoveFile(const std::string& path)
{
    if (std::remove(path.c_str()) == 0 || errno == ENOENT)
        return;
    const int error = errno;
    std::cerr << MessagePrefix << "could not remove " << path << ": " << std::strerror(error) << '\n';
}

}  // namespace

CellDatabases::CellDatabases(const ExperimentPlan& plan) : plan_(plan), token_(UniqueToken())
{
    if (plan.Folder.empty()) {
        temporary_.emplace(QDir::tempPath() + "/blob-insert-bench-XXXXXX");
        temporary_->setAutoRemove(!plan.Keep);
        if (!temporary_->isValid())
            throw TargetError("cannot make a temporary folder: " + temporary_->errorString().toStdString());
        folder_ = temporary_->path().toStdString();
    } else {
        folder_ = plan.Folder;
        if (!QDir().mkpath(QString::fromStdString(folder_)))
            throw TargetError("cannot make the folder " + folder_);
        SayLeftovers();
    }
    SignalWatch::SetLastAction([this] { RemoveAtOnce(); });
}

// A database leaves the list only once it is gone, and the last action goes only once nothing is left
// for it: a second signal during the clean-up (an unlink, which frees the file's blocks, takes about
// 0.1 s) still takes whatever remains.
CellDatabases::~CellDatabases()
{
    if (!plan_.Keep) {
        for (const DatabaseTarget& made : Listed()) {
            try {
                if (made.Embedded())
                    RemoveFile(made.Connection.DBFile);
                else
                    DropDatabase(made.Location(), made.Connection.UserID, made.Connection.Passwd);
            } catch (const Exception& error) {
                std::cerr << MessagePrefix << "could not drop " << made.Location() << ": " << error.Message()
                          << '\n';
            }
            Forget(made);
        }
        if (temporary_)
            temporary_->remove();
    }
    SignalWatch::SetLastAction({});
}

TargetCreation CellCreation(const ExperimentCell& cell, const TargetCreation& base)
{
    TargetCreation creation = base;
    creation.Database.PageSize = cell.PageSize;
    creation.Database.ForcedWrites = cell.ForcedWrites;
    creation.Recreate = false;
    return creation;
}

DatabaseTarget CellDatabases::Register(const ExperimentCell& cell, std::size_t index,
                                       const DatabaseTarget& base)
{
    DatabaseTarget target = base;
    const std::string name =
        FilePrefix + token_ + "-cell" + std::to_string(index + 1) + "-" + FileNamePart(cell.Name) + ".fdb";
    target.Connection.Server = cell.OnServer ? plan_.Server : "";
    target.Connection.DBFile = (cell.OnServer ? plan_.ServerFolder : folder_) + "/" + name;
    // A server cell is refused as a single run's server location would be; an embedded one needs
    // neither user nor password.
    RefuseWithoutCredentials(target);
    // Listed before it is made, so that a second signal during the creation takes it too.
    const std::lock_guard lock(madeMutex_);
    made_.push_back(target);
    return target;
}

std::vector<DatabaseTarget> CellDatabases::Listed()
{
    const std::lock_guard lock(madeMutex_);
    return made_;
}

void CellDatabases::Forget(const DatabaseTarget& target)
{
    const std::lock_guard lock(madeMutex_);
    made_.erase(
        std::remove_if(made_.begin(), made_.end(),
                       [&](const DatabaseTarget& made) { return made.Location() == target.Location(); }),
        made_.end());
}

DatabaseTarget CellDatabases::Make(const ExperimentCell& cell, std::size_t index, const DatabaseTarget& base,
                                   const TargetCreation& baseCreation)
{
    const DatabaseTarget target = Register(cell, index, base);
    try {
        CreateTargetDatabase(target, CellCreation(cell, baseCreation));
    } catch (...) {
        // The creation removes what it made and refuses; nothing of this cell is left to drop.
        Forget(target);
        throw;
    }
    return target;
}

// Cells' databases that an earlier run did not remove (killed, or with --keep) stay as they are: they
// may still be in use.
void CellDatabases::SayLeftovers() const
{
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(FilePrefix, 0) == 0 && name.find("-cell") != std::string::npos &&
            entry.path().extension() == ".fdb")
            found.push_back(name);
    }
    if (found.empty())
        return;
    std::sort(found.begin(), found.end());
    std::cerr << MessagePrefix << folder_ << " holds " << found.size()
              << " cell database(s) of another or an earlier run, left as they are:";
    for (const std::string& name : found)
        std::cerr << ' ' << name;
    std::cerr << '\n';
}

// On the signal's thread, as the program ends at once: no engine, only the files that are ours.
void CellDatabases::RemoveAtOnce()
{
    const std::lock_guard lock(madeMutex_);
    if (plan_.Keep)
        return;
    for (const DatabaseTarget& made : made_) {
        if (made.Embedded())
            RemoveFile(made.Connection.DBFile);
        else
            std::cerr << MessagePrefix << "left behind on the server: " << made.Location() << '\n';
    }
    if (temporary_) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}
