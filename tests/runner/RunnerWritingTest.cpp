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
#include <fstream>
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
        Lines arguments = {"--database", database.DBFile(), "--window-lines"};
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
        // Rows apart from their transactions wherever a transaction holds several.
        const std::string committed = mode.unitRows.size() < 10
            ? "--- 10 rows committed in " + std::to_string(mode.unitRows.size()) +
                " transactions, 0 rows rolled back ---"
            : "--- 10 inserts committed, 0 rolled back ---";
        EXPECT_TRUE(Contains(run.out, committed)) << run.out;
        // The window's report lines, asked for, come only with the window's way.
        EXPECT_EQ(Contains(run.out, "--- 終了 ---"), std::string(mode.writer) == "window") << run.out;
        EXPECT_EQ(Contains(run.out, "writing: "), std::string(mode.writer) == "runner") << run.out;
    }
}

TEST_F(RunnerProgramTest, ABatchSaysTheSegmentsItStoresWhereTheyAreShorterThanItsCalls)
{
    if (TheEngineUnderTest().System())
        GTEST_SKIP() << "Firebird 3 has no batch interface";
    // Blobs from files, so that what is stored can be held against them: more than a call takes,
    // and a few segments.
    Bytes large(70000), small(5000);
    std::iota(large.begin(), large.end(), std::uint8_t{0});
    std::iota(small.begin(), small.end(), std::uint8_t{7});
    const auto write = [&](const char* name, const Bytes& bytes) {
        std::ofstream(File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write("large.bin", large);
    write("small.bin", small);
    const struct {
        const char* name;
        Lines arguments;
        const char* asked;
        // The longest segment stored (none for stream blobs, which have no segments), and whether
        // the summary and the JSON say it.
        std::optional<std::size_t> stored;
        bool said;
    } cases[] = {
        {"inline, the default of 65535 a call", {"--batch", "4"}, "65535", 32768, true},
        {"inline, 32769 a call", {"--batch", "4", "--segment-size", "32769"}, "32769", 32768, true},
        {"inline, 32768 a call", {"--batch", "4", "--segment-size", "32768"}, "32768", 32768, false},
        {"inline, 1000 a call", {"--batch", "4", "--segment-size", "1000"}, "1000", 1000, false},
        {"inline stream blobs", {"--batch", "4", "--blob-type", "stream"}, "65535", std::nullopt, false},
        // 100000 rows of these blobs would pass the batch's buffer: they are registered.
        {"registered, 65535 a call", {"--batch", "100000"}, "65535", 65535, false},
        // A transaction's 4 rows make the batch, whatever --batch allows: inline.
        {"inline, 4 rows a transaction of the 100000 that --batch allows",
         {"--batch", "100000", "--rows-per-transaction", "4"},
         "65535",
         32768,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TestDatabase database = TestDatabase::Embedded();
        Lines arguments = {"--database", database.DBFile(), "--blob", "large.bin", "--blob", "small.bin",
                           "--count", "8", "--json", "t.json"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Finished run = Run(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errors;

        const std::string written = " blobs written " + std::string(c.asked) + " bytes a call";
        const std::string storedText =
            c.said ? ", stored in segments of at most " + std::to_string(*c.stored) + " by the batch"
                   : " (the runner's own writer)";
        EXPECT_TRUE(Contains(run.out, written + storedText)) << run.out;
        EXPECT_EQ(Contains(run.out, "stored in segments"), c.said) << run.out;
        const QJsonObject json = ReadJson(File("t.json"));
        const QJsonObject writing = json["settings"]["writing"].toObject();
        EXPECT_EQ(writing["segment_size"].toInt(), std::stoi(c.asked));
        EXPECT_EQ(writing.contains("stored_segment_size"), c.said);

        // The segments read back are as long as the JSON says: its stored size, or else the calls'.
        if (c.stored) {
            const StoredSegments longest = LongestStoredSegment(database);
            EXPECT_EQ(longest.Read, *c.stored);
            EXPECT_EQ(longest.Told, static_cast<std::int64_t>(*c.stored));
            EXPECT_EQ(static_cast<int>(longest.Read),
                      writing[c.said ? "stored_segment_size" : "segment_size"].toInt());
        }
        const std::vector<StoredRow> rows = ReadRows(database);
        ASSERT_EQ(rows.size(), 8u);
        for (const StoredRow& row : rows)
            EXPECT_TRUE(row.Blobs == (std::vector<Bytes>{large, small, small, small})) << "row " << row.Id;
    }
}

TEST_F(RunnerProgramTest, RowsPerTransactionStartOneTransactionForEachOfTheirUnits)
{
    // The runner's own writer at one row a transaction, against five: the same run otherwise. The
    // header counts inserts where each is a transaction, and rows where a transaction holds several.
    const auto transactionsAfter = [&](const char* rowsPerTransaction, const char* load) {
        const TestDatabase database = TestDatabase::Embedded();
        const Finished run = Run({"--database", database.DBFile(), "--count", "20", "--blob-size", "1K",
                                  "--blob-type", "stream", "--rows-per-transaction", rowsPerTransaction});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(Contains(run.errors, load)) << run.errors;
        EXPECT_EQ(ReadIds(database).size(), 20u);
        return NextTransaction(database);
    };
    EXPECT_EQ(transactionsAfter("1", "; 1 client, 20 inserts, pause 1 ms\n") -
                  transactionsAfter("5", "; 1 client, 20 rows, 5 a transaction, pause 1 ms\n"),
              20 - 4);
    // A warm-up counts rows too, and a transaction holds no more rows than the count.
    const struct {
        Lines arguments;
        const char* load;
    } headers[] = {
        {{"--count", "25", "--rows-per-transaction", "10", "--warmup", "3"},
         "; 1 client, 25 rows after a warm-up of 3 rows, 10 a transaction, pause 1 ms\n"},
        {{"--count", "20", "--rows-per-transaction", "50"}, "; 1 client, 20 rows, 20 a transaction, pause 1 ms\n"},
    };
    for (const auto& header : headers) {
        Lines arguments{"--blob-size", "1K"};
        arguments.insert(arguments.end(), header.arguments.begin(), header.arguments.end());
        const Finished run = Run(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(Contains(run.errors, header.load)) << run.errors;
    }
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
    // Rows apart from the transactions that committed them: 3 of the 5 held 13 rows.
    EXPECT_TRUE(Contains(run.out, "--- 13 rows committed in 3 transactions, 2 rows rolled back ---"))
        << run.out;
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

    // More refusals in one execution than Firebird keeps the words of: each row is still named.
    const TestDatabase refusing = TestDatabase::Embedded();
    refusing.Execute("SET TERM ^;\n"
                     "CREATE EXCEPTION E_REFUSED 'every row refused'^\n"
                     "CREATE TRIGGER T_BLOB_REFUSE FOR T_BLOB BEFORE INSERT AS\n"
                     "BEGIN EXCEPTION E_REFUSED; END^\n"
                     "SET TERM ;^\n");
    WriteSettings("[DATABASE]\nSERVER=\nDBFILE=" + refusing.DBFile() + "\nUserID=SYSDBA\nPasswd=" +
                  refusing.Password() + "\n");
    const Finished many = Run({"--batch", "100", "--count", "100", "--blob-size", "1"});
    EXPECT_EQ(many.exitCode, 3) << many.errors;
    EXPECT_TRUE(Contains(many.errors, "transaction 1: the batch refused its row 1 (index 0): ")) << many.errors;
    EXPECT_TRUE(Contains(many.errors, "transaction 1: the batch refused its row 100 (index 99): refused; "
                                      "Firebird keeps the words of a batch's first 64 refusals only"))
        << many.errors;
    EXPECT_TRUE(Contains(many.errors, "transaction 1 was rolled back for 100 rows refused")) << many.errors;
    EXPECT_TRUE(ReadIds(refusing).empty());
}

TEST_F(RunnerProgramTest, TheRunnersWriterStopsAtAFailureThatWillRecurButGoesOnThroughConflicts)
{
    // The database refuses every row, or each fourth one (the second row of every second transaction).
    const auto refusing = [](const std::string& condition) {
        return "SET TERM ^;\n"
               "CREATE EXCEPTION E_REFUSED 'refused by the test'^\n"
               "CREATE TRIGGER T_BLOB_REFUSE FOR T_BLOB BEFORE INSERT AS\n"
               "BEGIN IF (" +
            condition +
            ") THEN EXCEPTION E_REFUSED; END^\n"
            "SET TERM ;^\n";
    };
    // Of two clients, the one whose row draws ID 1 updates the row of HOT and keeps it until the
    // other has drawn ID 201; the other's rows up to ID 200 each wait for that, then update the row
    // too: a conflict with the first client's transaction every time, 199 in a row. The waits end
    // after a minute should the other client stop drawing.
    const std::string heldRow =
        "CREATE TABLE HOT (N INTEGER);\n"
        "INSERT INTO HOT VALUES (0);\n"
        "CREATE SEQUENCE GEN_HELD;\n"
        "COMMIT;\n"
        "SET TERM ^;\n"
        "CREATE TRIGGER T_BLOB_HOLD FOR T_BLOB AFTER INSERT AS\n"
        "  DECLARE STARTED TIMESTAMP;\n"
        "  DECLARE HELD BIGINT;\n"
        "BEGIN\n"
        "  STARTED = CAST('NOW' AS TIMESTAMP);\n"
        "  IF (NEW.ID = 1) THEN\n"
        "  BEGIN\n"
        "    UPDATE HOT SET N = N + 1;\n"
        "    HELD = GEN_ID(GEN_HELD, 1);\n"
        "    WHILE (GEN_ID(GEN_BLOB_ID, 0) <= 200 AND\n"
        "           DATEDIFF(SECOND FROM STARTED TO CAST('NOW' AS TIMESTAMP)) < 60) DO\n"
        "      STARTED = STARTED;\n"
        "  END\n"
        "  ELSE IF (NEW.ID <= 200) THEN\n"
        "  BEGIN\n"
        "    WHILE (GEN_ID(GEN_HELD, 0) = 0 AND\n"
        "           DATEDIFF(SECOND FROM STARTED TO CAST('NOW' AS TIMESTAMP)) < 60) DO\n"
        "      STARTED = STARTED;\n"
        "    UPDATE HOT SET N = N + 1;\n"
        "  END\n"
        "END^\n"
        "SET TERM ;^\n";
    const std::string recurs =
        "stopped after transaction 1: every transaction after it would fail the same way";
    struct Case {
        const char* name;
        std::string sql;
        // Who connects: the owner, or a user with no right to insert.
        const char* user;
        Lines arguments;
        // Firebird's words for the failure.
        const char* failure;
        // The rows in the JSON: committed, rolled back, and of those for a conflict.
        qint64 committed;
        qint64 rolledBack;
        qint64 conflicts;
        // The line that counts the failures like the first, and the line that ends the run early;
        // empty for none.
        std::string repeats;
        std::string stop;
    };
    // Every transaction of two rows that fails at its first row leaves one rolled-back row: a run that
    // went on would leave one a transaction up to its count.
    const std::vector<Case> cases = {
        {"a dropped generator", "DROP SEQUENCE GEN_BLOB_ID;\n", "SYSDBA", {"--count", "200"},
         "GEN_BLOB_ID is not defined", 0, 1, 0, "", recurs},
        {"a dropped table", "DROP TABLE T_BLOB;\n", "SYSDBA", {"--count", "200"}, "Table unknown", 0, 1, 0,
         "", recurs},
        {"no right to insert", "GRANT USAGE ON SEQUENCE GEN_BLOB_ID TO USER LIMITED;\n", "LIMITED",
         {"--count", "200"}, "no permission for INSERT access to TABLE T_BLOB", 0, 1, 0, "", recurs},
        {"every row refused", refusing("1 = 1"), "SYSDBA", {"--count", "400"}, "refused by the test", 0, 100,
         0, "up to transaction 100: the same failure 99 more times",
         "stopped after transaction 100: 100 transactions in a row failed, update conflicts and lock "
         "timeouts not counted"},
        // Commits between the failures: 105 of them, never two in a row.
        {"every second transaction refused", refusing("MOD(NEW.ID, 4) = 0"), "SYSDBA", {"--count", "420"},
         "refused by the test", 210, 210, 0, "up to transaction 210: the same failure 104 more times", ""},
        // The first client's 300 rows, the other's 199 conflicts and 101 rows after them.
        {"a row that another client holds", heldRow, "SYSDBA", {"--clients", "2", "--count", "300"},
         "update conflicts with concurrent update", 401, 199, 199,
         "up to transaction 199: the same failure 198 more times", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestDatabase database = TestDatabase::Embedded();
        database.Execute(c.sql);
        WriteSettings("[DATABASE]\nSERVER=\nDBFILE=" + database.DBFile() + "\nUserID=" + c.user +
                      "\nPasswd=" + database.Password() + "\n");
        Lines arguments = {"--rows-per-transaction", "2", "--blob-size", "1", "--json", "t.json"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Finished run = Run(arguments);
        EXPECT_EQ(run.exitCode, 3) << run.errors;

        const QJsonObject inserts = ReadJson(File("t.json"))["inserts"].toObject();
        EXPECT_EQ(inserts["committed"].toInteger(), c.committed);
        EXPECT_EQ(inserts["rolled_back"].toInteger(), c.rolledBack);
        EXPECT_EQ(inserts["conflicts"].toInteger(), c.conflicts);
        // The first failure is said whole, each after it that says the same only counted.
        EXPECT_TRUE(Contains(run.errors, c.failure)) << run.errors;
        std::size_t said = 0;
        std::size_t messages = 0;
        for (const std::string& line : SplitLines(run.errors)) {
            said += Contains(line, " failed at its row ") ? 1 : 0;
            messages += line.starts_with("blob-insert-bench: ") ? 1 : 0;
        }
        EXPECT_EQ(said, 1u) << run.errors;
        // The run's heading, the failure, and the two lines that may follow it.
        EXPECT_EQ(messages, 2 + !c.repeats.empty() + !c.stop.empty()) << run.errors;
        if (!c.repeats.empty()) {
            EXPECT_TRUE(Contains(run.errors, c.repeats + "\n")) << run.errors;
        }
        if (!c.stop.empty()) {
            EXPECT_TRUE(Contains(run.errors, c.stop + "\n")) << run.errors;
        }
    }
}

TEST_F(RunnerProgramTest, AWarmUpOfRowsEndsInAShortTransactionAsACountDoes)
{
    // Five rows of warm-up in transactions of four: four, then one.
    std::vector<Lines> ways = {{"--rows-per-transaction", "4"}};
    if (!TheEngineUnderTest().System())
        ways.push_back({"--batch", "4"});
    for (const Lines& way : ways) {
        SCOPED_TRACE(way.front());
        Lines arguments{"--warmup", "5", "--count", "8", "--blob-size", "1", "--csv", "c.csv"};
        arguments.insert(arguments.end(), way.begin(), way.end());
        const Finished run = Run(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(Contains(run.out, "warm-up: 5 rows before these")) << run.out;
        const CsvRows csv(File("c.csv"));
        std::map<std::string, std::vector<std::string>> transactions;
        for (std::size_t row = 1; row <= csv.Count(); ++row)
            transactions[csv.Text(row, "phase")].push_back(csv.Text(row, "transaction"));
        EXPECT_EQ(transactions["warmup"], (std::vector<std::string>{"1", "1", "1", "1", "2"}));
        EXPECT_EQ(transactions["run"], (std::vector<std::string>{"3", "3", "3", "3", "4", "4", "4", "4"}));
    }
}

TEST_F(RunnerProgramTest, ARunThatCommittedNothingHasNoTimesToShow)
{
    database_.Execute("DROP SEQUENCE GEN_BLOB_ID;\n");
    const Finished run = Run({"--rows-per-transaction", "2", "--count", "4", "--blob-size", "1", "--json", "t.json"});
    EXPECT_EQ(run.exitCode, 3) << run.errors;
    EXPECT_TRUE(Contains(run.out, "time per row, each transaction's time over its rows (µs): none, nothing was "
                                  "committed\n"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "commit per transaction (µs): none\n")) << run.out;
    EXPECT_FALSE(Contains(run.out, "p50 0")) << run.out;
    const QJsonObject saved = ReadJson(File("t.json"));
    for (const char* figure : {"p50", "p99", "max", "mean"})
        EXPECT_TRUE(saved["time_us"].toObject()[figure].isNull()) << figure;
    for (const char* step : {"draw_id", "send_row", "commit"})
        EXPECT_TRUE(saved["steps_us"].toObject()[step].toObject()["p50"].isNull()) << step;
    EXPECT_TRUE(saved["clients"].toArray()[0].toObject()["p50_us"].isNull());
    const Finished compared = Run({"compare", "t.json"});
    EXPECT_EQ(compared.exitCode, 0) << compared.errors;
    EXPECT_TRUE(Contains(compared.out, "no committed inserts")) << compared.out;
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
    // The table's rows rest on transactions where those hold several, and the table says so; so does
    // compare's of the same file. A cell of a row a transaction needs no such note.
    const Finished compared = Run({"compare", "e.json"});
    ASSERT_EQ(compared.exitCode, 0) << compared.errors;
    for (const std::string& shown : {run.out, compared.out}) {
        for (const char* blobType : {"segmented", "stream"}) {
            EXPECT_TRUE(Contains(shown, std::string("rows-per-transaction=5 blob-type=") + blobType +
                                     ": 20 rows, its figures over 4 transactions\n"))
                << shown;
            EXPECT_FALSE(Contains(shown, std::string("rows-per-transaction=1 blob-type=") + blobType + ": 20 rows"))
                << shown;
        }
    }
    // A run's note names it as the tables do, its spaces kept.
    const Finished labelled = Run({"--rows-per-transaction", "2", "--count", "4", "--blob-size", "1", "--json",
                                   "t.json", "--label", "two  spaces"});
    ASSERT_EQ(labelled.exitCode, 0) << labelled.errors;
    const Finished noted = Run({"compare", "t.json", "e.json"});
    ASSERT_EQ(noted.exitCode, 0) << noted.errors;
    EXPECT_TRUE(Contains(noted.out, "\ntwo  spaces: 4 rows, its figures over 2 transactions\n")) << noted.out;

    const Finished split = Run({"--vary", "rows-per-transaction=1,3", "--block-rows", "10"});
    EXPECT_EQ(split.exitCode, 2);
    EXPECT_TRUE(Contains(split.errors,
                         "--block-rows 10 is no multiple of cell rows-per-transaction=3's 3 rows "
                         "per transaction"))
        << split.errors;
}

TEST_F(RunnerProgramTest, RowsPerTransactionGivenHoldUnderABatchInARunAndInACell)
{
    if (TheEngineUnderTest().System())
        GTEST_SKIP() << "Firebird 3 has no batch interface";
    // One row a transaction, each one execution of a batch of at most 100.
    const Finished run = Run({"--batch", "100", "--rows-per-transaction", "1", "--count", "20", "--blob-size",
                              "1K", "--json", "t.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Contains(run.out, "writing: 1 row per transaction in batches of 1 (of the 100 that --batch "
                                  "allows)"))
        << run.out;
    const QJsonObject saved = ReadJson(File("t.json"));
    EXPECT_EQ(saved["settings"].toObject()["writing"].toObject()["rows_per_transaction"].toInt(), 1);
    EXPECT_EQ(UnitRows(saved), std::vector<int>(20, 1));
    EXPECT_EQ(ReadIds(database_).size(), 20u);

    const Finished cells = Run({"--vary", "rows-per-transaction=1,10", "--vary", "batch=0,10", "--blocks", "1",
                                "--block-rows", "10", "--blob-size", "1K", "--json", "e.json"});
    ASSERT_EQ(cells.exitCode, 0) << cells.errors;
    const QJsonArray figures = ReadJson(File("e.json"))["cells"].toArray();
    ASSERT_EQ(figures.size(), 4);
    const int rows[] = {1, 1, 10, 10};
    for (qsizetype i = 0; i < figures.size(); ++i) {
        const QJsonObject cell = figures[i].toObject();
        SCOPED_TRACE(cell["label"].toString().toStdString());
        EXPECT_EQ(cell["writing"].toObject()["rows_per_transaction"].toInt(), rows[i]);
        EXPECT_EQ(UnitRows(cell), std::vector<int>(10 / rows[i], rows[i]));
    }
}

TEST_F(RunnerProgramTest, TheCellsOfAnExperimentWriteThroughOneWriterUnlessTheWriterIsVaried)
{
    // The window's insert draws its id in a transaction of its own, which costs page writes: cells of
    // two writers would differ by that much whatever they vary.
    const Finished alike =
        Run({"--vary", "segment-size=64K,65534", "--blocks", "2", "--block-rows", "5", "--json", "s.json"});
    ASSERT_EQ(alike.exitCode, 0) << alike.errors;
    EXPECT_TRUE(Contains(alike.out, "\nEvery cell wrote through the runner's writer.\n")) << alike.out;
    const QJsonArray cells = ReadJson(File("s.json"))["cells"].toArray();
    ASSERT_EQ(cells.size(), 2);
    for (const QJsonValue& cell : cells)
        EXPECT_EQ(cell["writing"].toObject()["writer"].toString(), "runner");
    EXPECT_NEAR(cells[0]["page_writes_per_insert"].toDouble(), cells[1]["page_writes_per_insert"].toDouble(),
                0.5);

    // Varied, the writer is what differs, and the page writes show it.
    const Finished varied =
        Run({"--vary", "writer=window,runner", "--blocks", "2", "--block-rows", "5", "--json", "w.json"});
    ASSERT_EQ(varied.exitCode, 0) << varied.errors;
    EXPECT_FALSE(Contains(varied.out, "Every cell wrote through")) << varied.out;
    const QJsonArray writers = ReadJson(File("w.json"))["cells"].toArray();
    ASSERT_EQ(writers.size(), 2);
    EXPECT_EQ(writers[0]["writing"].toObject()["writer"].toString(), "window");
    EXPECT_EQ(writers[1]["writing"].toObject()["writer"].toString(), "runner");
    EXPECT_GT(writers[0]["page_writes_per_insert"].toDouble(),
              writers[1]["page_writes_per_insert"].toDouble() + 1);

    // A plain run through the runner's writer says so.
    const Finished run = Run({"--writer", "runner", "--count", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Contains(run.out, "writing: 1 row per transaction, segmented blobs written 65535 bytes a call "
                                  "(the runner's own writer)"))
        << run.out;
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
        {{"--writer", "pen"}, "--writer is window or runner, not \"pen\""},
        {{"--writer", "window", "--rows-per-transaction", "2"},
         "--writer window: the window's insert writes one row a transaction"},
        {{"--vary", "writer=window,runner", "--vary", "blob-type=segmented,stream"},
         "cell writer=window blob-type=stream: the window's insert writes one row a transaction"},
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
