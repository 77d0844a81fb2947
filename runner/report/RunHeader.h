#pragma once

#include "runner/load/LoadShape.h"
#include "runner/target/DatabaseTarget.h"
#include "runner/target/ServerFacts.h"

#include <optional>
#include <string>

// The line on standard error before the first insert, once the database has said what it is: the
// engine, how it is reached and as whom, its page size and forced writes, then the load.
//   "Firebird 3.0.11, embedded, as SYSDBA (the embedded default: no user given), page size 8192,
//    forced writes on; 1 client, 10000 inserts, pause 1 ms"
std::string RunHeader(const LoadShape& load, const std::optional<ServerFacts>& facts,
                      const DatabaseTarget& target);

// What a load is in words: "4 clients, 30 s each after a warm-up of 5 s, at 50 rows/s in all".
std::string LoadInWords(const LoadShape& load);
