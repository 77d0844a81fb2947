#include "platform/Picture.h"
#include "tests/support/ChildRun.h"
#include "tests/support/DatabaseCheck.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <sstream>

namespace {

using Lines = std::vector<std::string>;

const std::string Password = "Full-Disk-Secret-4711";

// One InsertBlob call of the inserter: its result and the message boxes it showed.
struct Call {
    std::string result;  // "True", "False" or "Raised"
    Lines messages;
};

struct InserterRun {
    bool finished = false;
    int exitCode = -1;
    std::vector<Call> calls;
    std::string closed;
    std::string output;
    std::string errors;
};

// The blob table module in a process of its own (DiskFullInserter) whose database file may grow only
// so far, on an embedded database, as a full disk would leave it.
class DiskFullTest : public testing::Test {
protected:
    void SetUp() override
    {
        program_.WriteFile("DM_BlobBDE.ini",
                           "[DATABASE]\nDBFILE=" + database_.DBFile() +
                               "\nUserID=SYSDBA\nPasswd=" + Password + "\n");
        bitmap_.LoadFromFile(std::string(BLOB_SOURCE_DIR) + "/run/pictures/blob.bmp");
        jpeg_.LoadFromFile(std::string(BLOB_SOURCE_DIR) + "/run/pictures/blob.jpg");
    }

    InserterRun RunInserter(int before, long long room, int after) const
    {
        QProcess process;
        process.start(DISK_FULL_INSERTER,
                      {QString::fromStdString(program_.File("BlobInsertTest")),
                       QString::fromStdString(database_.DBFile()), QString::number(before),
                       QString::number(room), QString::number(after)});
        const ChildRun child = AwaitChild(process, std::chrono::minutes(2));
        InserterRun run{child.Finished, child.ExitCode, {}, {}, child.Out, child.Errors};
        std::istringstream lines(run.output);
        Lines messages;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Message: ", 0) == 0) {
                messages.push_back(line.substr(9));
            } else if (line.rfind("Closed ", 0) == 0) {
                run.closed = line.substr(7);
            } else if (!line.empty() && line[0] == '-' && !messages.empty()) {
                messages.back() += "\n" + line;  // Firebird's texts go on over several lines
            } else {
                run.calls.push_back({line, std::move(messages)});
                messages.clear();
            }
        }
        return run;
    }

    std::vector<StoredRow> StoredRows() const { return ReadRows(database_); }

    void ExpectWholeRows(const std::vector<StoredRow>& rows) const
    {
        const std::vector<Bytes> pictures{BlobBytesOf(bitmap_), BlobBytesOf(jpeg_), BlobBytesOf(jpeg_),
                                          BlobBytesOf(jpeg_)};
        for (const StoredRow& row : rows)
            EXPECT_TRUE(row.Blobs == pictures) << "row " << row.Id;
    }

    void ExpectValid() const
    {
        const ValidationReport validation = Validate(database_.DBFile(), "SYSDBA", Password);
        EXPECT_EQ(validation.ExitStatus, 0);
        EXPECT_EQ(ErrorLines(validation), Lines{}) << validation.Output;
    }

    void ExpectNoPassword(const InserterRun& run) const
    {
        EXPECT_EQ(run.output.find(Password), std::string::npos);
        EXPECT_EQ(run.errors.find(Password), std::string::npos);
        EXPECT_EQ(program_.LogText().find(Password), std::string::npos);
    }

    ProgramFolder program_;
    const TestDatabase database_ = TestDatabase::Embedded();
    TPicture bitmap_;
    TPicture jpeg_;
};

TEST_F(DiskFullTest, InsertsIntoAFileThatCannotGrowRollBackWithAMessageAndTheRowsBeforeStayIntact)
{
    constexpr int Before = 3;
    constexpr int After = 40;
    // About ten rows' worth of room: some inserts still fit, the rest find the file at its limit.
    const InserterRun full = RunInserter(Before, 1000000, After);
    ASSERT_TRUE(full.finished) << "the inserter hangs";
    ASSERT_EQ(full.exitCode, 0) << full.errors;
    ASSERT_EQ(full.calls.size(), static_cast<std::size_t>(Before + After)) << full.output;

    // Call n drew ID n + 1 from the fresh generator: every call got past the connection check.
    std::set<std::int32_t> committed;
    std::set<std::int32_t> rolledBack;
    for (std::size_t call = 0; call < full.calls.size(); ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        const Call& c = full.calls[call];
        const auto id = static_cast<std::int32_t>(call + 1);
        if (call < static_cast<std::size_t>(Before) || c.result == "True") {
            EXPECT_EQ(c.result, "True");
            EXPECT_EQ(c.messages, Lines{});
            committed.insert(id);
        } else {
            // A write past the limit fails inside the transaction: rollback, the failure's own text, False.
            EXPECT_EQ(c.result, "False");
            ASSERT_EQ(c.messages.size(), 1u);
            EXPECT_NE(c.messages[0].find("File too large"), std::string::npos) << c.messages[0];
            rolledBack.insert(id);
        }
    }
    EXPECT_GE(rolledBack.size(), After / 2u) << "the limit was not reached";
    // Once the file is full every later insert fails too: none slips in after a failure.
    EXPECT_EQ(*committed.rbegin() + 1, *rolledBack.begin());
    EXPECT_EQ(full.closed, "True");

    std::vector<StoredRow> rows = StoredRows();
    std::set<std::int32_t> ids;
    for (const StoredRow& row : rows)
        ids.insert(row.Id);
    EXPECT_EQ(ids, committed);
    ExpectWholeRows(rows);
    ExpectValid();
    ExpectNoPassword(full);

    // With room again the same database takes rows as before.
    const InserterRun roomAgain = RunInserter(2, 0, 0);
    ASSERT_EQ(roomAgain.exitCode, 0) << roomAgain.errors;
    EXPECT_EQ(roomAgain.calls.size(), 2u);
    for (const Call& c : roomAgain.calls)
        EXPECT_EQ(c.result, "True");
    const std::vector<StoredRow> rowsAfter = StoredRows();
    EXPECT_EQ(rowsAfter.size(), rows.size() + 2);
    ExpectWholeRows(rowsAfter);
    ExpectValid();
    ExpectNoPassword(roomAgain);
    EXPECT_EQ(program_.LogText(), "");

    RecordProperty("InsertsMade", Before + After + 2);
    RecordProperty("InsertsRefusedForWantOfRoom", static_cast<int>(rolledBack.size()));
    RecordProperty("RowsVerified", static_cast<int>(rows.size() + rowsAfter.size()));
}

}  // namespace
