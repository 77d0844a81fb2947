#include "app/Form_Main.h"
#include "datamodules/DModule_BlobBDE.h"
#include "platform/Application.h"
#include "platform/SpinEdit.h"
#include "platform/db/Query.h"
#include "tests/support/DatabaseCheck.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedClock.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WindowReport.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>
#include <optional>
#include <set>

namespace {

using Lines = std::vector<std::string>;

// Runs on the real window against a real embedded database; the tick counter follows a script where
// a case needs exact figures, and a hook in the message pump acts as the user between inserts.
class InsertRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        program_.WriteSettings("DM_BlobBDE", database_);
        Start();
    }

    void TearDown() override
    {
        Application::SetProcessMessagesHookForTesting({});
        Application::ClearTerminateForTesting();
        window_.reset();
        module_.reset();
    }

    // Creates the data module and the window as start-up does.
    void Start()
    {
        window_ = std::make_unique<TF_Main>();
        module_ = std::make_unique<TDM_BlobBDE>(nullptr);
        window_->SetDataModule(*module_);
        window_->show();
    }

    // Runs action at every message pump, numbered from 1.
    void OnPump(std::function<void(int)> action)
    {
        Application::SetProcessMessagesHookForTesting(
            [this, action = std::move(action)] { action(++pumps_); });
    }

    template <class Widget>
    Widget& Control(const char* name) const
    {
        return ::Control<Widget>(*window_, name);
    }

    void SetCount(int count) { Control<TSpinEdit>("SEDT").setValue(count); }
    void Click(const char* button) { Control<QPushButton>(button).click(); }

    Lines Report() const { return ReportLines(*window_); }

    std::vector<std::int32_t> StoredIds() const
    {
        const std::set<std::int32_t> ids = ReadIds(database_);
        return {ids.begin(), ids.end()};
    }

    ProgramFolder program_;
    TestDatabase database_ = TestDatabase::Embedded();
    MessageRecorder messages_;
    std::unique_ptr<TF_Main> window_;
    std::unique_ptr<TDM_BlobBDE> module_;
    int pumps_ = 0;
};

bool StartsWith(const std::string& line, const std::string& prefix)
{
    return line.rfind(prefix, 0) == 0;
}

// The wait's start and first check are 1001 ms apart, so it returns at its first check.
const std::vector<std::uint32_t> NoWait = {0, 1001};

