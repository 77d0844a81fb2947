#pragma once

#include <string>

// The version of Firebird's client library that the program runs with, as the library names itself
// ("LI-V3.0.11.33703 Firebird 3.0").
std::string ClientLibraryVersion();

// Firebird's major version of that library: 3, 4, 5, ...
int ClientLibraryMajorVersion();

// The file that the library was loaded from, links resolved.
std::string ClientLibraryFile();

// The connection's configuration entry that leaves the library's own engine plugin as the only
// provider: "Providers = Engine12" for Firebird 3, Engine13 from Firebird 4's on-disk structure on.
const char* EmbeddedEngineOnly();
