#pragma once

#include "runner/load/LoadShape.h"
#include "runner/target/DatabaseTarget.h"
#include "runner/target/ServerFacts.h"

#include <cstdint>
#include <optional>
#include <string>

// The line on standard error before the first insert, once the database has said what it is: the
// engine, how it is reached and as whom, its page size and forced writes, then the load.
//   "Firebird 3.0.11, embedded, as SYSDBA (the embedded default: no user given), page size 8192,
//    forced writes on; 1 client, 10000 inserts, pause 1 ms"
// unitRows is the rows that a transaction holds.
std::string RunHeader(const LoadShape& load, std::int32_t unitRows, const std::optional<ServerFacts>& facts,
                      const DatabaseTarget& target);

// What a load is in words: "4 clients, 30 s each after a warm-up of 5 s, at 50 rows/s in all", and
// where a transaction holds several of the rows, "1 client, 300 rows, 10 a transaction, pause 1 ms".
std::string LoadInWords(const LoadShape& load, std::int32_t unitRows);
