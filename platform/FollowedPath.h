#pragma once

#include <filesystem>
#include <functional>
#include <string>

// Where an open or a creation of path would land: the symbolic links of its last part followed one by
// one as the kernel follows them (each relative to its link's folder, at most 40), and its folder made
// canonical. Unlike std::filesystem::weakly_canonical, a link whose target does not exist yet is
// followed too, so that a name that only points at a file still to be made is known as that file.
// Raises std::filesystem::filesystem_error (too many levels of symbolic links) past 40 links.
std::filesystem::path FollowedPath(const std::string& path);

// The same, ending early at the first place on the way (its folder made canonical) that stop accepts:
// a descriptor's entry under /proc/self/fd is such a place, its link no path to follow.
std::filesystem::path FollowedPath(const std::string& path,
                                   const std::function<bool(const std::filesystem::path&)>& stop);
