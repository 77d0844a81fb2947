/*
 * Holds the runner's front against the window as the reference: the same shape of run goes through
 * both, and their report lines and messages must be equal. Further cases check the records and
 * server facts that the front keeps, and the figures computed from records, which use hand-made
 * records and need no database. Both fronts are fed the same tick script, so equal figures also
 * mean that they read the clock equally often and in the same order.
 */
#include "runner/load/ClientFront.h"
#include "datamodules/DModule_BlobBDE.h"
#include "platform/Picture.h"
#include "platform/db/Database.h"
#include "run/BuiltInPictures.h"
#include "run/InsertPayload.h"
#include "run/InsertRun.h"
#include "runner/stats/Percentiles.h"
#include "runner/stats/RunStatistics.h"
#include "runner/target/ServerFacts.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PumpHook.h"
#include "tests/support/ScriptedClock.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TextFiles.h"
#include "tests/support/WindowProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>
#include <sstream>

namespace {

using Lines = std::vector<std::string>;

// A run shape: the count, what the database does, the tick counter's script and the pump (numbered
// from 1) at which the user asks to stop, 0 for never.
struct Shape {
    const char* name;
    std::int32_t count;
    // Executed on the new database before the run; empty leaves the database as it was set up.
    std::string sql;
    std::vector<std::uint32_t> readings;
    int stopAtPump = 0;
};

// What a front showed of one run.
struct Shown {
    // The report line by line, kept apart from the message texts because the two are compared
    // separately.
    Lines lines;
    std::vector<std::string> messages;
};

// A pump action that calls stop at pump stopAtPump; the pumps count from 1, so 0 stops none.
std::function<void(int)> StopAt(int stopAtPump, std::function<void()> stop)
{
    return [stopAtPump, stop = std::move(stop)](int pump) {
        if (pump == stopAtPump)
            stop();
    };
}

// Runs the window and the runner's front on fresh databases of their own, one at a time, each as its
// program does: the data module reads the settings file in the program's folder.
class ClientFrontTest : public testing::Test {
protected:
    ClientFrontTest() { LoadBuiltInPictures(bitmap_, jpeg_); }

    // Gives each run a database of its own, so that ids begin at the same value and rows from an
    // earlier run cannot affect a later one.
    static TestDatabase Prepared(const Shape& shape)
    {
        TestDatabase database = TestDatabase::Embedded();
        if (!shape.sql.empty())
            database.Execute(shape.sql);
        return database;
    }

    static Shown RunWindow(const Shape& shape)
    {
        WindowProgram program(Prepared(shape));
        // The hook has to be in place before StartRun, which returns only when the run is over.
        program.OnPump(StopAt(shape.stopAtPump, [&] { program.Click("BTN_Stop"); }));
        program.StartRun(shape.count, shape.readings);
        return {program.Report(), program.Messages().Texts()};
    }

    // The run through the runner's front; records and facts receive what it kept.
    Shown RunRunner(const Shape& shape, bool quiet = false, std::vector<InsertRecord>* records = nullptr,
                    std::optional<ServerFacts>* facts = nullptr)
    {
        const TestDatabase database = Prepared(shape);
        const ProgramFolder program;
        // The settings must be in the folder before the data module is made.
        program.WriteSettings("DM_BlobBDE", database);
        MessageRecorder messages;
        TDM_BlobBDE module(nullptr);
        std::atomic<bool> stop{false};
        std::ostringstream out;
        PoolOutputs outputs;
        // The front writes to this stream through the pointer, so the stream is declared first and
        // outlives it.
        outputs.Report = &out;
        outputs.Quiet = quiet;
        ClientFront front(module, stop, outputs, {shape.count});
        {
            // The hook and the clock are scoped to the run alone. Setting the flag here plays the
            // part of the click on BTN_Stop in RunWindow.
            const PumpHook stopper(StopAt(shape.stopAtPump, [&] { stop = true; }));
            const ScriptedClock clock(shape.readings);
            // True is expected for every shape, so a refused row, a raised insert or a stop does
            // not make the run itself count as failed.
            EXPECT_TRUE(RunInserts(module, front, PicturePayload(bitmap_, jpeg_)));
        }
        if (records)
            *records = front.Records();
        if (facts)
            *facts = front.Facts();
        return {SplitLines(out.str()), messages.Texts()};
    }

