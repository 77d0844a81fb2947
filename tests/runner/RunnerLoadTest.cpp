// The runner program, as its user runs it. The load: several clients, a set time, warm-up, a rate, and Ctrl+C
// among them.
#include "app/Form_Main.h"
#include "datamodules/DModule_BlobBDE.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DatabaseFile.h"
#include "platform/db/Query.h"
#include "tests/support/DatabaseCheck.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RunnerProgramFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TextFiles.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the built runner as a separate process and checks a load of several clients from outside:
// exit code, printed text, the CSV, JSON and interval log it leaves, and the rows in the database.
// The checks lean on agreement between these outputs, so the CSV's rows are added up and the sums
// must equal the JSON totals and the interval log. Timed cases take the first interval's start as
// the zero of the clients' shared clock and derive warm-up end, deadline and scheduled turns from
// it. Two cases signal a live process, and wait on its standard error first so that the signal
// lands in mid-run.
TEST_F(RunnerProgramTest, SeveralClientsMakeTheirCountAndWarmUpEachWithIdsOfTheirOwnAndWholeRows)
{
    const Finished run =
        Run({"--database", database_.DBFile(), "--clients", "3", "--count", "4", "--blob-size", "3000,10",
             "--warmup", "2", "--csv", "c.csv", "--json", "c.json", "--window-lines"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // No insert lines even when asked for, whose indices would repeat: the totals and a line per client.
    EXPECT_FALSE(Contains(run.out, "回目Insert時間")) << run.out;
    // 3 clients times 4 counted inserts make 12. The 6 warm-up inserts are committed too, but
    // stand only in their own line.
    EXPECT_TRUE(Contains(run.out,
                         "--- 3 clients: 12 inserts committed, 0 rolled back (0 update conflicts or "
                         "lock timeouts) ---"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "warm-up: 6 inserts before these")) << run.out;
    for (const char* client : {"client 1: 4 committed", "client 2: 4 committed", "client 3: 4 committed"})
        EXPECT_TRUE(Contains(run.out, client)) << run.out;

    const std::vector<StoredRow> rows = ReadRows(database_);
    // 3 clients times (2 warm-up + 4 counted) inserts: warm-up rows stay in the table. It is an
    // ASSERT because rows.front() is read below and needs a row to exist.
    ASSERT_EQ(rows.size(), 18u);
    std::set<std::int32_t> ids;
    for (const StoredRow& row : rows) {
        ids.insert(row.Id);
        ASSERT_EQ(row.Blobs.size(), 4u);
        // Comparing with the first row shows that clients writing at once did not mix or cut their
        // blobs. The two size checks below then tie that first row to the sizes asked for.
        EXPECT_EQ(row.Blobs, rows.front().Blobs) << "row " << row.Id;
    }
    // A set drops duplicates, so 18 ids from 18 rows means that no two clients drew the same one.
    EXPECT_EQ(ids.size(), 18u);
    EXPECT_EQ(rows.front().Blobs[0].size(), 3000u);
    EXPECT_EQ(rows.front().Blobs[3].size(), 10u);

    const CsvRows csv(File("c.csv"));
    ASSERT_EQ(csv.Count(), 18u);
    // Each client's first two are its warm-up.
    std::map<std::string, Lines> phases;
    std::set<std::int32_t> csvIds;
    for (std::size_t row = 1; row <= csv.Count(); ++row) {
        // Grouping by client makes the check independent of how the clients' rows interleave in
        // the file; only the order within one client matters.
        phases[csv.Text(row, "client")].push_back(csv.Text(row, "phase"));
        csvIds.insert(static_cast<std::int32_t>(csv.Number(row, "id")));
    }
    const Lines phasesOfEach{"warmup", "warmup", "run", "run", "run", "run"};
    EXPECT_EQ(phases,
              (std::map<std::string, Lines>{{"1", phasesOfEach}, {"2", phasesOfEach}, {"3", phasesOfEach}}));
    // Equal sets mean that the ids in the CSV are those really stored, with warm-up rows included
    // on both sides.
    EXPECT_EQ(csvIds, ids);

    // Each client's own report lines go with it in the JSON.
    const QJsonObject json = ReadJson(File("c.json"));
    // With several clients the report is not at the top level; it is looked for inside each
    // client's object below.
    EXPECT_FALSE(json.contains("report"));
    const QJsonArray clients = json["clients"].toArray();
    ASSERT_EQ(clients.size(), 3);
    for (const QJsonValue& client : clients) {
        EXPECT_EQ(client["committed"].toInteger(), 4);
        EXPECT_TRUE(client["report"].toArray()[1].toString().startsWith("--- 4回 Insert の平均 : \t"));
    }
    EXPECT_EQ(json["settings"].toObject()["load"].toObject()["clients"].toInt(), 3);
}

// Starts a run far longer than the test, reads its log while it is being written, then kills it
// and reads the log again. The killed run's log then serves as the existing file that a second run
// must refuse.
TEST_F(RunnerProgramTest, TheIntervalLogIsWrittenUnderItsNameAsTheRunGoesAndSurvivesAKill)
{
    // Every line whole: seven cells and its end of line.
    const auto wholeRows = [](const std::string& log) {
        // The header line counts as a row too, and an empty log gives 0. Any malformed line turns
        // the whole result into npos.
        std::size_t rows = 0;
        for (std::size_t at = 0; at < log.size();) {
            const std::size_t end = log.find('\n', at);
            // Text after the last line break is a line only partly written, which is what this
            // test must not find.
            if (end == std::string::npos)
                return std::string::npos;
            if (std::count(log.begin() + static_cast<std::ptrdiff_t>(at),
                           log.begin() + static_cast<std::ptrdiff_t>(end), ',') != 6)
                return std::string::npos;
            ++rows;
            at = end + 1;
        }
        return rows;
    };
    QProcess process;
    Start(process, {"--time", "10m", "--report-interval", "0.2", "--interval-log", "i.csv", "--quiet"});
    // waitForReadyRead waits on the current read channel only, which is standard output unless
    // changed, while the interval lines come on standard error.
    process.setReadChannel(QProcess::StandardError);
    std::string errors;
    // The state check ends the loop if the runner exits early; otherwise it goes on until three
    // lines have come.
    while (std::count(errors.begin(), errors.end(), '\n') < 3 && process.state() == QProcess::Running) {
        ASSERT_TRUE(process.waitForReadyRead(Generously)) << errors;
        errors += process.readAllStandardError().toStdString();
    }
    // Mid-run, under its own name, as tail -f reads it.
    const std::size_t midRun = wholeRows(ReadFile(File("i.csv")));
    // npos is the largest size_t, so a broken log would pass the "at least 3" check below; it has
    // to be ruled out first. The same holds for the pair of checks after the kill.
    EXPECT_NE(midRun, std::string::npos);
    EXPECT_GE(midRun, 3u);
    // SIGKILL cannot be caught, so the runner gets no chance to flush or finish the file: what is
    // read afterwards had already been handed to the system.
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGKILL), 0);
    ASSERT_TRUE(process.waitForFinished(Generously));
    const std::string killed = ReadFile(File("i.csv"));
    EXPECT_NE(wholeRows(killed), std::string::npos) << killed;
    EXPECT_GE(wholeRows(killed), midRun);

    // A log is never written over: a file already at its name is refused before the run.
    const Finished again = Run({"--count", "2", "--interval-log", "i.csv"});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_TRUE(Contains(again.errors, "cannot write i.csv: a file is there already")) << again.errors;
    // The refused run must leave the earlier log byte for byte as it was.
    EXPECT_EQ(ReadFile(File("i.csv")), killed);
}

