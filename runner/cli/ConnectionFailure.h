#pragma once

#include "runner/load/ClientPool.h"
#include "runner/target/DatabaseTarget.h"

#include <string>

// Why client could not connect to target, in the words a run ends with: what Firebird said, or, for
// settings that Firebird never saw, what is missing and what gives it.
std::string ConnectionFailure(const DatabaseTarget& target, const ClientOutcome& client);
