/*
 * Compares files through stat, which follows links, so two hard links to one file also count as
 * the same. Paths are compared only when both calls fail.
 */
#include "platform/FileIdentity.h"

#include "platform/FollowedPath.h"

#include <sys/stat.h>

bool SameFile(const std::string& first, const std::string& second)
{
    struct stat a { };
    struct stat b { };
    const bool firstExists = ::stat(first.c_str(), &a) == 0;
    const bool secondExists = ::stat(second.c_str(), &b) == 0;
    if (firstExists && secondExists)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    // Only one path leads to a file, so they differ.
    if (firstExists || secondExists)
        return false;
    try {
        return FollowedPath(first) == FollowedPath(second);
    } catch (const std::filesystem::filesystem_error&) {
        // A loop of links leads nowhere that could be written.
        return first == second;
    }
}
