// The runner program, as its user runs it: how the application writes its rows (rows per
// transaction, the blobs' type and the bytes handed over a call).
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "tests/support/BlobTypes.h"
#include "tests/support/DatabaseCheck.h"
#include "tests/support/EngineUnderTest.h"
#include "tests/support/RunnerProgramFixture.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TextFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <numeric>
#include <set>

#include <unistd.h>

namespace {

QJsonObject ReadJson(const std::string& path)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(path))).object();
}

std::vector<int> UnitRows(const QJsonObject& figures)
{
    std::vector<int> rows;
    for (const QJsonValue& count : figures["unit_rows"].toArray())
        rows.push_back(count.toInt());
    return rows;
}

// The transactions that the database has started since it was made.
std::int64_t NextTransaction(const TestDatabase& database)
{
    const std::unique_ptr<TDatabase> reader = database.Connect();
    TQuery next(*reader, {"SELECT MON$NEXT_TRANSACTION FROM MON$DATABASE"});
    next.Open();
    const std::int64_t number = next.Fields(0).AsInteger();
    next.Close();
    reader->Close();
    return number;
}

// The database refuses the row with ID 7: a trigger raises "row 7 refused" before it is inserted.
const std::string RefuseRow7 = "SET TERM ^;\n"
                               "CREATE EXCEPTION E_REFUSED 'row 7 refused'^\n"
                               "CREATE TRIGGER T_BLOB_REFUSE FOR T_BLOB BEFORE INSERT AS\n"
                               "BEGIN IF (NEW.ID = 7) THEN EXCEPTION E_REFUSED; END^\n"
                               "SET TERM ;^\n";

TEST_F(RunnerProgramTest, EveryWayOfWritingStoresTheSameBytesAsItsBlobTypeSays)
{
    // Blobs across the segment sizes: more than a call takes, one byte, none, and a few segments.
    const Lines payload = {"--blob-size", "70000,1,0,5000", "--seed", "3",     "--count",
                           "10",          "--json",         "t.json", "--csv", "t.csv"};
    struct Mode {
        const char* name;
        Lines arguments;
        int blobType;
        std::vector<int> unitRows;
        const char* writer;
    };
    std::vector<Mode> modes = {
        {"the window's way", {}, 0, std::vector<int>(10, 1), "window"},
        {"4 rows per transaction", {"--rows-per-transaction", "4"}, 0, {4, 4, 2}, "runner"},
        {"stream blobs in 4K calls",
         {"--blob-type", "stream", "--segment-size", "4K"},
         1,
         std::vector<int>(10, 1),
         "runner"},
        {"segments of 1000 bytes",
         {"--blob-type", "segmented", "--segment-size", "1000"},
         0,
         std::vector<int>(10, 1),
         "runner"},
    };
    // Firebird 4 and 5 have batches, whose blobs are segmented unless asked otherwise.
    if (!TheEngineUnderTest().System()) {
        modes.push_back({"batches of 4", {"--batch", "4"}, 0, {4, 4, 2}, "runner"});
        modes.push_back(
            {"stream batches of 5 in 4K calls, cut to 4 rows a transaction",
             {"--batch", "5", "--rows-per-transaction", "4", "--blob-type", "stream", "--segment-size", "4K"},
             1,
             {4, 4, 2},
             "runner"});
    }
    std::optional<std::vector<Bytes>> reference;
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        const TestDatabase database = TestDatabase::Embedded();
        Lines arguments = {"--database", database.DBFile()};
        arguments.insert(arguments.end(), payload.begin(), payload.end());
        arguments.insert(arguments.end(), mode.arguments.begin(), mode.arguments.end());
        const Finished run = Run(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errors;

        const std::vector<StoredRow> rows = ReadRows(database);
        ASSERT_EQ(rows.size(), 10u);
        if (!reference)
            reference = rows.front().Blobs;
        ASSERT_EQ((*reference)[0].size(), 70000u);
        for (const StoredRow& row : rows)
            EXPECT_TRUE(row.Blobs == *reference) << "row " << row.Id;
        EXPECT_EQ(StoredBlobTypes(database), std::set<int>{mode.blobType});

        const QJsonObject json = ReadJson(File("t.json"));
        EXPECT_EQ(json["format_version"].toInt(), 2);
        EXPECT_EQ(UnitRows(json), mode.unitRows);
        EXPECT_EQ(json["unit_times_us"].toArray().size(), static_cast<qsizetype>(mode.unitRows.size()));
        const QJsonObject writing = json["settings"]["writing"].toObject();
        EXPECT_EQ(writing["writer"].toString().toStdString(), mode.writer);
        EXPECT_EQ(writing["blob_type"].toString().toStdString(), mode.blobType == 1 ? "stream" : "segmented");
        // Each row names its transaction in the CSV's last column.
        const std::vector<Lines> csv = ReadCsv(File("t.csv"));
        ASSERT_EQ(csv.size(), 11u);
        EXPECT_EQ(csv[0].back(), "transaction");
        std::vector<int> perTransaction;
        for (std::size_t row = 1; row < csv.size(); ++row) {
            const auto transaction = static_cast<std::size_t>(std::stoi(csv[row].back()));
            perTransaction.resize(std::max(perTransaction.size(), transaction));
            ++perTransaction[transaction - 1];
        }
        EXPECT_EQ(perTransaction, mode.unitRows);
        // A batch's rows have no id nor time of their own that the client could see.
        const bool batched = writing["batch"].toInt() > 0;
        EXPECT_EQ(csv[1][1].empty(), batched);
        EXPECT_EQ(csv[1][4].empty(), batched);
        // The window's report lines come only with the window's way.
        EXPECT_EQ(Contains(run.out, "--- 終了 ---"), std::string(mode.writer) == "window") << run.out;
        EXPECT_EQ(Contains(run.out, "writing: "), std::string(mode.writer) == "runner") << run.out;
    }
}

