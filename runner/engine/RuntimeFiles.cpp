#include "runner/engine/RuntimeFiles.h"

#include "platform/FollowedPath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A runtime holds a few hundred; more means a link into some large tree, refused rather than walked.
constexpr std::size_t MostEntries = 10000;

const char* const SettingsFiles[] = {"firebird.conf", "plugins.conf", "databases.conf", "fbtrace.conf",
                                     "firebird.msg"};
const char* const CodeFolders[] = {"intl", "plugins", "tzdata", "lib"};

// Why a user other than root or this process's could change the file or folder that status describes.
std::string WhyOpen(const fs::path& path, const struct stat& status, bool onTheWay)
{
    if (status.st_uid != 0 && status.st_uid != ::geteuid())
        return path.string() + " belongs to user " + std::to_string(status.st_uid);
    if (onTheWay && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0)
        return {};
    if ((status.st_mode & S_IWOTH) != 0)
        return path.string() + " is writable by others";
    if ((status.st_mode & S_IWGRP) != 0)
        return path.string() + " is writable by group " + std::to_string(status.st_gid);
    return {};
}

std::string CannotLookAt(const fs::path& path, int error)
{
    return "cannot look at " + path.string() + ": " + std::strerror(error);
}

class RuntimeWalk {
public:
    // Why path, what it leads to, a folder on the way there or, when walked, anything under it is open
    // to others.
    std::string Check(const fs::path& path, bool walked);
    // The entries of folder, by name, counted against the walk's bound.
    std::vector<fs::path> Entries(const fs::path& folder, std::string& why);

private:
    std::string CheckWay(const fs::path& folder);

    // Canonical folders already found closed, up to /.
    std::set<fs::path> way_;
    // Folders already walked, so that a link back into one ends there.
    std::set<fs::path> walked_;
    std::size_t entries_ = 0;
};

std::string RuntimeWalk::CheckWay(const fs::path& folder)
{
    for (fs::path at = folder; way_.insert(at).second; at = at.parent_path()) {
        struct stat status { };
        if (::stat(at.c_str(), &status) != 0)
            return CannotLookAt(at, errno);
        if (std::string why = WhyOpen(at, status, true); !why.empty())
            return why;
    }
    return {};
}

std::string RuntimeWalk::Check(const fs::path& path, bool walked)
{
    fs::path landing;
    try {
        landing = FollowedPath(path.string());
    } catch (const fs::filesystem_error& error) {
        return path.string() + ": " + error.code().message();
    }
    const std::string via = landing == path ? "" : path.string() + " leads to " + landing.string() + ", and ";
    struct stat status { };
    fs::path closed = landing;
    if (::lstat(landing.c_str(), &status) != 0) {
        if (errno != ENOENT)
            return via + CannotLookAt(landing, errno);
        // Nothing there yet: whoever may write its folder may put something there.
        closed = landing.parent_path();
        if (::stat(closed.c_str(), &status) != 0)
            return via + CannotLookAt(closed, errno);
        walked = false;
    }
    if (std::string why = WhyOpen(closed, status, false); !why.empty())
        return via + why;
    if (std::string why = CheckWay(closed.parent_path()); !why.empty())
        return via + why;
    if (!walked || !S_ISDIR(status.st_mode) || !walked_.insert(landing).second)
        return {};
    std::string why;
    for (const fs::path& entry : Entries(landing, why))
        if (why = Check(entry, true); !why.empty())
            return why;
    return why;
}

std::vector<fs::path> RuntimeWalk::Entries(const fs::path& folder, std::string& why)
{
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator at(folder, error), end; !error && at != end; at.increment(error)) {
        if (++entries_ > MostEntries) {
            why = "more than " + std::to_string(MostEntries) + " files and folders to look at, the last in " +
                folder.string() + ": far more than a Firebird runtime holds";
            return {};
        }
        entries.push_back(at->path());
    }
    if (error) {
        why = "cannot read " + folder.string() + ": " + error.message();
        return {};
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace

std::string FirstRuntimeFileOpenToOthers(const FirebirdRuntime& runtime)
{
    RuntimeWalk walk;
    const fs::path root = runtime.Root;
    std::vector<std::pair<fs::path, bool>> looked{{root, false}};
    for (const char* name : SettingsFiles)
        looked.emplace_back(root / name, false);
    for (const char* name : CodeFolders)
        looked.emplace_back(root / name, true);
    looked.emplace_back(runtime.LibraryFolder, false);
    looked.emplace_back(runtime.ClientLibrary, false);
    for (const auto& [path, walked] : looked)
        if (std::string why = walk.Check(path, walked); !why.empty())
            return why;
    // The library folder comes first on the loader's path, which takes from it any library it needs.
    std::string why;
    for (const fs::path& entry : walk.Entries(runtime.LibraryFolder, why))
        if (entry.filename().string().find(".so") != std::string::npos)
            if (why = walk.Check(entry, false); !why.empty())
                return why;
    return why;
}
