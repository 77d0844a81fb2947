#include "tests/support/ChildRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFiles.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The layer gives a detach 20 seconds; a child still running well past that has hung.
constexpr int ChildLimitMSec = 60000;

bool Contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// The line that starts with prefix, without it; empty when there is none.
std::string LineAfter(const Lines& lines, const std::string& prefix)
{
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    }
    return {};
}

// Runs a program in folder until it ends, or for ChildLimitMSec.
ChildRun RunChild(const std::string& program, const QStringList& arguments, const std::string& folder)
{
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(folder));
    process.start(QString::fromStdString(program), arguments);
    if (!process.waitForStarted())
        return {};
    return AwaitChild(process, std::chrono::milliseconds(ChildLimitMSec));
}

// A database whose T_BLOB pointer page is damaged (tests/fixtures/README.md): a statement that reads
// or stores a row of T_BLOB fails, and the embedded engine's detach then waits for ever.
class CorruptDatabaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        QProcess gzip;
        gzip.setStandardOutputFile(QString::fromStdString(dbFile_));
        gzip.start("gzip", {"-dc", BLOB_SOURCE_DIR "/tests/fixtures/corrupt-pointer-page.fdb.gz"});
        ASSERT_TRUE(gzip.waitForFinished(30000));
        ASSERT_EQ(gzip.exitCode(), 0);
        ASSERT_EQ(std::filesystem::file_size(dbFile_), 1605632u);
    }

    const TempDir folder_;
    const std::string dbFile_ = folder_.File("corrupt.fdb");
};

TEST_F(CorruptDatabaseTest, CloseRaisesWithinItsBoundAndTheProcessStillEndsWithItsStatus)
{
    const ChildRun run = RunChild(CORRUPT_DATABASE_CLOSER, {QString::fromStdString(dbFile_)}, folder_.Path());
    ASSERT_TRUE(run.Finished) << "the closer hung:\n" << run.Out << run.Errors;
    // 7 is the closer's own status at its end: the exit kept it.
    EXPECT_EQ(run.ExitCode, 7) << run.Out << run.Errors;

    const Lines lines = SplitLines(run.Out);
    EXPECT_TRUE(Contains(LineAfter(lines, "Read: "), "database file appears corrupt")) << run.Out;
    const std::string closed = LineAfter(lines, "Close raised after ");
    ASSERT_FALSE(closed.empty()) << "the close did not raise:\n" << run.Out;
    const long waited = std::stol(closed);
    EXPECT_GE(waited, 20000) << closed;
    EXPECT_LT(waited, 30000) << closed;
    EXPECT_TRUE(Contains(closed, "has not ended the connection to " + dbFile_ + " within 20 seconds"))
        << closed;
    // Another connection to the same file would wait for the stuck detach.
    EXPECT_TRUE(Contains(LineAfter(lines, "Reopen: "), "still ending an earlier connection to " + dbFile_))
        << run.Out;
}

TEST_F(CorruptDatabaseTest, TheRunnerReportsTheFailedInsertAndEndsInsteadOfHangingInTheClose)
{
    const std::string program = folder_.File("blob-insert-bench");
    std::filesystem::copy_file(BLOB_INSERT_BENCH_PROGRAM, program);
    std::ofstream(folder_.File("DM_BlobBDE.ini"), std::ios::binary)
        << "[DATABASE]\nSERVER=\nDBFILE=" << dbFile_ << "\nUserID=SYSDBA\nPasswd=embedded-secret\n";

    const ChildRun run = RunChild(program, {"--count", "1", "--window-lines"}, folder_.Path());
    ASSERT_TRUE(run.Finished) << "the runner hung:\n" << run.Out << run.Errors;
    // The insert was rolled back.
    EXPECT_EQ(run.ExitCode, 3) << run.Errors;
    EXPECT_LT(run.Took, std::chrono::seconds(40));
    EXPECT_TRUE(Contains(run.Errors, "database file appears corrupt (bad pointer page (259))")) << run.Errors;
    const Lines lines = SplitLines(run.Out);
    ASSERT_GE(lines.size(), 3u) << run.Out;
    EXPECT_EQ(lines[0].rfind("0回目Insert時間 --- \t", 0), 0u) << run.Out;
    EXPECT_EQ(lines[1], "Blobのインサートに失敗");
    EXPECT_EQ(lines[2], "--- 終了 ---");
    EXPECT_TRUE(Contains(run.Out, "0 inserts committed, 1 rolled back")) << run.Out;
    const Lines log = SplitLines(ReadFile(folder_.File("blob-insert-bench.log")));
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(Contains(log.back(), "--Database Close Error! --- :" + dbFile_ + " --- SYSDBA"))
        << log.back();
}

}  // namespace
