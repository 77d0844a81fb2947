#include "platform/FileIdentity.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

bool SameFile(const std::string& first, const std::string& second)
{
    struct stat a { };
    struct stat b { };
    const bool firstExists = ::stat(first.c_str(), &a) == 0;
    const bool secondExists = ::stat(second.c_str(), &b) == 0;
    if (firstExists && secondExists)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (firstExists || secondExists)
        return false;
    // Made absolute first: weakly_canonical leaves a relative path relative when no part of it exists.
    std::error_code ignored;
    const auto resolved = [&](const std::string& path) {
        return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored);
    };
    return resolved(first) == resolved(second);
}