    TPicture bitmap_;
    TPicture jpeg_;
};

TEST_F(ClientFrontTest, ItReportsWhatTheWindowReportsForTheSameRun)
{
    // The figures show up a stray clock reading: in the first shape, one more before the first
    // insert would time it from 1032 to 1040, 8 ms instead of 31. The stop at pump 2 comes after
    // the second insert and still lets a third be made.
    const Shape shapes[] = {
        {"three inserts", 3, "", {0, 1001, 1001, 1001, 1032, 1040, 1056, 1060, 1075, 2001}},
        {"a row rolled back", 3, RefuseRow2, {0, 1001, 1001, 1001, 1011, 1020, 1070, 1080, 1100, 1301}},
        {"an insert that raises", 5, "ALTER SEQUENCE GEN_BLOB_ID RESTART WITH 2147483645;\n", NoWait},
        {"stop after the second insert", 5, "", NoWait, 2},
        {"stop during the wait", 3, "", {0, 0, 1001}, 1},
        {"a count of zero", 0, "", NoWait},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const Shown window = RunWindow(shape);
        const Shown runner = RunRunner(shape);
        // Two empty reports would be equal as well, so the window must have shown something for
        // the comparison to mean anything.
        ASSERT_FALSE(window.lines.empty());
        EXPECT_EQ(runner.lines, window.lines);
        EXPECT_EQ(runner.messages, window.messages);
    }
}

TEST_F(ClientFrontTest, EachRecordBreaksItsInsertDownIntoStepsThatAddUp)
{
    std::vector<InsertRecord> records;
    std::optional<ServerFacts> facts;
    const Shown shown = RunRunner({"a row rolled back", 3, RefuseRow2, NoWait}, false, &records, &facts);
    ASSERT_EQ(records.size(), 3u);

    // RefuseRow2 turns away the row with id 2, which is index 1 here.
    const InsertResult results[] = {InsertResult::Inserted, InsertResult::RolledBack, InsertResult::Inserted};
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const InsertRecord& record = records[i];
        EXPECT_EQ(record.Index, static_cast<std::int32_t>(i));
        EXPECT_EQ(record.Id, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(record.Result, results[i]);
        // Asserted because both are dereferenced below.
        ASSERT_TRUE(record.DrawIdUs && record.SendRowUs);
        // A rolled-back insert has no commit time, so its total is made up of the first two steps
        // alone.
        EXPECT_EQ(record.CommitUs.has_value(), record.Result == InsertResult::Inserted);
        EXPECT_EQ(*record.DrawIdUs + *record.SendRowUs + record.CommitUs.value_or(0), record.TotalUs);
        ASSERT_TRUE(record.ElapsedMSec);
        // The record's milliseconds must be the very figure that the report printed for this
        // insert.
        EXPECT_NE(std::find(shown.lines.begin(), shown.lines.end(),
                            std::to_string(i) + "回目Insert時間 --- \t" +
                                std::to_string(*record.ElapsedMSec) + "ミリ秒"),
                  shown.lines.end());
        if (i > 0) {
            // Inserts may have gaps between them but must not overlap.
            EXPECT_GE(record.StartUs, records[i - 1].StartUs + records[i - 1].TotalUs);
        }
    }
    // Start times count from the first insert, not from the start of the run or its wait.
    EXPECT_EQ(records[0].StartUs, 0);

    // The set-up's database: embedded, page size 8192, forced writes left at Firebird's default.
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->EngineVersion.substr(0, 2), "3.");
    EXPECT_EQ(facts->PageSize, 8192);
    EXPECT_TRUE(facts->ForcedWrites);
    EXPECT_TRUE(facts->Embedded());
}

TEST_F(ClientFrontTest, AQuietFrontLeavesOutTheInsertLinesOnly)
{
    const Shape shape{"a row rolled back", 3, RefuseRow2, NoWait};
    // The expected lines come from the window's full report with the insert lines taken out, so
    // the failure line has to stay even in a quiet run.
    Lines expected = RunWindow(shape).lines;
    std::erase_if(expected,
                  [](const std::string& line) { return line.find("回目Insert時間") != std::string::npos; });
    ASSERT_EQ(expected.size(), 5u);  // the failure line and the summary
    EXPECT_EQ(RunRunner(shape, true).lines, expected);
}

TEST(ServerFactsTest, ADatabaseReachedThroughTheServerSaysSo)
{
    const std::optional<TestDatabase> database = TestDatabase::OnServer();
    if (!database)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    const ServerFacts facts = ReadServerFacts(*database->Connect());
    EXPECT_FALSE(facts.Embedded());
    // Only the beginning is compared, so a longer name such as TCPv4 passes.
    EXPECT_EQ(facts.RemoteProtocol.rfind("TCP", 0), 0u) << facts.RemoteProtocol;
    EXPECT_EQ(facts.PageSize, 8192);
    EXPECT_EQ(facts.EngineVersion.substr(0, 2), "3.");
}

TEST(RunStatisticsTest, PercentilesAreNearestRank)
{
    // The lists hold 1 to n, so the value at a rank is the rank itself and the expected numbers
    // can be read as ranks.
    std::vector<std::int64_t> tens(10);
    std::iota(tens.begin(), tens.end(), 1);
    std::vector<std::int64_t> thousands(2000);
    std::iota(thousands.begin(), thousands.end(), 1);
    const struct {
        // A reference member: the braces of the aggregate keep the temporary list {7} alive as
        // long as the array. A constructor added to this struct would end that.
        const std::vector<std::int64_t>& values;
        double percent;
        // The rank is percent / 100 * n rounded up: 91 % of 10 is 9.1 and gives 10. 99.9 % of 2000
        // is exactly 1998, where a product a hair too large would give 1999. Percent 0 gives rank
        // 0, which is raised to 1.
        std::int64_t expected;
    } cases[] = {
        {tens, 50, 5},           {tens, 90, 9},         {tens, 91, 10},        {tens, 99.9, 10}, {tens, 0, 1},
        {thousands, 99.9, 1998}, {thousands, 99, 1980}, {thousands, 50, 1000}, {{7}, 99.9, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.values.size() << " values, p" << c.percent);
        EXPECT_EQ(NearestRankPercentile(c.values, c.percent), c.expected);
    }
}

