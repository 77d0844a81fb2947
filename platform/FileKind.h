#pragma once

#include <string>

#include <sys/types.h>

// What a message calls a file of the kind that a stat mode says: "a regular file", "a folder", "a
// block device", "a character device", "a FIFO", "a socket" or "a symbolic link".
std::string FileKindName(mode_t mode);
