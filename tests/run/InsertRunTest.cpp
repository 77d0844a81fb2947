/*
 * Drives whole insert runs through the window and checks what they leave behind: the report lines,
 * the stored ids, the message boxes, the log and the connection. A case first sets up the database
 * or a pump hook, then starts the run, which has ended when the call returns, and only then reads
 * the results. Scripted tick readings are used up in the order the run asks for them: the wait,
 * the start tick, two for each finished insert, and one that closes the average's span. A change
 * in the number or order of clock readings therefore shifts the expected figures.
 */
#include "platform/Application.h"
#include "tests/support/DatabaseCheck.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/ScriptedClock.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WindowProgram.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Lines = std::vector<std::string>;

// Runs on the real window against a real embedded database; the tick counter follows a script where
// a case needs exact figures, and a hook in the message pump acts as the user between inserts.
class InsertRunTest : public testing::Test {
protected:
    // Passing through a set puts the ids in ascending order, so cases can compare them whatever
    // order the rows come in.
    std::vector<std::int32_t> StoredIds() const
    {
        const std::set<std::int32_t> ids = ReadIds(program_.Database());
        return {ids.begin(), ids.end()};
    }

    // GoogleTest builds a new fixture for each test, so every case starts with its own database
    // and an empty report.
    WindowProgram program_{TestDatabase::Embedded()};
};

bool StartsWith(const std::string& line, const std::string& prefix)
{
    // Searching backwards from position 0 can only match at the very start, so the rest of the
    // line is not scanned.
    return line.rfind(prefix, 0) == 0;
}