TEST(RunStatisticsTest, OnlyCommittedInsertsCountAndTheRatesAreOverTheirTime)
{
    const auto record = [](std::int32_t index, std::int64_t startUs, std::int64_t totalUs,
                           InsertResult result) {
        InsertRecord r;
        r.Index = index;
        r.StartUs = startUs;
        r.TotalUs = totalUs;
        r.Result = result;
        return r;
    };
    const std::vector<InsertRecord> records = {
        record(0, 0, 400, InsertResult::Inserted),       record(1, 1000, 100, InsertResult::Inserted),
        record(2, 2000, 9000, InsertResult::RolledBack), record(3, 12000, 300, InsertResult::Inserted),
        record(4, 13000, 200, InsertResult::Inserted),   record(5, 14000, 50, InsertResult::Raised),
    };
    // The committed times are 100, 200, 300 and 400 µs. Their median by nearest rank is the
    // second, 200, and the deviation is the sample's, 50000 / (4 - 1) under the root. They add up
    // to 0.001 s, so 4 rows make 4000 a second and, at 1000 bytes each, 4 million bytes.
    const RunStatistics s = ComputeRunStatistics(records, 1000);
    EXPECT_EQ(s.Committed, 4u);
    EXPECT_EQ(s.RolledBack, 1u);
    EXPECT_EQ(s.Raised, 1u);
    EXPECT_EQ(s.P50, 200);
    EXPECT_EQ(s.Max, 400);
    EXPECT_EQ(s.Min, 100);
    EXPECT_DOUBLE_EQ(s.Mean, 250);
    EXPECT_NEAR(s.StandardDeviation, std::sqrt(50000.0 / 3), 1e-9);
    EXPECT_DOUBLE_EQ(s.InsertSeconds, 0.001);
    EXPECT_DOUBLE_EQ(s.RowsPerSecond, 4000);
    EXPECT_DOUBLE_EQ(s.BlobMegabytesPerSecond, 4);
    // The wall time does include the failed inserts: from 0 to the end of the raised one at 14000
    // + 50 µs.
    EXPECT_DOUBLE_EQ(s.WallSeconds, 0.01405);

    // Without a committed insert there is no time to divide by, and the figures must be 0.
    const RunStatistics none = ComputeRunStatistics({record(0, 0, 70, InsertResult::RolledBack)}, 1000);
    EXPECT_EQ(none.Committed, 0u);
    EXPECT_EQ(none.Max, 0);
    EXPECT_EQ(none.RowsPerSecond, 0);
}

TEST(RunStatisticsTest, WarmUpCountsInNoFigureAndSeveralClientsRatesAddUp)
{
    const auto record = [](int client, std::int64_t startUs, std::int64_t totalUs, bool warmUp) {
        InsertRecord r;
        r.Client = client;
        r.StartUs = startUs;
        r.TotalUs = totalUs;
        r.WarmUp = warmUp;
        return r;
    };
    // A slow warm-up insert each, then client 1 at 1000 µs a row and client 2 at 4000 µs.
    const std::vector<InsertRecord> records{record(1, 0, 90000, true), record(2, 0, 80000, true),
                                            record(1, 100000, 1000, false), record(1, 101000, 1000, false),
                                            record(2, 100000, 4000, false)};
    // Client 1 stores 2 rows in 2000 µs and client 2 one in 4000 µs. The total rate is the sum,
    // 1000 + 250; dividing 3 rows by the 6000 µs of both would give 500 and hide that the clients
    // work side by side.
    const LoadStatistics s = ComputeLoadStatistics(records, 1000, 2);
    EXPECT_EQ(s.Total.WarmUps, 2u);
    EXPECT_EQ(s.Total.Committed, 3u);
    EXPECT_EQ(s.Total.Max, 4000);
    // From the first counted start at 100000 to client 2's end at 104000 µs, leaving the warm-up
    // out.
    EXPECT_DOUBLE_EQ(s.Total.WallSeconds, 0.004);
    ASSERT_EQ(s.Clients.size(), 2u);
    EXPECT_DOUBLE_EQ(s.Clients[0].RowsPerSecond, 1000.0);
    EXPECT_DOUBLE_EQ(s.Clients[1].RowsPerSecond, 250.0);
    EXPECT_DOUBLE_EQ(s.Total.RowsPerSecond, 1250.0);
    EXPECT_DOUBLE_EQ(s.Total.BlobMegabytesPerSecond, 1.25);
}

}  // namespace
