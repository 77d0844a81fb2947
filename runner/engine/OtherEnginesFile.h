#pragma once

#include <string>

// For a database file that this process's Firebird cannot open because another Firebird made it,
// which one did and which --engine opens it, from the file's on-disk structure: "/data/e5.fdb was
// made by Firebird 5 (ODS 13.1): --engine 5 opens it". Empty when the file is none of those.
std::string OtherEnginesFile(const std::string& file);