TEST_F(RunnerProgramTest, RowsPerTransactionStartOneTransactionForEachOfTheirUnits)
{
    // The runner's own writer at one row a transaction, against five: the same run otherwise.
    const auto transactionsAfter = [&](const char* rowsPerTransaction) {
        const TestDatabase database = TestDatabase::Embedded();
        const Finished run = Run({"--database", database.DBFile(), "--count", "20", "--blob-size", "1K",
                                  "--blob-type", "stream", "--rows-per-transaction", rowsPerTransaction});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(ReadIds(database).size(), 20u);
        return NextTransaction(database);
    };
    EXPECT_EQ(transactionsAfter("1") - transactionsAfter("5"), 20 - 4);
}

TEST_F(RunnerProgramTest, ARefusedRowRollsBackItsWholeTransactionAndTheRunGoesOn)
{
    database_.Execute(RefuseRow7);
    const Finished run =
        Run({"--rows-per-transaction", "5", "--count", "15", "--csv", "t.csv", "--json", "t.json"});
    EXPECT_EQ(run.exitCode, 3) << run.errors;
    EXPECT_TRUE(Contains(run.errors,
                         "transaction 2 failed at its row 2 (id 7) and was rolled back, taking 1 "
                         "inserted row with it: "))
        << run.errors;
    EXPECT_TRUE(Contains(run.errors, "row 7 refused")) << run.errors;
    // The refusal cut transaction 2 short; the count goes on in whole transactions after it.
    std::set<std::int32_t> kept;
    for (std::int32_t id = 1; id <= 15; ++id)
        if (id != 6 && id != 7)
            kept.insert(id);
    EXPECT_EQ(ReadIds(database_), kept);
    const std::vector<Lines> csv = ReadCsv(File("t.csv"));
    ASSERT_EQ(csv.size(), 16u);
    for (const std::size_t row : {6u, 7u}) {
        EXPECT_EQ(csv[row][1], std::to_string(row));
        EXPECT_EQ(csv[row][8], "rolled_back");
        EXPECT_EQ(csv[row].back(), "2");
    }
    const QJsonObject inserts = ReadJson(File("t.json"))["inserts"].toObject();
    EXPECT_EQ(inserts["committed"].toInt(), 13);
    EXPECT_EQ(inserts["rolled_back"].toInt(), 2);
    EXPECT_TRUE(Contains(run.out, "--- 13 inserts committed, 2 rolled back ---")) << run.out;
}