// Joins two stretches of clock readings, in most cases NoWait's and then the ones that time the
// inserts.
std::vector<std::uint32_t> After(std::vector<std::uint32_t> first, std::vector<std::uint32_t> then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

TEST_F(InsertRunTest, ARunReportsEveryInsertAndTheSummary)
{
    // Start tick 1001; inserts of 31, 16 and 15 ms; the average's span ends at 2001.
    program_.StartRun(3, After(NoWait, {1001, 1001, 1032, 1040, 1056, 1060, 1075, 2001}));
    // The inserts run from 1001 to 1032, 1040 to 1056 and 1060 to 1075. The average is not the
    // mean of those times but the whole span over the count: (2001 - 1001) / 3 = 333.33 ms, gaps
    // included.
    EXPECT_EQ(program_.Report(),
              (Lines{"0回目Insert時間 --- \t31ミリ秒", "1回目Insert時間 --- \t16ミリ秒",
                     "2回目Insert時間 --- \t15ミリ秒", "--- 終了 ---",
                     "--- 3回 Insert の平均 : \t333.333333333333ミリ秒", "--- 3回 Insert の最大 : \t31ミリ秒",
                     "--- 3回 Insert の最小 : \t15ミリ秒"}));
    EXPECT_EQ(StoredIds(), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_FALSE(program_.Module().DB.Connected());
    EXPECT_TRUE(program_.Messages().Texts().empty());
    EXPECT_EQ(program_.Folder().LogText(), "");
}

TEST_F(InsertRunTest, ARunOfAThousandRowsLeavesEveryLineInTheBoxInOrder)
{
    // Every reading after the wait is one more than the last: each insert takes 1 ms.
    program_.StartRun(1000);
    const Lines report = program_.Report();
    // 1000 insert lines, the end line and three summary lines. The size is asserted, not just
    // expected, because the indexing below would otherwise read past the end.
    ASSERT_EQ(report.size(), 1004u);
    for (int index = 0; index < 1000; ++index)
        ASSERT_EQ(report[index], std::to_string(index) + "回目Insert時間 --- \t1ミリ秒");
    EXPECT_EQ(report[1000], "--- 終了 ---");
    EXPECT_EQ(report[1002], "--- 1000回 Insert の最大 : \t1ミリ秒");
    EXPECT_EQ(StoredIds().size(), 1000u);
}

TEST_F(InsertRunTest, StopDuringTheWaitLetsExactlyOneInsertBeMade)
{
    // With these readings the first pump falls inside the wait, before an insert has been made.
    program_.OnPump([this](int pump) {
        if (pump == 1)
            program_.Click("BTN_Stop");
    });
    program_.StartRun(3, {0, 0, 1001});
    // Start tick 1002, the insert 1003 to 1004, the average's reading 1005.
    EXPECT_EQ(program_.Report(),
              (Lines{"0回目Insert時間 --- \t1ミリ秒", "--- 終了 ---", "--- 3回 Insert の平均 : \t3ミリ秒",
                     "--- 3回 Insert の最大 : \t1ミリ秒", "--- 3回 Insert の最小 : \t1ミリ秒"}));
    EXPECT_EQ(StoredIds().size(), 1u);
}

TEST_F(InsertRunTest, StopAfterAnInsertLetsOneMoreBeMade)
{
    program_.OnPump([this](int pump) {
        if (pump == 2)  // the pump after insert 1
            program_.Click("BTN_Stop");
    });
    program_.StartRun(5);
    const Lines report = program_.Report();
    // Inserts 0, 1 and 2 give three lines and the end and summary four more; without the stop
    // there would be nine.
    ASSERT_EQ(report.size(), 7u);
    EXPECT_EQ(report[2], "2回目Insert時間 --- \t1ミリ秒");
    EXPECT_EQ(report[3], "--- 終了 ---");
    EXPECT_EQ(report[4], "--- 5回 Insert の平均 : \t2.33333333333333ミリ秒");  // 7 ms over 3 inserts
}

TEST_F(InsertRunTest, AnInsertThatRaisesEndsTheSeriesWithTheFailureLine)
{
    // The next two ids are 2147483646 and 2147483647, the largest a 32-bit signed integer holds,
    // so the third insert cannot get a valid one and raises.
    program_.Database().Execute("ALTER SEQUENCE GEN_BLOB_ID RESTART WITH 2147483645;\n");
    program_.StartRun(5);
    // The raised insert gets no time line, but the reading at its start still counts in the span:
    // after the start tick come four readings for two inserts, one for the third and the closing
    // one, which makes 6 ms.
    EXPECT_EQ(program_.Report(),
              (Lines{"0回目Insert時間 --- \t1ミリ秒", "1回目Insert時間 --- \t1ミリ秒",
                     "Blobのインサートに失敗", "--- 終了 ---",
                     "--- 5回 Insert の平均 : \t3ミリ秒",  // 6 ms over the 2 inserts made
                     "--- 5回 Insert の最大 : \t1ミリ秒", "--- 5回 Insert の最小 : \t1ミリ秒"}));
    EXPECT_EQ(StoredIds(), (std::vector<std::int32_t>{2147483646, 2147483647}));
    EXPECT_TRUE(program_.Messages().Texts().empty());
}

TEST_F(InsertRunTest, AnInsertRolledBackIsReportedAsAFailureAndTheSeriesGoesOn)
{
    program_.Database().Execute(RefuseRow2);
    // Inserts of 10, 50 and 20 ms; the refused one's 50 ms is not an insert time.
    program_.StartRun(3, After(NoWait, {1001, 1001, 1011, 1020, 1070, 1080, 1100, 1301}));
    // The refused row keeps its time line of 50 ms, yet the largest is 20 ms and the average
    // divides by the two rows that were stored: (1301 - 1001) / 2 = 150 ms.
    EXPECT_EQ(
        program_.Report(),
        (Lines{"0回目Insert時間 --- \t10ミリ秒", "1回目Insert時間 --- \t50ミリ秒", "Blobのインサートに失敗",
               "2回目Insert時間 --- \t20ミリ秒", "--- 終了 ---", "--- 3回 Insert の平均 : \t150ミリ秒",
               "--- 3回 Insert の最大 : \t20ミリ秒", "--- 3回 Insert の最小 : \t10ミリ秒"}));
    const std::vector<std::string>& messages = program_.Messages().Texts();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("row 2 refused"), std::string::npos);
    // Id 2 is missing because a sequence value drawn in a transaction is not given back when that
    // rolls back.
    EXPECT_EQ(StoredIds(), (std::vector<std::int32_t>{1, 3}));
}

TEST_F(InsertRunTest, TheFiguresAreTheMeasuredOnesWhateverTheirSizeOrAWrapOfTheCounter)
{
    struct Case {
        const char* name;
        std::vector<std::uint32_t> readings;
        Lines summary;
    };
    // The averages are (40001 - 1001) / 2 = 19500 and (1101 - 1001) / 2 = 50. In the last case the
    // first insert runs from 0xFFFFFFF0 to 0x0A, which is 26 ms in unsigned 32-bit subtraction,
    // and the span from 0xFFFFFFF0 to 0x3D8 is 1000 ms, so 500 for each insert. A smallest time of
    // 0 is a real measurement and must not be taken for one not yet set.
    const Case cases[] = {
        {"inserts slower than 10 seconds",
         After(NoWait, {1001, 1001, 11002, 20000, 32000, 40001}),
         {"--- 2回 Insert の平均 : \t19500ミリ秒", "--- 2回 Insert の最大 : \t12000ミリ秒",
          "--- 2回 Insert の最小 : \t10001ミリ秒"}},
        {"an insert of 0 ms",
         After(NoWait, {1001, 1001, 1005, 1010, 1010, 1101}),
         {"--- 2回 Insert の平均 : \t50ミリ秒", "--- 2回 Insert の最大 : \t4ミリ秒",
          "--- 2回 Insert の最小 : \t0ミリ秒"}},
        {"the counter wraps",
         {0xFFFFFC00u, 0xFFFFFFE9u, 0xFFFFFFF0u, 0xFFFFFFF0u, 0x0000000Au, 0x10u, 0x20u, 0x3D8u},
         {"--- 2回 Insert の平均 : \t500ミリ秒", "--- 2回 Insert の最大 : \t26ミリ秒",
          "--- 2回 Insert の最小 : \t16ミリ秒"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window, so the previous case's lines have to go before the size is
        // checked.
        program_.ClearReport();
        program_.StartRun(2, c.readings);
        const Lines report = program_.Report();
        ASSERT_EQ(report.size(), 6u);
        // Skips the two insert lines and the end line.
        EXPECT_EQ(Lines(report.begin() + 3, report.end()), c.summary);
    }
}

TEST_F(InsertRunTest, ACountOfZeroOpensWaitsAndClosesAndReportsZeros)
{
    program_.StartRun(0);
    // With no insert made, the average must come out as 0 and not as a division by zero.
    EXPECT_EQ(program_.Report(),
              (Lines{"--- 終了 ---", "--- 0回 Insert の平均 : \t0ミリ秒", "--- 0回 Insert の最大 : \t0ミリ秒",
                     "--- 0回 Insert の最小 : \t0ミリ秒"}));
    EXPECT_FALSE(program_.Module().DB.Connected());
    EXPECT_TRUE(StoredIds().empty());
}

TEST_F(InsertRunTest, ARunThatCannotConnectLeavesTheWindowAsItWasAndLogsWhy)
{
    // The settings leave out the password, which stops the run before it connects. They are
    // written before the data module is made, and the log is cleared after that, so that only the
    // click's own messages are compared.
    program_.Folder().WriteFile("DM_BlobBDE.ini",
                                "[DATABASE]\nDBFILE=" + program_.Database().DBFile() + "\nUserID=SYSDBA\n");
    program_.MakeDataModule();
    program_.Folder().ClearLog();
    program_.Click("BTN_Start");
    EXPECT_TRUE(program_.Report().empty());
    EXPECT_TRUE(program_.Messages().Texts().empty());
    EXPECT_EQ(program_.Folder().LogMessages(),
              (Lines{"Database Open Error! --- Password is blank.", "データベースへの接続失敗"}));
}

TEST_F(InsertRunTest, ASecondRunFollowsTheFirstsSummaryAndCountsAfresh)
{
    // One clock covers both runs. The first uses up the script, with its insert from 1001 to 1050,
    // hence 49 ms; the second lives on the readings that follow it.
    const ScriptedClock clock(After(NoWait, {1001, 1001, 1050, 1100}), 1);
    program_.SetCount(1);
    program_.Click("BTN_Start");
    program_.Click("BTN_Start");
    const Lines report = program_.Report();
    // Each run adds five lines: one insert, the end line and three summary lines.
    ASSERT_EQ(report.size(), 10u);
    EXPECT_EQ(report[0], "0回目Insert時間 --- \t49ミリ秒");
    EXPECT_EQ(report[5], "0回目Insert時間 --- \t1ミリ秒");
    EXPECT_EQ(report[8], "--- 1回 Insert の最大 : \t1ミリ秒");
    EXPECT_EQ(report[9], "--- 1回 Insert の最小 : \t1ミリ秒");
    EXPECT_EQ(StoredIds().size(), 2u);
}

TEST_F(InsertRunTest, ChangingTheCountDuringARunChangesOnlyTheSummarysCount)
{
    program_.OnPump([this](int pump) {
        if (pump == 1)
            program_.SetCount(7);
    });
    program_.StartRun(3);
    const Lines report = program_.Report();
    ASSERT_EQ(report.size(), 7u);
    // The summary reads the count when the run ends, while the number of inserts was fixed at its
    // start.
    EXPECT_TRUE(StartsWith(report[4], "--- 7回"));
    EXPECT_EQ(StoredIds().size(), 3u);
}

TEST_F(InsertRunTest, AStartDuringARunRunsANestedSeriesAndTheOuterOneGoesOn)
{
    const ScriptedClock clock(NoWait, 100);
    bool started = false;
    program_.OnPump([&](int) {
        // The click runs the nested series to its end inside this hook, and that series pumps too.
        // The flag is set before the click so that those pumps do not start further runs.
        if (!started) {
            started = true;
            program_.SetCount(1);
            program_.Click("BTN_Start");
        }
    });
    program_.SetCount(2);
    program_.Click("BTN_Start");
    const Lines report = program_.Report();
    // The outer run's first insert, the nested run's five lines, then the outer run's second
    // insert with its own end line and summary. That summary says 1, the count the hook left in
    // the window.
    ASSERT_EQ(report.size(), 11u);
    EXPECT_TRUE(StartsWith(report[0], "0回目"));  // the outer run's first insert
    EXPECT_TRUE(StartsWith(report[1], "0回目"));  // the nested run's only one
    EXPECT_EQ(report[2], "--- 終了 ---");
    EXPECT_TRUE(StartsWith(report[6], "1回目"));  // the outer run reconnected by itself
    EXPECT_EQ(report[7], "--- 終了 ---");
    EXPECT_TRUE(StartsWith(report[8], "--- 1回"));
    EXPECT_EQ(StoredIds().size(), 3u);
}

TEST_F(InsertRunTest, ACloseRequestDuringARunLetsItFinishAndSilencesItsMessageBoxes)
{
    program_.Database().Execute(RefuseRow2);
    program_.OnPump([this](int pump) {
        // The request comes after the first insert, so the refusal of row 2 falls after it and
        // would otherwise bring up a message box.
        if (pump == 1)
            program_.Window().close();
    });
    program_.StartRun(3);
    EXPECT_TRUE(Application::Terminated());
    EXPECT_TRUE(program_.Window().isVisible());
    EXPECT_EQ(program_.Report().size(), 3u + 1u + 4u);  // three inserts, the failure line, the summary
    EXPECT_TRUE(program_.Messages().Texts().empty());
}

}  // namespace
