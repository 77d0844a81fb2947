/*
 * Finds a descriptor's number by following a path no further than an entry of this process's
 * descriptor folder and reading that entry's name as a number.
 */
#include "platform/NamedDescriptor.h"

#include "platform/FollowedPath.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

std::optional<int> NamedDescriptor(const std::string& path)
{
    if (path == "-")
        return 1;
    std::error_code missing;
    // /proc/<this process>/fd, as the folders on the way are made canonical.
    const fs::path descriptors = fs::canonical("/proc/self/fd", missing);
    if (missing)
        return std::nullopt;
    const auto isDescriptor = [&descriptors](const fs::path& place) {
        const std::string name = place.filename().string();
        // At most nine digits pass, so the stoi below cannot overflow an int: 999999999 still
        // fits.
        return place.parent_path() == descriptors && !name.empty() && name.size() < 10 &&
            std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    fs::path reached;
    try {
        reached = FollowedPath(path, isDescriptor);
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
    // FollowedPath also returns when the links end at an ordinary place, so the result is tested
    // once more.
    if (!isDescriptor(reached))
        return std::nullopt;
    return std::stoi(reached.filename().string());
}

std::string DescriptorPath(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}
