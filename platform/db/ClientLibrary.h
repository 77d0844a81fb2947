#pragma once

#include <string>

// The version of Firebird's client library that the program runs with, as the library names itself
// ("LI-V3.0.11.33703 Firebird 3.0").
std::string ClientLibraryVersion();
