#pragma once

#include "runner/engine/FirebirdRuntime.h"

#include <string>

// The first file or folder of runtime that a user other than root or this process's own could change,
// though the program loads code or takes settings from it, and why ("… is writable by others", "…
// belongs to user 1000"); empty when there is none. Looked at: the runtime's folder, its firebird.conf,
// plugins.conf, databases.conf, fbtrace.conf and firebird.msg, everything under intl/, plugins/,
// tzdata/ and lib/, the client and the libraries beside it (the loader takes any of those by name),
// each symbolic link for what it leads to, and every folder on the way from / to each of them. A
// folder on the way may be writable by all when its sticky bit keeps each user's entries their own.
std::string FirstRuntimeFileOpenToOthers(const FirebirdRuntime& runtime);