TEST_F(RunnerProgramTest, ARowThatABatchRefusesRollsBackItsTransactionAndIsNamed)
{
    if (TheEngineUnderTest().System())
        GTEST_SKIP() << "Firebird 3 has no batch interface";
    database_.Execute(RefuseRow7);
    const Finished run = Run({"--batch", "5", "--count", "15", "--json", "t.json"});
    EXPECT_EQ(run.exitCode, 3) << run.errors;
    EXPECT_TRUE(Contains(run.errors, "transaction 2: the batch refused its row 2 (index 6): ")) << run.errors;
    EXPECT_TRUE(Contains(run.errors, "row 7 refused")) << run.errors;
    // Firebird refuses the batch's rows after the refused one too ("invalid BLOB ID") once the
    // connection has committed inline blobs before, as transaction 1 did.
    EXPECT_TRUE(Contains(run.errors, "transaction 2: the batch refused its row 3 (index 7): invalid BLOB ID"))
        << run.errors;
    EXPECT_TRUE(Contains(run.errors,
                         "transaction 2 was rolled back for 4 rows refused, taking the 1 inserted with it"))
        << run.errors;
    // The batch's other rows went with their transaction, and the ids it drew with them.
    EXPECT_EQ(ReadIds(database_), (std::set<std::int32_t>{1, 2, 3, 4, 5, 11, 12, 13, 14, 15}));
    const QJsonObject inserts = ReadJson(File("t.json"))["inserts"].toObject();
    EXPECT_EQ(inserts["committed"].toInt(), 10);
    EXPECT_EQ(inserts["rolled_back"].toInt(), 5);
}

TEST_F(RunnerProgramTest, CtrlCInAMultiRowTransactionOrABatchEndsAfterItsCommit)
{
    std::vector<Lines> ways = {{"--rows-per-transaction", "50"}};
    if (!TheEngineUnderTest().System())
        ways.push_back({"--batch", "50"});
    for (const Lines& way : ways) {
        SCOPED_TRACE(way.front());
        const TestDatabase database = TestDatabase::Embedded();
        Lines arguments = {"--database", database.DBFile(), "--count", "1000000", "--blob-size",
                           "1K",         "--json",          "t.json",  "--csv",   "t.csv"};
        arguments.insert(arguments.end(), way.begin(), way.end());
        QProcess process;
        Start(process, arguments);
        // The connection's second of waiting, then a few transactions.
        QThread::msleep(2500);
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
        ASSERT_TRUE(process.waitForFinished(Generously)) << "the runner did not end";
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << process.readAllStandardError().toStdString();

        const QJsonObject json = ReadJson(File("t.json"));
        EXPECT_TRUE(json["interrupted"].toBool());
        const int committed = json["inserts"].toObject()["committed"].toInt();
        EXPECT_GT(committed, 0);
        // Every transaction ended whole, and nothing but what they committed is counted or stored.
        EXPECT_EQ(committed % 50, 0) << committed;
        const std::vector<int> units = UnitRows(json);
        EXPECT_EQ(std::accumulate(units.begin(), units.end(), 0), committed);
        EXPECT_EQ(ReadCsv(File("t.csv")).size(), static_cast<std::size_t>(committed) + 1);
        EXPECT_EQ(ReadIds(database).size(), static_cast<std::size_t>(committed));
    }
}