// Rebuilds the run's timeline from the interval log, sorts the CSV rows into warm-up and run by
// it, and compares the sums of the run rows with the JSON, the printed text and the intervals.
TEST_F(RunnerProgramTest, ATimedRunStopsAtItsDeadlineAndItsWarmUpCountsInNoFigure)
{
    const Finished run = Run({"--clients", "2", "--time", "2s", "--warmup", "1s", "--report-interval", "0.5",
                              "--interval-log", "i.csv", "--csv", "c.csv", "--json", "j.json", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Contains(run.errors, " s left")) << run.errors;

    // The clients' common start is the first interval's.
    const std::vector<Lines> intervals = ReadCsv(File("i.csv"));
    // One second of warm-up and two of run at 0.5 s each give 6 intervals, plus the header line:
    // 7.
    ASSERT_GE(intervals.size(), 7u);
    EXPECT_EQ(intervals[0],
              (Lines{"interval_start_us", "count", "sum_us", "sum_squares_us2", "min_us", "max_us",
                     "commit_sum_us"}));
    const std::int64_t start = std::stoll(intervals[1][0]);
    // Times are in microseconds. With a start of 400, warm-up ends at 1,000,400 and the deadline
    // is 3,000,400.
    const std::int64_t warmupEnd = start + 1'000'000;
    const std::int64_t deadline = warmupEnd + 2'000'000;

    const CsvRows csv(File("c.csv"));
    std::int64_t committed = 0, sum = 0, commitSum = 0, warmUps = 0, largest = 0;
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> lastOfClient;  // its start and end
    for (std::size_t row = 1; row <= csv.Count(); ++row) {
        const std::int64_t started = csv.Number(row, "started_at_us");
        const std::int64_t total = csv.Number(row, "total_us");
        // Each row overwrites its client's entry, so the last one remains. It is set before the
        // warm-up branch's continue, so that every row is seen.
        lastOfClient[csv.Text(row, "client")] = {started, started + total};
        if (csv.Text(row, "phase") == "warmup") {
            ++warmUps;
            // A warm-up insert may start up to 1 ms past the boundary, whereas a run insert below
            // may not start before it at all.
            EXPECT_LT(started, warmupEnd + 1000) << "row " << row;
            continue;
        }
        EXPECT_EQ(csv.Text(row, "phase"), "run");
        EXPECT_GE(started, warmupEnd) << "row " << row;
        // The totals below count committed inserts only, so a rolled-back row would make the
        // comparisons meaningless; the test stops here instead.
        ASSERT_EQ(csv.Text(row, "result"), "ok");
        ++committed;
        sum += total;
        commitSum += csv.Number(row, "commit_us");
        largest = std::max(largest, total);
    }
    EXPECT_GT(warmUps, 0);
    EXPECT_GT(committed, 0);
    // Each client ended with the insert under way at the deadline: the next would have begun after it.
    ASSERT_EQ(lastOfClient.size(), 2u);
    for (const auto& [client, last] : lastOfClient) {
        SCOPED_TRACE("client " + client);
        // The last insert may start less than 5 ms after the deadline and end at most 51 ms before
        // it. With a deadline of 3,000,400 that is a start below 3,005,400 and an end of 2,949,400
        // or later.
        EXPECT_LT(last.first, deadline + 5000);
        EXPECT_GE(last.second + 1000 + 50'000, deadline);
    }

    const QJsonObject json = ReadJson(File("j.json"));
    const QJsonObject inserts = json["inserts"].toObject();
    EXPECT_EQ(inserts["committed"].toInteger(), committed);
    EXPECT_EQ(inserts["warm_up"].toInteger(), warmUps);
    EXPECT_EQ(json["time_us"].toObject()["max"].toInteger(), largest);
    EXPECT_DOUBLE_EQ(json["throughput"].toObject()["insert_seconds"].toDouble(),
                     static_cast<double>(sum) / 1e6);
    EXPECT_TRUE(Contains(run.out, "warm-up: " + std::to_string(warmUps) + " inserts before these"))
        << run.out;

    // The intervals add up to the run, warm-up left out.
    std::int64_t intervalCount = 0, intervalSum = 0, intervalCommits = 0;
    // Row 0 is the header. Cells 1, 2 and 6 are count, sum_us and commit_sum_us, as checked above.
    for (std::size_t row = 1; row < intervals.size(); ++row) {
        intervalCount += std::stoll(intervals[row][1]);
        intervalSum += std::stoll(intervals[row][2]);
        intervalCommits += std::stoll(intervals[row][6]);
    }
    // Exact equality is possible because both sides are whole microseconds: an insert lost between
    // two intervals, or counted in both, would show here.
    EXPECT_EQ(intervalCount, committed);
    EXPECT_EQ(intervalSum, sum);
    EXPECT_EQ(intervalCommits, commitSum);
}

// Works out from client and index when each insert was due, and checks that its recorded start
// less its recorded lag gives that time.
TEST_F(RunnerProgramTest, ARateSetsEachInsertsTimeAndTheLagIsReportedApart)
{
    const Finished run = Run({"--clients", "2", "--rate", "10", "--time", "2s", "--interval-log", "i.csv",
                              "--csv", "c.csv", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Contains(run.out, "schedule lag (µs): p50 ")) << run.out;
    // There is no warm-up here, so the first interval's start is also the time of turn 0.
    const std::int64_t start = std::stoll(ReadCsv(File("i.csv")).at(1).at(0));
    const CsvRows csv(File("c.csv"));
    // Twenty turns in two seconds, the clients taking theirs in alternation: none early, none made twice.
    EXPECT_LE(csv.Count(), 20u);
    // The lower limit leaves room for up to four turns not made before the time is up.
    EXPECT_GE(csv.Count(), 16u);
    for (std::size_t row = 1; row <= csv.Count(); ++row) {
        SCOPED_TRACE(row);
        // The rate of 10 a second is shared by both clients, so turns are 100,000 µs apart. Client
        // 2 with index 3 has slot 1 + 2 * 3 = 7, due 700,000 µs after the start.
        const std::int64_t slot = (csv.Number(row, "client") - 1) + 2 * csv.Number(row, "index");
        const std::int64_t scheduled = start + slot * 100'000;
        // A difference of 2 µs is allowed between the three recorded times.
        EXPECT_LE(std::llabs(csv.Number(row, "started_at_us") - csv.Number(row, "lag_us") - scheduled), 2);
        EXPECT_GE(csv.Number(row, "lag_us"), 0);
    }
}

// Interrupts a ten-minute run once rows exist, then checks that the CSV, JSON and interval log are
// all complete and agree on the number of inserts.
TEST_F(RunnerProgramTest, CtrlCEndsEveryClientAfterItsCurrentInsertAndStillWritesEverything)
{
    QProcess process;
    Start(process,
          {"--clients", "3", "--time", "10m", "--report-interval", "0.2", "--csv", "c.csv", "--json",
           "j.json", "--interval-log", "i.csv"});
    // Once an interval line says that rows were made.
    process.setReadChannel(QProcess::StandardError);
    std::string errors;
    while (!Contains(errors, "rows/s, p50") && process.state() == QProcess::Running) {
        ASSERT_TRUE(process.waitForReadyRead(Generously)) << errors;
        errors += process.readAllStandardError().toStdString();
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    ASSERT_TRUE(process.waitForFinished(Generously)) << "the runner did not end";
    // Ended by the signal itself once everything is written, as a shell's loop must see it.
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    // For a process ended by a signal, QProcess on Unix gives the signal's number here. SIGINT is
    // 2, the same number as the exit code of a refused command line, so the CrashExit check above
    // is needed to tell them apart.
    EXPECT_EQ(process.exitCode(), SIGINT) << errors << process.readAllStandardError().toStdString();

    const QJsonObject json = ReadJson(File("j.json"));
    EXPECT_TRUE(json["interrupted"].toBool());
    const CsvRows csv(File("c.csv"));
    std::set<std::string> clients;
    for (std::size_t row = 1; row <= csv.Count(); ++row) {
        clients.insert(csv.Text(row, "client"));
        // An insert under way at the signal must be committed, not rolled back or left out.
        EXPECT_EQ(csv.Text(row, "result"), "ok");
    }
    EXPECT_EQ(clients, (std::set<std::string>{"1", "2", "3"}));
    EXPECT_EQ(json["inserts"].toObject()["committed"].toInteger(), static_cast<qint64>(csv.Count()));
    std::int64_t intervalCount = 0;
    // The header is skipped by its first cell, since std::stoll would throw on its text.
    for (const Lines& row : ReadCsv(File("i.csv")))
        if (row.front() != "interval_start_us")
            intervalCount += std::stoll(row[1]);
    EXPECT_EQ(intervalCount, static_cast<std::int64_t>(csv.Count()));
}

// Points the settings at a database in a folder named missing, so that all four clients fail to
// connect at about the same time and write to one log.
TEST_F(RunnerProgramTest, WhenClientsCannotConnectNoneInsertsAndEachIsLoggedWhole)
{
    WriteSettings("[DATABASE]\nSERVER=\nDBFILE=" + File("missing/blob.fdb") + "\nUserID=SYSDBA\nPasswd=x\n");
    const Finished run = Run({"--clients", "4", "--count", "5", "--csv", "t.csv"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.errors, "could not connect to " + File("missing/blob.fdb"))) << run.errors;
    // A run that made no insert leaves no CSV behind.
    EXPECT_FALSE(std::filesystem::exists(File("t.csv")));
    const Lines log = LogMessages(Log());
    // std::count compares whole messages, so two clients' texts run together in the log would not
    // match and the count would fall below 4.
    EXPECT_EQ(std::count(log.begin(), log.end(), "データベースへの接続失敗"), 4) << ReadFile(Log());
}

// The trigger's UPDATE belongs to the inserting transaction, so its lock on the HOT row lasts
// until that insert commits. The loop reads CAST('NOW' ...) afresh each time round, which lets it
// see time pass within one statement. SET TERM keeps the semicolons in the trigger's body from
// ending the CREATE statement.
TEST_F(RunnerProgramTest, ClientsThatStandInEachOthersWayHaveTheirConflictsCountedAndReported)
{
    // Every insert updates one shared row and holds it for 200 ms before its commit: clients that
    // start together collide.
    database_.Execute("CREATE TABLE HOT (N INTEGER);\n"
                      "INSERT INTO HOT VALUES (0);\n"
                      "SET TERM ^;\n"
                      "CREATE TRIGGER T_BLOB_HOT FOR T_BLOB AFTER INSERT AS\n"
                      "  DECLARE STARTED TIMESTAMP;\n"
                      "BEGIN\n"
                      "  UPDATE HOT SET N = N + 1;\n"
                      "  STARTED = CAST('NOW' AS TIMESTAMP);\n"
                      "  WHILE (DATEDIFF(MILLISECOND FROM STARTED TO CAST('NOW' AS TIMESTAMP)) < 200) DO\n"
                      "    STARTED = STARTED;\n"
                      "END^\n"
                      "SET TERM ;^\n");
    const Finished run = Run({"--clients", "2", "--count", "3", "--csv", "c.csv", "--json", "j.json"});
    // 3 is the exit code of a run that went to its end with inserts rolled back, apart from 1 for
    // no connection and 2 for a refused command line.
    EXPECT_EQ(run.exitCode, 3) << run.errors;
    // Which text Firebird gives depends on whether the transaction waits for the lock, so either
    // is accepted.
    EXPECT_TRUE(Contains(run.errors, "update conflicts with concurrent update") ||
                Contains(run.errors, "lock conflict on no wait transaction"))
        << run.errors;

    const CsvRows csv(File("c.csv"));
    qint64 rolledBack = 0;
    for (std::size_t row = 1; row <= csv.Count(); ++row)
        rolledBack += csv.Text(row, "result") == "rolled_back" ? 1 : 0;
    // How many of the 6 inserts collide depends on timing, so only "some" is required, and the
    // number counted here becomes the reference for the JSON and the printed total.
    EXPECT_GT(rolledBack, 0);
    const QJsonObject inserts = ReadJson(File("j.json"))["inserts"].toObject();
    // Conflicts and rollbacks equal to the same number mean that each rollback was put down to a
    // conflict and to no other error.
    EXPECT_EQ(inserts["conflicts"].toInteger(), rolledBack);
    EXPECT_EQ(inserts["rolled_back"].toInteger(), rolledBack);
    EXPECT_TRUE(Contains(
        run.out, "rolled back (" + std::to_string(rolledBack) + " update conflicts or lock timeouts)"))
        << run.out;
}

}  // namespace
