/*
 * Guards a newly made database and drops it at the end of the guard's life unless Keep was called.
 * A filled target_ means that there is something to drop; Keep, Drop and a move away empty it, so
 * that a database is dropped by one guard at most. For an embedded database, the constructor notes
 * the file's device and inode, and RemoveFile compares them before it unlinks anything.
 */
#include "runner/target/MadeDatabase.h"

#include "platform/Exception.h"
#include "platform/FollowedPath.h"
#include "platform/db/DatabaseFile.h"
#include "runner/identity/ProgramName.h"

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Must be called straight after the failed call, before another one changes errno.
std::string ErrnoText()
{
    return std::error_code(errno, std::generic_category()).message();
}

}  // namespace

MadeDatabase::MadeDatabase(const DatabaseTarget& target) : target_(target)
{
    if (!target.Embedded())
        return;
    try {
        struct stat status { };
        // The links are already followed, so lstat looks at the end of the path itself. If this
        // fails or finds no regular file, file_ stays empty and RemoveFile will later leave the
        // path alone.
        if (::lstat(FollowedPath(target.Connection.DBFile).c_str(), &status) == 0 && S_ISREG(status.st_mode))
            file_ = FileNode{status.st_dev, status.st_ino};
    } catch (const std::filesystem::filesystem_error&) {
        // A loop of links leads to no file that was made.
    }
}

MadeDatabase::~MadeDatabase()
{
    // An exception leaving a destructor would end the program, so even a failure to drop or to
    // report is caught here.
    try {
        if (const std::string left = Drop(); !left.empty())
            std::cerr << MessagePrefix << left << '\n';
    } catch (...) {
        std::cerr << MessagePrefix << "a database that this run made may be left behind: "
                  << CurrentExceptionText() << '\n';
    }
}

// A moved-from optional still holds a value, so exchange empties the source explicitly; otherwise
// both guards would try to drop the same database.
MadeDatabase::MadeDatabase(MadeDatabase&& other) noexcept
    : target_(std::exchange(other.target_, std::nullopt)), file_(other.file_)
{
}

MadeDatabase& MadeDatabase::operator=(MadeDatabase&& other) noexcept
{
    if (this != &other) {
        // What this guard held goes as it would at its end.
        const MadeDatabase dropped(std::move(*this));
        // The old database is dropped when dropped goes out of scope, after this guard has taken
        // over the new one.
        target_ = std::exchange(other.target_, std::nullopt);
        file_ = other.file_;
    }
    return *this;
}

void MadeDatabase::Keep()
{
    target_.reset();
}

std::string MadeDatabase::Drop()
{
    if (!target_)
        return {};
    std::string left;
    if (target_->Embedded()) {
        left = RemoveFile();
    } else {
        try {
            DropDatabase(target_->Location(), target_->Connection.UserID, target_->Connection.Passwd);
        } catch (const Exception& error) {
            left = target_->Location() + " was made by this run and is left behind: could not drop it: " +
                error.Message();
        }
    }
    // Emptied after a failed drop too, so the destructor neither tries again nor reports the same
    // failure twice.
    target_.reset();
    return left;
}

// The engine's own file, through the links that led the creation to it.
std::string MadeDatabase::RemoveFile() const
{
    const std::string& file = target_->Connection.DBFile;
    std::filesystem::path path;
    try {
        path = FollowedPath(file);
    } catch (const std::filesystem::filesystem_error& error) {
        return file + " was made by this run and is left behind: " + error.code().message();
    }
    struct stat status { };
    // A file that is already gone counts as dropped, while any other error leaves its state
    // unknown and is reported.
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT ? std::string() : file + " may be left behind: " + ErrnoText();
    // A new file under the same name usually has another inode and is then kept, as is any file
    // when no identity was noted at the start.
    if (!file_ || !S_ISREG(status.st_mode) || status.st_dev != file_->Device || status.st_ino != file_->Inode)
        return path.string() + " could not be told to be the file that this run made, and was left as it is";
    // Removes the file at the end of the links; the links themselves stay.
    if (::unlink(path.c_str()) != 0)
        return file + " was made by this run and is left behind: " + ErrnoText();
    return {};
}