TEST_F(RunnerProgramTest, AnExperimentVariesHowTheRowsAreWrittenInBlocksOfWholeTransactions)
{
    const Finished run =
        Run({"--vary", "rows-per-transaction=1,5", "--vary", "blob-type=segmented,stream", "--blocks", "2",
             "--block-rows", "10", "--blob-size", "1K", "--json", "e.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const QJsonArray cells = ReadJson(File("e.json"))["cells"].toArray();
    ASSERT_EQ(cells.size(), 4);
    const std::pair<int, const char*> expected[] = {
        {1, "segmented"}, {1, "stream"}, {5, "segmented"}, {5, "stream"}};
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QJsonObject cell = cells[i].toObject();
        SCOPED_TRACE(cell["label"].toString().toStdString());
        const QJsonObject writing = cell["writing"].toObject();
        EXPECT_EQ(writing["rows_per_transaction"].toInt(), expected[i].first);
        EXPECT_EQ(writing["blob_type"].toString().toStdString(), expected[i].second);
        const std::vector<int> units = UnitRows(cell);
        EXPECT_EQ(units, std::vector<int>(20 / expected[i].first, expected[i].first));
    }

    const Finished split = Run({"--vary", "rows-per-transaction=1,3", "--block-rows", "10"});
    EXPECT_EQ(split.exitCode, 2);
    EXPECT_TRUE(Contains(split.errors,
                         "--block-rows 10 is no multiple of cell rows-per-transaction=3's 3 rows "
                         "per transaction"))
        << split.errors;
}

TEST_F(RunnerProgramTest, ABatchOnAFirebird3ServerIsRefusedBeforeTheRun)
{
    const std::optional<TestServer> server = TestServer::FromEnvironment();
    if (!server)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    const DroppedAtEnd made{server->Location("batch-" + std::to_string(::getpid()) + ".fdb"), *server};
    const Finished run =
        Run({"--engine", "5", "--database", made.location, "--create", "--batch", "5", "--count", "5"},
            {{"ISC_USER", server->user}, {"ISC_PASSWORD", server->password}});
    EXPECT_EQ(run.exitCode, 2) << run.errors;
    EXPECT_TRUE(Contains(run.errors, "--batch needs Firebird 4 or 5 as the server too: ")) << run.errors;
    EXPECT_TRUE(Contains(run.errors, "is on Firebird 3.")) << run.errors;
}

TEST_F(RunnerProgramTest, AWayOfWritingThatCannotBeExitsWith2AndSaysWhy)
{
    const struct {
        Lines arguments;
        const char* message;
    } refused[] = {
        {{"--rows-per-transaction", "0"}, "--rows-per-transaction 0 is less than 1 rows"},
        {{"--blob-type", "blocks"}, "--blob-type is segmented or stream, not \"blocks\""},
        {{"--segment-size", "0"}, "--segment-size 0 is less than 1 bytes"},
        {{"--segment-size", "65536"}, "--segment-size 65536 is more than 65535 bytes"},
        {{"--segment-size", "4M"}, "--segment-size takes bytes such as 4096, 4K or 64K, not \"4M\""},
        {{"--rows-per-transaction", "2", "--engine-stats", "every"},
         "--engine-stats every reads the counters"},
        {{"--vary", "segment-size=4K,1x"}, "--vary segment-size takes bytes such as 4096, 4K or 64K"},
        {{"--batch", "5"}, "--batch needs Firebird 4 or 5, whose batch interface Firebird 3 lacks"},
        {{"--vary", "batch=0,5"}, "cell batch=5 needs Firebird 4 or 5"},
        {{"--engine", "5", "--batch", "50", "--rows-per-transaction", "70"},
         "--batch: --rows-per-transaction 70 is more than --batch 50: a transaction holds one batch's "
         "execution"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        const Finished run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Contains(run.errors, c.message)) << run.errors;
    }
}

}  // namespace
