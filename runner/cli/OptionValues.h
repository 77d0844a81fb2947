#pragma once

#include "platform/db/BlobWriting.h"
#include "runner/cli/ValueLimits.h"
#include "runner/engine/EngineChoice.h"
#include "runner/target/DatabaseTarget.h"
#include "runner/write/WritingMode.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The values of the runner's command line, each read whole and checked against its bound once it is
// in the bound's unit. Each raises OptionsError, naming the option (name) and, for a value out
// of bounds, the bound with its unit and its reason.

// A bound as it is written: "31536000", "0.1".
std::string Written(double value);

// Raises when value, in limit's unit, is out of its bounds; text is the value as given.
void CheckBounds(const std::string& name, const std::string& text, double value, const ValueLimit& limit);

// The parts of a list between its separators, empty ones too: "a,,b" is "a", "", "b".
std::vector<std::string> Split(const std::string& text, char separator);

// The bounds as --help says them: "0.001 to 1000000 rows/s".
std::string BoundsText(const ValueLimit& limit);

// A whole number in decimal digits.
std::int64_t ParseWholeNumber(const std::string& name, const std::string& text, const ValueLimit& limit);

// A number such as "5", "0.5" or "2.5e1", in limit's unit; what says what the option takes.
double ParseNumber(const std::string& name, const std::string& text, const ValueLimit& limit,
                   const std::string& what);

// "90s", "5m", "1h", "500ms", or a number of seconds alone; limit is in seconds.
std::chrono::microseconds ParseDuration(const std::string& name, const std::string& text,
                                        const ValueLimit& limit);

// "512", "64K", "8M", "1G": bytes in powers of 1024, at most Limits::BlobSize a blob; one to four of
// them, by commas.
std::vector<std::size_t> ParseBlobSizes(const std::string& name, const std::string& text);

// Firebird's page sizes: 4096, 8192, 16384 or 32768.
std::int32_t ParsePageSize(const std::string& name, const std::string& text);

bool ParseOnOff(const std::string& name, const std::string& text);

// Rows in one transaction: 1 to Limits::RowsPerTransaction.
std::int32_t ParseRowsPerTransaction(const std::string& name, const std::string& text);

// Rows a batch: 0 (row by row) to Limits::Batch.
std::int32_t ParseBatch(const std::string& name, const std::string& text);

// "segmented" or "stream".
TBlobType ParseBlobType(const std::string& name, const std::string& text);

// "window" (the window's own insert) or "runner" (the runner's writer).
Writer ParseWriter(const std::string& name, const std::string& text);

// The bytes that each call hands over: 1 to 65535, "4K" allowed, "64K" taken as 65535.
std::size_t ParseSegmentSize(const std::string& name, const std::string& text);

// "3" (the system's Firebird), "4" or "5" (a runtime that the set-up installed), or a runtime's folder;
// a folder named by digits alone is given as "./5".
EngineChoice ParseEngine(const std::string& name, const std::string& text);

// A database's location as Firebird reads one: "host:path", "host/port:path" or "[v6 address]/port:path"
// for a server, a file path for the embedded engine (one that starts with '/' or '.', or holds no
// colon). A server's host and path must not be empty, nor its port outside 1 to 65535.
DatabaseLocation ParseLocation(const std::string& name, const std::string& text);

// "host" or "host/port", as a location's server part.
void CheckServer(const std::string& name, const std::string& server);
