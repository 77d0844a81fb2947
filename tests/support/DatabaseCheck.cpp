/*
 * Reads a test database back and has Firebird validate it, so that a test can compare what was
 * stored with what it meant to store. The readers each open a connection of their own and close it
 * before returning. Validate collects gfix's output and exit status in a report, which ErrorLines
 * then filters.
 */
#include "tests/support/DatabaseCheck.h"

#include "platform/Picture.h"
#include "platform/Stream.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "tests/support/TestDatabase.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>

std::vector<StoredRow> ReadRows(const TestDatabase& database)
{
    const std::unique_ptr<TDatabase> reader = database.Connect();
    TQuery rows(*reader, {"SELECT ID, BLOB1, BLOB2, BLOB3, BLOB4 FROM T_BLOB ORDER BY ID"});
    std::vector<StoredRow> stored;
    for (rows.Open(); !rows.Eof(); rows.Next()) {
        StoredRow row{rows.Fields(0).AsInteger(), {}};
        // Field 0 is the ID, so the blob fields count from 1 and BLOB1 lands at Blobs[0].
        for (int i = 1; i <= 4; ++i)
            row.Blobs.push_back(rows.Fields(i).AsBlobField().Bytes());
        stored.push_back(std::move(row));
    }
    rows.Close();
    reader->Close();
    return stored;
}

std::set<std::int32_t> ReadIds(const TestDatabase& database)
{
    const std::unique_ptr<TDatabase> reader = database.Connect();
    TQuery rows(*reader, {"SELECT ID FROM T_BLOB"});
    std::set<std::int32_t> ids;
    for (rows.Open(); !rows.Eof(); rows.Next())
        ids.insert(rows.Fields(0).AsInteger());
    rows.Close();
    reader->Close();
    return ids;
}

Bytes BlobBytesOf(const TPicture& picture)
{
    TBytesStream stream;
    picture.Graphic()->SaveToStream(stream);
    return stream.Bytes();
}

ValidationReport Validate(const std::string& location, const std::string& user, const std::string& password)
{
    ::setenv("ISC_USER", user.c_str(), 1);
    ::setenv("ISC_PASSWORD", password.c_str(), 1);
    // popen passes on standard output alone, so standard error is merged into it to reach the
    // report.
    const std::string command = "gfix -v -full '" + location + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ::unsetenv("ISC_USER");
    ::unsetenv("ISC_PASSWORD");
    // Tested only after both variables are unset, so that a failed popen does not leave them set
    // for the rest of the test.
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    ValidationReport report;
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        report.Output.append(buffer, count);
    const int status = ::pclose(pipe);
    // The status is that of the shell which popen starts: 127 when it finds no gfix, -1 when a
    // signal ended it.
    report.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return report;
}

std::vector<std::string> ErrorLines(const ValidationReport& report)
{
    std::vector<std::string> errors;
    std::istringstream lines(report.Output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "Summary of validation errors" &&
            line.find("warnings") == std::string::npos)
            errors.push_back(line);
    return errors;
}
