/*
 * Walks a path one link per turn: the folder is made canonical, the last name put back on it, and
 * the place looked at without following it. The walk ends at a place that is no link, is missing
 * or satisfies stop.
 */
#include "platform/FollowedPath.h"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// As the kernel's own limit (MAXSYMLINKS).
constexpr int MaxLinks = 40;

}  // namespace

fs::path FollowedPath(const std::string& path)
{
    return FollowedPath(path, [](const fs::path&) { return false; });
}

fs::path FollowedPath(const std::string& path, const std::function<bool(const fs::path&)>& stop)
{
    std::error_code ignored;
    fs::path current = fs::absolute(path, ignored);
    for (int links = 0;; ++links) {
        const fs::path name = current.filename();
        // "folder/", "." and ".." name a folder, which needs no name of its own resolved.
        if (name.empty() || name == "." || name == "..")
            return fs::weakly_canonical(current, ignored);
        const fs::path folder = fs::weakly_canonical(current.parent_path(), ignored);
        current = folder / name;
        struct stat status { };
        // Asking stop first lets it accept a place that is itself a link, before that link is
        // read.
        if (stop(current) || ::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        // The count is 0 at the first link, so 40 are followed and the 41st raises.
        if (links == MaxLinks)
            throw fs::filesystem_error("cannot follow the links of", path,
                                       std::error_code(ELOOP, std::generic_category()));
        const fs::path target = fs::read_symlink(current, ignored);
        // From /a/b, a link to "../c" gives /a/../c, which the next turn reduces to /c.
        current = target.is_absolute() ? target : folder / target;
    }
}