std::vector<std::uint32_t> After(std::vector<std::uint32_t> first, std::vector<std::uint32_t> then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

TEST_F(InsertRunTest, ARunReportsEveryInsertAndTheSummary)
{
    // Start tick 1001; inserts of 31, 16 and 15 ms; the average's span ends at 2001.
    ScriptedClock clock(After(NoWait, {1001, 1001, 1032, 1040, 1056, 1060, 1075, 2001}));
    SetCount(3);
    Click("BTN_Start");
    EXPECT_EQ(Report(), (Lines{"0回目Insert時間 --- \t31ミリ秒", "1回目Insert時間 --- \t16ミリ秒",
                               "2回目Insert時間 --- \t15ミリ秒", "--- 終了 ---",
                               "--- 3回 Insert の平均 : \t333.333333333333ミリ秒",
                               "--- 3回 Insert の最大 : \t31ミリ秒", "--- 3回 Insert の最小 : \t15ミリ秒"}));
    EXPECT_EQ(StoredIds(), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_FALSE(module_->DB.Connected());
    EXPECT_TRUE(messages_.Texts().empty());
    EXPECT_EQ(program_.LogText(), "");
}

TEST_F(InsertRunTest, StopDuringTheWaitLetsExactlyOneInsertBeMade)
{
    ScriptedClock clock({0, 0, 1001});
    OnPump([this](int pump) {
        if (pump == 1)
            Click("BTN_Stop");
    });
    SetCount(3);
    Click("BTN_Start");
    // Start tick 1002, the insert 1003 to 1004, the average's reading 1005.
    EXPECT_EQ(Report(), (Lines{"0回目Insert時間 --- \t1ミリ秒", "--- 終了 ---",
                               "--- 3回 Insert の平均 : \t3ミリ秒", "--- 3回 Insert の最大 : \t1ミリ秒",
                               "--- 3回 Insert の最小 : \t1ミリ秒"}));
    EXPECT_EQ(StoredIds().size(), 1u);
}

TEST_F(InsertRunTest, StopAfterAnInsertLetsOneMoreBeMade)
{
    ScriptedClock clock(NoWait);
    OnPump([this](int pump) {
        if (pump == 2)  // the pump after insert 1
            Click("BTN_Stop");
    });
    SetCount(5);
    Click("BTN_Start");
    const Lines report = Report();
    ASSERT_EQ(report.size(), 7u);
    EXPECT_EQ(report[2], "2回目Insert時間 --- \t1ミリ秒");
    EXPECT_EQ(report[3], "--- 終了 ---");
    EXPECT_EQ(report[4], "--- 5回 Insert の平均 : \t2.33333333333333ミリ秒");  // 7 ms over 3 inserts
}

TEST_F(InsertRunTest, AnInsertThatRaisesEndsTheSeriesWithTheFailureLine)
{
    database_.Execute("ALTER SEQUENCE GEN_BLOB_ID RESTART WITH 2147483645;\n");
    ScriptedClock clock(NoWait);
    SetCount(5);
    Click("BTN_Start");
    EXPECT_EQ(Report(), (Lines{"0回目Insert時間 --- \t1ミリ秒", "1回目Insert時間 --- \t1ミリ秒",
                               "Blobのインサートに失敗", "--- 終了 ---",
                               "--- 5回 Insert の平均 : \t3ミリ秒",  // 6 ms over the 2 inserts made
                               "--- 5回 Insert の最大 : \t1ミリ秒", "--- 5回 Insert の最小 : \t1ミリ秒"}));
    EXPECT_EQ(StoredIds(), (std::vector<std::int32_t>{2147483646, 2147483647}));
    EXPECT_TRUE(messages_.Texts().empty());
}

TEST_F(InsertRunTest, AnInsertRolledBackIsReportedAsAFailureAndTheSeriesGoesOn)
{
    database_.Execute("SET TERM ^;\n"
                      "CREATE EXCEPTION E_REFUSED 'row 2 refused'^\n"
                      "CREATE TRIGGER T_BLOB_REFUSE FOR T_BLOB BEFORE INSERT AS\n"
                      "BEGIN IF (NEW.ID = 2) THEN EXCEPTION E_REFUSED; END^\n"
                      "SET TERM ;^\n");
    // Inserts of 10, 50 and 20 ms; the refused one's 50 ms is not an insert time.
    ScriptedClock clock(After(NoWait, {1001, 1001, 1011, 1020, 1070, 1080, 1100, 1301}));
    SetCount(3);
    Click("BTN_Start");
    EXPECT_EQ(Report(), (Lines{"0回目Insert時間 --- \t10ミリ秒", "1回目Insert時間 --- \t50ミリ秒",
                               "Blobのインサートに失敗", "2回目Insert時間 --- \t20ミリ秒", "--- 終了 ---",
                               "--- 3回 Insert の平均 : \t150ミリ秒", "--- 3回 Insert の最大 : \t20ミリ秒",
                               "--- 3回 Insert の最小 : \t10ミリ秒"}));
    ASSERT_EQ(messages_.Texts().size(), 1u);
    EXPECT_NE(messages_.Texts()[0].find("row 2 refused"), std::string::npos);
    EXPECT_EQ(StoredIds(), (std::vector<std::int32_t>{1, 3}));
}

TEST_F(InsertRunTest, TheFiguresAreTheMeasuredOnesWhateverTheirSizeOrAWrapOfTheCounter)
{
    struct Case {
        const char* name;
        std::vector<std::uint32_t> readings;
        Lines summary;
    };
    const Case cases[] = {
        {"inserts slower than 10 seconds",
         After(NoWait, {1001, 1001, 11002, 20000, 32000, 40001}),
         {"--- 2回 Insert の平均 : \t19500ミリ秒", "--- 2回 Insert の最大 : \t12000ミリ秒",
          "--- 2回 Insert の最小 : \t10001ミリ秒"}},
        {"an insert of 0 ms", After(NoWait, {1001, 1001, 1005, 1010, 1010, 1101}),
         {"--- 2回 Insert の平均 : \t50ミリ秒", "--- 2回 Insert の最大 : \t4ミリ秒",
          "--- 2回 Insert の最小 : \t0ミリ秒"}},
        {"the counter wraps", {0xFFFFFC00u, 0xFFFFFFE9u, 0xFFFFFFF0u, 0xFFFFFFF0u, 0x0000000Au, 0x10u, 0x20u, 0x3D8u},
         {"--- 2回 Insert の平均 : \t500ミリ秒", "--- 2回 Insert の最大 : \t26ミリ秒",
          "--- 2回 Insert の最小 : \t16ミリ秒"}},
    };
    SetCount(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Control<QPlainTextEdit>("Memo1").clear();
        ScriptedClock clock(c.readings);
        Click("BTN_Start");
        const Lines report = Report();
        ASSERT_EQ(report.size(), 6u);
        EXPECT_EQ(Lines(report.begin() + 3, report.end()), c.summary);
    }
}

TEST_F(InsertRunTest, ACountOfZeroOpensWaitsAndClosesAndReportsZeros)
{
    ScriptedClock clock(NoWait);
    SetCount(0);
    Click("BTN_Start");
    EXPECT_EQ(Report(), (Lines{"--- 終了 ---", "--- 0回 Insert の平均 : \t0ミリ秒",
                               "--- 0回 Insert の最大 : \t0ミリ秒", "--- 0回 Insert の最小 : \t0ミリ秒"}));
    EXPECT_FALSE(module_->DB.Connected());
    EXPECT_TRUE(StoredIds().empty());
}

TEST_F(InsertRunTest, ARunThatCannotConnectLeavesTheWindowAsItWasAndLogsWhy)
{
    window_.reset();
    module_.reset();
    program_.WriteFile("DM_BlobBDE.ini", "[DATABASE]\nDBFILE=" + database_.DBFile() + "\nUserID=SYSDBA\n");
    Start();
    program_.ClearLog();
    Click("BTN_Start");
    EXPECT_TRUE(Report().empty());
    EXPECT_TRUE(messages_.Texts().empty());
    EXPECT_EQ(program_.LogMessages(), (Lines{"Database Open Error! --- Password is blank.", "データベースへの接続失敗"}));
}

TEST_F(InsertRunTest, ASecondRunFollowsTheFirstsSummaryAndCountsAfresh)
{
    ScriptedClock clock(After(NoWait, {1001, 1001, 1050, 1100}), 1);
    SetCount(1);
    Click("BTN_Start");
    Click("BTN_Start");
    const Lines report = Report();
    ASSERT_EQ(report.size(), 10u);
    EXPECT_EQ(report[0], "0回目Insert時間 --- \t49ミリ秒");
    EXPECT_EQ(report[5], "0回目Insert時間 --- \t1ミリ秒");
    EXPECT_EQ(report[8], "--- 1回 Insert の最大 : \t1ミリ秒");
    EXPECT_EQ(report[9], "--- 1回 Insert の最小 : \t1ミリ秒");
    EXPECT_EQ(StoredIds().size(), 2u);
}

TEST_F(InsertRunTest, ChangingTheCountDuringARunChangesOnlyTheSummarysCount)
{
    ScriptedClock clock(NoWait);
    OnPump([this](int pump) {
        if (pump == 1)
            SetCount(7);
    });
    SetCount(3);
    Click("BTN_Start");
    const Lines report = Report();
    ASSERT_EQ(report.size(), 7u);
    EXPECT_TRUE(StartsWith(report[4], "--- 7回"));
    EXPECT_EQ(StoredIds().size(), 3u);
}

TEST_F(InsertRunTest, AStartDuringARunRunsANestedSeriesAndTheOuterOneGoesOn)
{
    ScriptedClock clock(NoWait, 100);
    bool started = false;
    OnPump([&](int) {
        if (!started) {
            started = true;
            SetCount(1);
            Click("BTN_Start");
        }
    });
    SetCount(2);
    Click("BTN_Start");
    const Lines report = Report();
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
    database_.Execute("SET TERM ^;\n"
                      "CREATE EXCEPTION E_REFUSED 'refused'^\n"
                      "CREATE TRIGGER T_BLOB_REFUSE FOR T_BLOB BEFORE INSERT AS\n"
                      "BEGIN IF (NEW.ID = 2) THEN EXCEPTION E_REFUSED; END^\n"
                      "SET TERM ;^\n");
    ScriptedClock clock(NoWait);
    OnPump([this](int pump) {
        if (pump == 1)
            window_->close();
    });
    SetCount(3);
    Click("BTN_Start");
    EXPECT_TRUE(Application::Terminated());
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(Report().size(), 3u + 1u + 4u);  // three inserts, the failure line, the summary
    EXPECT_TRUE(messages_.Texts().empty());
}

}  // namespace
