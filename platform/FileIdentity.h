#pragma once

#include <string>

// Whether two paths name one file: the same device and inode where both lead to an existing file,
// or, where neither does yet, the same place once each one's links are followed (FollowedPath), so
// that a dangling link and the name it points at are one file.
bool SameFile(const std::string& first, const std::string& second);
