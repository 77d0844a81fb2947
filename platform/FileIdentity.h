#pragma once

#include <string>

// Whether two paths name one file: the same device and inode once symbolic links are followed, or,
// where no file exists yet, the same absolute path with its existing folders resolved.
bool SameFile(const std::string& first, const std::string& second);
