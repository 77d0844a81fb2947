#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class TPicture;
class TestDatabase;

using Bytes = std::vector<std::uint8_t>;

// One T_BLOB row as stored: its ID and BLOB1 to BLOB4.
struct StoredRow {
    std::int32_t Id = 0;
    std::vector<Bytes> Blobs;
};

// Every row of T_BLOB in database, in ID order.
std::vector<StoredRow> ReadRows(const TestDatabase& database);

// The IDs alone, which is much quicker than reading every blob.
std::set<std::int32_t> ReadIds(const TestDatabase& database);

// The bytes that InsertBlob writes for a picture: a bitmap as its BMP file, a JPEG as its data.
Bytes BlobBytesOf(const TPicture& picture);

// What Firebird's own validation (gfix -v -full) said about a database that nobody has open.
struct ValidationReport {
    int ExitStatus = -1;
    std::string Output;
};
// The user and password go to gfix through its environment, never on its command line.
ValidationReport Validate(const std::string& location, const std::string& user, const std::string& password);

// The lines of a validation that report errors: everything but the summary's heading and its
// warnings. Pages that a failed write, or a server killed in the middle of one, left allocated but
// unused count as warnings (orphans), which the validation frees.
std::vector<std::string> ErrorLines(const ValidationReport& report);
