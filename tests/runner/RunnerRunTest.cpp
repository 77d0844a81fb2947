// The runner program, as its user runs it. A run: its report, its files, its exit statuses, and how it ends.
#include "app/Form_Main.h"
#include "datamodules/DModule_BlobBDE.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DatabaseFile.h"
#include "platform/db/Query.h"
#include "tests/support/DatabaseCheck.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/RunnerProgramFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TextFiles.h"
#include "tests/support/Unprivileged.h"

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
#include <stdexcept>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The checks hold one run's outputs against each other: a time is read from standard output or the
// CSV and looked for again in the JSON. No duration is written down as expected, so the test does
// not depend on the speed of the machine.
TEST_F(RunnerProgramTest, ARunWritesTheReportAndFilesThatAgreeWithIt)
{
    const int count = 20;
    const Finished run = Run({"--count", std::to_string(count), "--csv", "t.csv", "--json", "t.json",
                              "--plot", "t.png", "--label", "first of its kind", "--window-lines"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    // The window's lines, in the window's order, then the statistics.
    const Lines out = SplitLines(run.out);
    // The code below reads up to out[count + 3], which is out[23] for 20 inserts. A shorter report
    // ends the test here instead of being indexed past its end.
    ASSERT_GT(out.size(), static_cast<std::size_t>(count + 4));
    // rfind with position 0 can match only at the start of the line, so it serves as "starts
    // with". The time after the tab differs from run to run and is left out of the comparison.
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(out[i].rfind(std::to_string(i) + "回目Insert時間 --- \t", 0), 0u) << out[i];
    EXPECT_EQ(out[count], "--- 終了 ---");
    EXPECT_EQ(out[count + 1].rfind("--- 20回 Insert の平均 : \t", 0), 0u);
    EXPECT_EQ(out[count + 2].rfind("--- 20回 Insert の最大 : \t", 0), 0u);
    EXPECT_EQ(out[count + 3].rfind("--- 20回 Insert の最小 : \t", 0), 0u);
    EXPECT_TRUE(Contains(run.out, "Firebird " + std::to_string(TheEngineUnderTest().Major) + "."));

    // One row per insert, each with the report line's figure and steps that add up to its time.
    const std::vector<Lines> csv = ReadCsv(File("t.csv"));
    // The header takes csv[0], so insert i is found at csv[i + 1] from here on: 20 inserts make 21
    // rows.
    ASSERT_EQ(csv.size(), static_cast<std::size_t>(count + 1));
    EXPECT_EQ(csv[0],
              (Lines{"index", "id", "start_us", "elapsed_ms", "total_us", "draw_id_us", "send_row_us",
                     "commit_us", "result", "client", "phase", "started_at_us", "lag_us", "page_reads",
                     "page_writes", "page_fetches", "page_marks", "transaction"}));
    // Both lists are filled in insert order: totals in microseconds for the JSON's figures,
    // elapsed in milliseconds for the report's maximum and minimum.
    std::vector<std::int64_t> totals;
    std::vector<std::int64_t> elapsed;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const Lines& row = csv[i + 1];
        // The indexes below, and back() near the end of the test, rely on all 18 columns being
        // there, so a short row ends the test.
        ASSERT_EQ(row.size(), 18u);
        EXPECT_EQ(row[0], std::to_string(i));
        EXPECT_EQ(row[1], std::to_string(i + 1));
        EXPECT_EQ(std::stoll(row[3]), ReportedMSec(out[i]));
        // The three steps must give the total exactly, with no tolerance: steps of 100, 300 and
        // 600 need a total_us of 1000.
        EXPECT_EQ(std::stoll(row[5]) + std::stoll(row[6]) + std::stoll(row[7]), std::stoll(row[4]));
        EXPECT_EQ(row[8], "ok");
        EXPECT_EQ((Lines{row[9], row[10], row[12], row[13]}), (Lines{"1", "run", "", ""}));
        // The absolute start is the relative one moved by the run's own start.
        EXPECT_LE(std::llabs(std::stoll(row[11]) - std::stoll(csv[1][11]) - std::stoll(row[2])), 1);
        totals.push_back(std::stoll(row[4]));
        elapsed.push_back(std::stoll(row[3]));
    }
    // The report has its maximum at out[22] and its minimum at out[23], after the end line at
    // out[20] and the mean at out[21]. Both are matched against the CSV's millisecond column.
    EXPECT_EQ(*std::max_element(elapsed.begin(), elapsed.end()), ReportedMSec(out[count + 2]));
    EXPECT_EQ(*std::min_element(elapsed.begin(), elapsed.end()), ReportedMSec(out[count + 3]));

    // The summary's figures are the CSV's.
    const std::string jsonText = ReadFile(File("t.json"));
    // Text that does not parse gives a null document, whose object is empty, so the assertion that
    // follows catches broken JSON as well as an empty object.
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(jsonText)).object();
    ASSERT_FALSE(json.isEmpty()) << jsonText;
    // The percentiles need the times in ascending order. The later check of unit_times_us needs
    // insert order, which is why it goes back to csv instead of using totals.
    std::sort(totals.begin(), totals.end());
    const std::int64_t sum = std::accumulate(totals.begin(), totals.end(), std::int64_t{0});
    const QJsonObject times = json["time_us"].toObject();
    EXPECT_EQ(times["max"].toInteger(), totals.back());
    EXPECT_EQ(times["min"].toInteger(), totals.front());
    // The percentile is an element of the sorted list, without interpolation. With 20 times, p50
    // is totals[9], the tenth smallest, and p90 is totals[17], the eighteenth.
    EXPECT_EQ(times["p50"].toInteger(), totals[count / 2 - 1]);
    EXPECT_EQ(times["p90"].toInteger(), totals[count * 9 / 10 - 1]);
    EXPECT_DOUBLE_EQ(times["mean"].toDouble(), static_cast<double>(sum) / count);
    const QJsonObject throughput = json["throughput"].toObject();
    // These seconds are the insert times added up, not the time by the clock, so pauses between
    // inserts do not count. A sum of 40000 us for 20 rows gives 0.04 s and 500 rows per second.
    EXPECT_DOUBLE_EQ(throughput["insert_seconds"].toDouble(), static_cast<double>(sum) / 1e6);
    EXPECT_DOUBLE_EQ(throughput["rows_per_second"].toDouble(), count / (static_cast<double>(sum) / 1e6));
    EXPECT_EQ(json["inserts"].toObject()["committed"].toInteger(), count);
    // The JSON repeats the end line and the three statistics word for word, so out[20] to out[23]
    // are put into an array and compared in one step.
    QJsonArray summary;
    for (int i = count; i < count + 4; ++i)
        summary.append(QString::fromStdString(out[i]));
    EXPECT_EQ(json["report"].toArray(), summary);
    const QJsonObject settings = json["settings"].toObject();
    EXPECT_EQ(settings["database_file"].toString().toStdString(), database_.DBFile());
    EXPECT_EQ(settings["user"].toString().toStdString(), database_.User());
    EXPECT_EQ(json["database"].toObject()["reached"].toString(), "embedded");

    // The facts of the machine and of the database on either side of the run.
    const QJsonObject machine = json["machine"].toObject();
    EXPECT_FALSE(machine["host"].toString().isEmpty());
    EXPECT_GE(machine["cpu_count"].toInt(), 1);
    EXPECT_GT(machine["memory_bytes"].toInteger(), 0);
    EXPECT_TRUE(machine["load_before"].isObject() && machine["load_after"].isObject());
    EXPECT_FALSE(machine["database_folder"].toObject()["file_system"].toString().isEmpty());
    // The table is counted before and after the run. Starting from no rows is also what lets the
    // ids above be expected as 1, 2, 3 and so on.
    EXPECT_EQ(json["database_before"].toObject()["t_blob_rows"].toInt(), 0);
    EXPECT_EQ(json["database_after"].toObject()["t_blob_rows"].toInt(), count);
    EXPECT_GT(json["database_after"].toObject()["file_bytes"].toInteger(), 0);
    EXPECT_EQ(json["database"].toObject()["ods_version"].toString().toStdString(),
              TheEngineUnderTest().Ods());
    EXPECT_FALSE(json["revision"].toString().isEmpty());
    EXPECT_TRUE(json["client_library"].toString().contains("Firebird"));
    // The run above passes eleven words: five options with a value each, and --window-lines alone.
    // The label counts as one word in spite of its spaces. The engine's own arguments come on top.
    EXPECT_EQ(json["command_line"].toArray().size(), 11 + TheEngineUnderTest().RunnerArguments().size());
    // Every insert's time, a transaction of one row each, in the CSV's order, for comparisons of runs.
    EXPECT_EQ(json["format_version"].toInt(), 2);
    EXPECT_EQ(json["label"].toString(), "first of its kind");
    const QJsonArray unitTimes = json["unit_times_us"].toArray();
    const QJsonArray unitRows = json["unit_rows"].toArray();
    // Both sizes are asserted before the loop, since it indexes the two arrays by insert number.
    ASSERT_EQ(unitTimes.size(), count);
    ASSERT_EQ(unitRows.size(), count);
    // Without --rows-per-transaction each insert is a transaction of its own, so a unit is one
    // row, its time is that row's total_us (column 4), and the last column numbers the
    // transactions from 1.
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(unitTimes[i].toInteger(), std::stoll(csv[i + 1][4]));
        EXPECT_EQ(unitRows[i].toInt(), 1);
        EXPECT_EQ(csv[i + 1].back(), std::to_string(i + 1));
    }

    // No password, under any name.
    EXPECT_FALSE(Contains(jsonText, database_.Password()));
    // The password's value was looked for in the text above. The keys are gathered as well, so
    // that a field named after a password is noticed even when it holds something else.
    Lines keys;
    CollectKeys(json, keys);
    for (const std::string& key : keys)
        EXPECT_FALSE(QString::fromStdString(key).contains("pass", Qt::CaseInsensitive)) << key;

    const QImage plot(QString::fromStdString(File("t.png")));
    // QImage stays null when a file is missing or cannot be decoded, so this shows that a readable
    // picture was written, not just that a file exists.
    EXPECT_FALSE(plot.isNull());
    EXPECT_GT(plot.width(), plot.height());
    EXPECT_EQ(ReadFile(Log()), "");
}

// Four runs of five inserts differ only in --window-lines and --quiet. The runner's summary line
// is the fixed point: its place in the output shows which lines came before it.
TEST_F(RunnerProgramTest, StandardOutputHoldsTheWindowsLinesOnlyWhenAskedForAndQuietLeavesOnlyTheSummaries)
{
    const std::string summary = "--- 5 inserts committed, 0 rolled back ---";
    // A folder on tmpfs earns a warning, which quiet keeps as it keeps errors.
    const auto silent = [](const std::string& errors) {
        // One line that is not a warning is enough to fail. A text without lines passes, because
        // the loop then has nothing to object to.
        for (const std::string& line : SplitLines(errors))
            if (!Contains(line, "warning: "))
                return false;
        return true;
    };
    // The words cover the insert lines, the end line and the three statistics, so finding any of
    // them means that some of the window's text has reached the stream.
    const auto windowsText = [](const std::string& text) {
        for (const char* word : {"回目", "Insert時間", "終了", "平均", "最大", "最小"})
            if (Contains(text, word))
                return true;
        return false;
    };
    // Into a pipe: the runner's summary first, nothing of the window's; the header on standard error,
    // never a progress line.
    const Finished plain = Run({"--count", "5"});
    ASSERT_EQ(plain.exitCode, 0) << plain.errors;
    ASSERT_FALSE(SplitLines(plain.out).empty());
    EXPECT_EQ(SplitLines(plain.out)[0], summary) << plain.out;
    EXPECT_FALSE(windowsText(plain.out)) << plain.out;
    EXPECT_TRUE(Contains(plain.errors, ", page size ")) << plain.errors;
    EXPECT_FALSE(windowsText(plain.errors)) << plain.errors;
    // A progress line would show itself by a carriage return or by its rate in rows/s. Neither may
    // appear, since standard error is not a terminal here.
    EXPECT_FALSE(Contains(plain.errors, "\r")) << plain.errors;
    EXPECT_FALSE(Contains(plain.errors, " rows/s")) << plain.errors;

    // --window-lines: the window's lines, each insert's and its summary, before the same summary.
    const Finished window = Run({"--count", "5", "--window-lines"});
    ASSERT_EQ(window.exitCode, 0) << window.errors;
    const Lines lines = SplitLines(window.out);
    // Five insert lines, the end line and three statistics fill lines[0] to lines[8], so the
    // summary is at lines[9] and at least ten lines are needed.
    ASSERT_GT(lines.size(), 9u) << window.out;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lines[i].rfind(std::to_string(i) + "回目Insert時間 --- \t", 0), 0u) << lines[i];
    EXPECT_EQ(lines[5], "--- 終了 ---");
    EXPECT_EQ(lines[6].rfind("--- 5回 Insert の平均 : \t", 0), 0u) << lines[6];
    EXPECT_EQ(lines[9], summary);
    // Taking off the window's nine lines must leave as many lines as the plain run printed: if
    // that run printed 6, this one prints 15. The option adds lines and removes none.
    EXPECT_EQ(lines.size() - 9, SplitLines(plain.out).size()) << window.out;

    // --quiet: the summary alone, and standard error silent; with --window-lines, the window's
    // summary lines before it, but no line an insert.
    const Finished quiet = Run({"--count", "5", "--quiet"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.errors;
    ASSERT_FALSE(SplitLines(quiet.out).empty());
    EXPECT_EQ(SplitLines(quiet.out)[0], summary) << quiet.out;
    EXPECT_FALSE(windowsText(quiet.out)) << quiet.out;
    EXPECT_TRUE(silent(quiet.errors)) << quiet.errors;
    const Finished both = Run({"--count", "5", "--quiet", "--window-lines"});
    ASSERT_EQ(both.exitCode, 0) << both.errors;
    const Lines quietLines = SplitLines(both.out);
    // With the insert lines gone, the window's text begins at index 0, and the summary that stood
    // at lines[9] moves up to quietLines[4].
    ASSERT_GT(quietLines.size(), 4u) << both.out;
    EXPECT_EQ(quietLines[0], "--- 終了 ---");
    EXPECT_EQ(quietLines[1].rfind("--- 5回 Insert の平均 : \t", 0), 0u) << quietLines[1];
    EXPECT_EQ(quietLines[2].rfind("--- 5回 Insert の最大 : \t", 0), 0u) << quietLines[2];
    EXPECT_EQ(quietLines[3].rfind("--- 5回 Insert の最小 : \t", 0), 0u) << quietLines[3];
    EXPECT_EQ(quietLines[4], summary);
    // The statistics lines hold 回 but not 回目, so this word singles out the insert lines and can be
    // searched for in the whole output.
    EXPECT_FALSE(Contains(both.out, "回目")) << both.out;
    EXPECT_TRUE(silent(both.errors)) << both.errors;
}

// The rate by the clock includes time spent waiting, and the report has to say which waiting that
// is. Each case changes the waiting or the number of clients and expects other words on the same
// line.
TEST_F(RunnerProgramTest, TheRateByTheClockNamesThePausesOrTheScheduleThatItHolds)
{
    // The newline belongs to the expected text. For --pause 0 it shows that the line stops after
    // "by the clock" and names no pauses. The two-client case ends in a comma because its line
    // goes on.
    const struct {
        Lines arguments;
        const char* clock;
    } cases[] = {
        {{}, " by the clock, the 1 ms pauses included\n"},
        {{"--pause", "5"}, " by the clock, the 5 ms pauses included\n"},
        {{"--pause", "0"}, " by the clock\n"},
        {{"--rate", "200"}, " by the clock, the waits for --rate 200.0 rows/s included\n"},
        {{"--clients", "2"}, " by the clock over all clients, the 1 ms pauses included, "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        Lines arguments{"--count", "3"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Finished run = Run(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const std::size_t line = run.out.find("rows per second: ");
        ASSERT_NE(line, std::string::npos) << run.out;
        // The + 1 keeps the line's newline in the piece cut out, which the expected texts that end
        // in one need in order to match.
        const std::string rates = run.out.substr(line, run.out.find('\n', line) - line + 1);
        EXPECT_TRUE(Contains(rates, c.clock)) << rates;
    }
}

// The same small run is made once without the variables and then once with each of them. What the
// JSON says of the engine must come out equal every time.
TEST_F(RunnerProgramTest, TheRunnersOwnVariablesInAUsersEnvironmentChangeNothing)
{
    // What a plain run says of the engine it ran on.
    const auto engineOf = [&](const std::map<std::string, std::string>& environment) {
        // Each run gets a new database, so exactly two ids may be in it afterwards, whatever the
        // runs before it inserted.
        const TestDatabase database = TestDatabase::Embedded();
        const Finished run =
            Run({"--database", database.DBFile(), "--count", "2", "--json", "t.json"}, environment);
        // This lambda returns a value, and GoogleTest's ASSERT macros work only in functions that
        // return void, so the checks here are EXPECTs and the run's JSON is read even after one
        // fails.
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(Contains(run.out, "--- 2 inserts committed, 0 rolled back ---")) << run.out;
        EXPECT_FALSE(Contains(run.out, "alive")) << run.out;
        EXPECT_EQ(ReadIds(database).size(), 2u);
        return ReadJson(File("t.json"))["firebird"].toObject();
    };
    const QJsonObject plain = engineOf({});
    // getenv gives null when the variable is not set. The table below then uses /usr, because a
    // std::string cannot be made from null.
    const char* const root = std::getenv("FIREBIRD");
    const std::map<std::string, std::string> strays[] = {
        // An experiment's worker, which a plain run would become.
        {{"BLOB_INSERT_BENCH_WORKER", "3"}},
        {{"BLOB_INSERT_BENCH_WORKER", TheEngineUnderTest().System() ? "5" : "3"}},
        // The restart's, which would pass a runtime's run off as restarted on it, unrestarted.
        {{"BLOB_INSERT_BENCH_RUNTIME", root ? root : "/usr"}},
        {{"BLOB_INSERT_BENCH_OWN_FIREBIRD", "/elsewhere"}}};
    // Each entry holds exactly one variable, which is why begin() is enough to name it in the
    // trace.
    for (const auto& stray : strays) {
        SCOPED_TRACE(stray.begin()->first + "=" + stray.begin()->second);
        EXPECT_EQ(engineOf(stray), plain);
    }
}

TEST_F(RunnerProgramTest, ACommandLineThatCannotBeRunExitsWith2AndSaysWhy)
{
    // The cases cover values that are missing, malformed, out of range or contradictory.
    // 99999999999 is beyond the 32-bit limit of 2147483647, yet the message must repeat it in
    // full, so it may not be cut short while being read.
    ExpectRefused(
        {
            {{"--count", "ten"}, "blob-insert-bench: --count needs a whole number, not \"ten\""},
            {{"--count"}, "blob-insert-bench: --count needs a value"},
            {{"--count", "-1"}, "blob-insert-bench: --count cannot be negative"},
            {{"--count", "99999999999"},
             "blob-insert-bench: --count 99999999999 is more than 2147483647 inserts"},
            {{"--frobnicate"}, "blob-insert-bench: unknown option --frobnicate"},
            {{"leftover"}, "blob-insert-bench: unexpected argument \"leftover\""},
            {{"--quiet=yes"}, "blob-insert-bench: --quiet takes no value"},
            {{"--plot", "run.jpg"},
             "blob-insert-bench: --plot writes a PNG picture: give a file name ending in .png"},
            {{"--csv", "no-such-folder/t.csv"}, "blob-insert-bench: cannot write no-such-folder/t.csv"},
            {{"--count", "5", "--time", "5s"}, "blob-insert-bench: --count and --time exclude each other"},
            {{"--pause", "2", "--rate", "10"}, "blob-insert-bench: --pause and --rate exclude each other"},
            {{"--clients", "0"}, "blob-insert-bench: --clients 0 is less than 1 clients"},
            {{"--time", "5 minutes"}, "blob-insert-bench: --time needs a time such as 90s, 5m, 1h or 500ms"},
            {{"--warmup", "-5s"}, "blob-insert-bench: --warmup -5s is less than 0.001 s"},
            {{"--rate", "0"}, "blob-insert-bench: --rate 0 is less than 0.001 rows/s"},
            {{"--report-interval", "soon"}, "blob-insert-bench: --report-interval needs a time such as 90s"},
            {{"--interval-log", "no-such-folder/i.csv"},
             "blob-insert-bench: cannot write no-such-folder/i.csv"},
            {{"--clients", "2", "--engine-stats", "every"},
             "blob-insert-bench: --engine-stats every is for one client"},
        },
        2, [this] {
            // Refused before the data module was made: nothing read, nothing logged.
            EXPECT_FALSE(std::filesystem::exists(Log()));
        });
}

// Several runs fail or succeed to connect for different reasons, and the log is compared message
// by message with what the window logs. The log is removed between some of them so that older
// lines cannot satisfy a later check.
TEST_F(RunnerProgramTest, AnUnreachableDatabaseExitsWith1AndIsLoggedAsTheWindowLogsIt)
{
    // The same text configures the runner and, further down, the window, so a difference between
    // their logs cannot come from the settings.
    const std::string settings =
        "[DATABASE]\nSERVER=\nDBFILE=" + File("missing/blob.fdb") + "\nUserID=SYSDBA\nPasswd=secret\n";
    WriteSettings(settings);
    const Finished run = Run({"--count", "5", "--csv", "t.csv", "--json", "t.json"});
    EXPECT_EQ(run.exitCode, 1);
    // Firebird's own words on standard error; the log keeps the window's lines.
    EXPECT_TRUE(Contains(run.errors, "could not connect to " + File("missing/blob.fdb") + ": I/O error"))
        << run.errors;
    // A run that never connected has nothing to report: standard output stays empty and neither
    // requested file is created.
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(File("t.csv")));
    EXPECT_FALSE(std::filesystem::exists(File("t.json")));

    // The window, given the same settings file, logs the same lines when its Start is clicked.
    Lines windowLog;
    {
        // The window gets a program folder of its own, so its log is separate from the runner's.
        // The messages are copied out before the scope ends and the folder object is destroyed.
        const ProgramFolder windowFolder;
        windowFolder.WriteFile("DM_BlobBDE.ini", settings);
        TF_Main window;
        TDM_BlobBDE module(nullptr);
        window.SetDataModule(module);
        // No event loop runs in this test. The log is read as soon as click() returns, so the
        // attempt to connect has to happen within the click.
        window.findChild<QPushButton*>("BTN_Start")->click();
        windowLog = windowFolder.LogMessages();
    }
    ASSERT_EQ(windowLog.size(), 2u);
    EXPECT_EQ(windowLog.back(), "データベースへの接続失敗");
    EXPECT_EQ(LogMessages(Log()), windowLog);
    // So does the runner's own writer.
    std::filesystem::remove(Log());
    // More than one row per transaction takes the run through the runner's own writer instead of
    // the window's insert. The old log was removed first, so the lines compared are this run's.
    const Finished writer = Run({"--count", "5", "--rows-per-transaction", "5"});
    EXPECT_EQ(writer.exitCode, 1);
    EXPECT_EQ(LogMessages(Log()), windowLog);

    // Settings that Firebird never sees: the log says what is missing.
    WriteSettings("[DATABASE]\nSERVER=\nDBFILE=\nUserID=SYSDBA\n");
    // With an empty DBFILE and no Passwd line there is no database to try, so the failure comes
    // without an error from Firebird to show.
    const Finished blank = Run({"--count", "5"});
    EXPECT_EQ(blank.exitCode, 1);
    // Standard error says what is missing and what would give it, and where the log is.
    EXPECT_TRUE(Contains(blank.errors,
                         "could not connect to the database, no database: give --database, "
                         "or DBFILE in " +
                             File("DM_BlobBDE.ini") + "; " + Log() + " says why"))
        << blank.errors;

    // Given everything by the command line and the environment, the run reads no settings file and
    // logs no complaint about one.
    std::filesystem::remove(File("DM_BlobBDE.ini"));
    std::filesystem::remove(Log());
    const Finished given = Run({"--database", File("given.fdb"), "--create", "--count", "2", "--quiet"},
                               {{"ISC_USER", "SYSDBA"}, {"ISC_PASSWORD", "unused by the embedded engine"}});
    EXPECT_EQ(given.exitCode, 0) << given.errors;
    EXPECT_FALSE(Contains(ReadFile(Log()), "Ini File Error")) << ReadFile(Log());
}

TEST_F(RunnerProgramTest, CtrlCOrAHangUpEndsTheRunAfterTheCurrentInsertAndStillWritesEverything)
{
    // Both signals use the same file names, so the second round finds the first round's files.
    // Comparing their contents with this round's number of inserts tells new files from old ones.
    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess process;
        // A million inserts, with the default pause of 1 ms between them, would take well over a
        // quarter of an hour, so the signal arrives in the middle of the run.
        Start(process, {"--count", "1000000", "--csv", "t.csv", "--json", "t.json", "--plot", "t.png",
                        "--window-lines"});
        std::string out;
        // Lines are numbered from 0, so the line for 2 means that three inserts are done. The
        // check of the process state ends the loop if the runner stops early, instead of waiting
        // for output that will not come.
        while (!Contains(out, "2回目Insert時間") && process.state() == QProcess::Running) {
            ASSERT_TRUE(process.waitForReadyRead(Generously)) << "no insert lines: " << out;
            out += process.readAllStandardOutput().toStdString();
        }
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(Generously)) << "the runner did not end";
        // The output written between the last read and the end of the process holds the statistics
        // and the summary, so it has to be added before the lines are split.
        out += process.readAllStandardOutput().toStdString();
        // Interrupted: after writing everything, ended by the signal itself.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        // For a process ended by a signal, QProcess on Unix gives the signal's number as the exit
        // code: 2 for SIGINT, 1 for SIGHUP.
        EXPECT_EQ(process.exitCode(), signal) << process.readAllStandardError().toStdString();

        const Lines lines = SplitLines(out);
        const auto end = std::find(lines.begin(), lines.end(), "--- 終了 ---");
        ASSERT_NE(end, lines.end()) << out;
        // The insert lines come first, so the index of the end line is the number of inserts made.
        // If it stands at index 7, seven were made, the summary must say 7 and the CSV must have 8
        // rows.
        const std::size_t made = static_cast<std::size_t>(end - lines.begin());
        EXPECT_GE(made, 3u);
        EXPECT_LT(made, 1000000u);
        // The summary is read at made + 4, after the end line and three statistics, so the output
        // needs at least made + 5 lines.
        ASSERT_GE(lines.size(), made + 5);
        // The window's own text counts the inserts it was asked for; the runner's, those committed.
        EXPECT_EQ(lines[made + 1].rfind("--- 1000000回 Insert の平均 : \t", 0), 0u);
        EXPECT_EQ(lines[made + 4],
                  "--- " + std::to_string(made) + " inserts committed, 0 rolled back, interrupted ---");

        EXPECT_EQ(ReadCsv(File("t.csv")).size(), made + 1);
        const QJsonObject json =
            QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(File("t.json")))).object();
        EXPECT_TRUE(json["interrupted"].toBool());
        EXPECT_EQ(json["inserts"].toObject()["committed"].toInteger(), static_cast<qint64>(made));
        EXPECT_FALSE(QImage(QString::fromStdString(File("t.png"))).isNull());
    }
}

TEST_F(RunnerProgramTest, CtrlCOnATerminalStopsTheShellLoopThatRunsTheRunner)
{
    // As a user's loop of runs: Ctrl+C ends the first run, and the loop with it, as it would with
    // any program that a signal ends.
    std::vector<std::string> command{
        "bash", "-c",
        "for i in 1 2; do echo \"start $i\"; \"$0\" \"$@\" --count 1000000 --json \"run$i.json\"; "
        "done; echo \"loop done\"",
        program_};
    // After its script, bash -c takes the next word as $0 and the rest as "$@". The script
    // therefore starts program_ with these arguments, followed by its own --count and --json.
    for (const std::string& argument : TheEngineUnderTest().RunnerArguments())
        command.push_back(argument);
    PseudoTerminal terminal(command, folder_.Path());
    // On a terminal, by default, the progress line shows that the inserts have begun.
    ASSERT_TRUE(terminal.WaitFor("/1000000 rows (", std::chrono::milliseconds(Generously)))
        << terminal.Output();
    // Byte 3 is what Ctrl+C sends. The terminal turns it into SIGINT for the whole foreground
    // process group, so bash receives it as well as the runner. Bash gives up its loop only if the
    // runner too is ended by the signal; after an ordinary exit it would start the second run.
    terminal.Type("\x03");
    const std::optional<int> status = terminal.WaitForEnd(std::chrono::milliseconds(Generously));
    ASSERT_TRUE(status.has_value()) << terminal.Output();
    EXPECT_TRUE(Contains(terminal.Output(), "inserts committed, 0 rolled back, interrupted"))
        << terminal.Output();
    EXPECT_FALSE(Contains(terminal.Output(), "回目Insert時間")) << terminal.Output();
    EXPECT_FALSE(Contains(terminal.Output(), "start 2")) << terminal.Output();
    EXPECT_FALSE(Contains(terminal.Output(), "loop done")) << terminal.Output();
    // This is the wait status of bash, not of the runner: having seen its child end by SIGINT,
    // bash ends itself by the same signal and never reaches the final echo.
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << *status;
    // The interrupted run still wrote its file.
    EXPECT_TRUE(ReadJson(File("run1.json"))["interrupted"].toBool());
}

TEST_F(RunnerProgramTest, AnOutputThatIsAFileTheRunKeepsOrAnotherOutputIsRefusedBeforeAnythingIsTouched)
{
    // The link gives the database a second name, so a comparison of the names alone would not
    // recognise it as the file the run uses.
    std::filesystem::create_symlink(database_.DBFile(), File("link-to-database"));
    // The files are read whole before the refusals and compared byte for byte afterwards, so even
    // a brief truncation or a partial write would be noticed.
    const std::string database = ReadFile(database_.DBFile());
    const std::string settings = ReadFile(File("DM_BlobBDE.ini"));
    const std::string program = ReadFile(program_);
    // same.out does not exist yet, so ./same.out can be recognised as the same file only by its
    // path, not by looking at the file. The other cases aim an output at a file in use or give an
    // option twice.
    ExpectRefused({
        {{"--csv", database_.DBFile()}, "will not write over"},
        {{"--csv", "link-to-database"}, "will not write over"},
        {{"--json", "DM_BlobBDE.ini"}, "will not write over"},
        {{"--csv", "blob-insert-bench"}, "will not write over"},
        {{"--json", "blob-insert-bench.log"}, "will not write over"},
        {{"--csv", "same.out", "--json", "./same.out"}, "are one file"},
        {{"--csv", "a.csv", "--csv", "b.csv"}, "--csv is given twice"},
        {{"--count", "1", "--count", "2"}, "--count is given twice"},
    });
    EXPECT_EQ(ReadFile(database_.DBFile()), database);
    EXPECT_EQ(ReadFile(File("DM_BlobBDE.ini")), settings);
    EXPECT_EQ(ReadFile(program_), program);
    EXPECT_FALSE(std::filesystem::exists(File("same.out")));
    EXPECT_FALSE(std::filesystem::exists(File("a.csv")));
}

TEST_F(RunnerProgramTest, AnExistingOutputIsReplacedOnlyByACompleteNewOne)
{
    // The stream is a temporary object, so it is flushed and closed at the end of this statement,
    // before the runner starts.
    std::ofstream(File("results.csv"), std::ios::binary) << "an earlier run's results\n";
    // The working settings are kept because the next step overwrites them with a database that
    // cannot be reached. They are put back for the second run.
    const std::string settings = ReadFile(File("DM_BlobBDE.ini"));

    // A run that cannot connect leaves it as it was.
    WriteSettings("[DATABASE]\nSERVER=\nDBFILE=" + File("missing/blob.fdb") +
                  "\nUserID=SYSDBA\nPasswd=secret\n");
    Finished run = Run({"--count", "2", "--csv", "results.csv"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadFile(File("results.csv")), "an earlier run's results\n");

    // A run that succeeds replaces it whole, and leaves no temporary file beside it.
    WriteSettings(settings);
    run = Run({"--count", "2", "--csv", "results.csv"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(ReadCsv(File("results.csv")).size(), 3u);
    // The dot at the end of the searched name leaves results.csv itself out and catches names that
    // add something to it, such as results.csv.tmp.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
        EXPECT_FALSE(Contains(entry.path().filename().string(), "results.csv.")) << entry.path();
}

// A FIFO cannot be replaced by a finished file as a regular output is: a new file under its name
// would leave the reader without data. The rows have to go through the FIFO itself.
TEST_F(RunnerProgramTest, AnOutputThatIsAFifoIsWrittenThroughAndStaysAFifo)
{
    const std::string fifo = File("results.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO waits until its other end is opened too, so reading must happen in a second
    // thread while this one waits for the runner to finish.
    std::thread reader([&] { received = ReadFile(fifo); });
    const Finished run = Run({"--count", "2", "--csv", fifo});
    // A runner that never opened the FIFO leaves the reader waiting for a writer: this one ends it.
    if (const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); unblock >= 0)
        ::close(unblock);
    // The thread writes to received, so the text may be looked at only after the join.
    reader.join();
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(SplitLines(received).size(), 3u) << received;
}

TEST_F(RunnerProgramTest, AReportThatCannotBeWrittenExitsWith1)
{
    QProcess process;
    // Every write to /dev/full fails for lack of space, though it opens like any other device, so
    // the report is lost while the database and the JSON file work as usual.
    process.setStandardOutputFile("/dev/full");
    Start(process, {"--count", "2", "--json", "t.json"});
    ASSERT_TRUE(process.waitForFinished(Generously));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const std::string errors = process.readAllStandardError().toStdString();
    EXPECT_TRUE(Contains(errors, "could not write the report to standard output")) << errors;
    // The files are written all the same.
    EXPECT_EQ(ReadJson(File("t.json"))["inserts"].toObject()["committed"].toInt(), 2);
}

// A pipe that the test hands the runner as a descriptor of its own (/dev/fd/9), read to its end in a
// thread so that the runner never waits on a full pipe.
class HandedPipe {
public:
    // The number lies clear of the standard streams 0, 1 and 2. The test builds the path /dev/fd/9
    // from this constant, so the name and the descriptor stay in step.
    static constexpr int InChild = 9;

    // O_CLOEXEC keeps both ends out of programs started meanwhile: a stray copy of the write end
    // would keep the reader from ever seeing the end. The thread starts in the constructor's body,
    // when received_, which it appends to, has already been constructed.
    HandedPipe()
    {
        if (::pipe2(ends_, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        reader_ = std::thread([this] {
            char buffer[4096];
            // read gives 0 once every write end is closed and -1 on an error, and either ends the
            // loop.
            for (ssize_t count; (count = ::read(ends_[0], buffer, sizeof buffer)) > 0;)
                received_.append(buffer, static_cast<std::size_t>(count));
        });
    }
    // Received() joins the thread before the read end is closed, so the descriptor is not taken
    // away during a read. It also keeps a joinable std::thread from being destroyed, which would
    // terminate the program.
    ~HandedPipe()
    {
        Received();
        ::close(ends_[0]);
    }
    // The object owns two descriptors and its thread holds this, so a copy would close the
    // descriptors twice.
    HandedPipe(const HandedPipe&) = delete;
    HandedPipe& operator=(const HandedPipe&) = delete;

    // For the child between fork and exec: the write end as its descriptor InChild, open across exec.
    void HandTo(QProcess& process) const
    {
        // The write end's number is copied now but used when the child starts, so the process must
        // be started before Received() closes that end. dup2 makes a copy without close-on-exec,
        // but does nothing when both numbers are equal. If the pipe already has number 9, the flag
        // is therefore cleared by hand.
        process.setChildProcessModifier([end = ends_[1]] {
            if (end == InChild)
                ::fcntl(end, F_SETFD, 0);
            else
                ::dup2(end, InChild);
        });
    }

    // All the child wrote, once the test's own write end is closed and the child has ended.
    const std::string& Received()
    {
        // The test's own write end goes first, because the reader sees no end while it is open and
        // the join would wait for good. Setting it to -1 makes a second call harmless, which the
        // destructor relies on.
        if (ends_[1] >= 0)
            ::close(std::exchange(ends_[1], -1));
        if (reader_.joinable())
            reader_.join();
        return received_;
    }

private:
    int ends_[2] = {-1, -1};
    std::thread reader_;
    std::string received_;
};

// The text must be one JSON document and nothing else: a report line before or after it is a parse
// error. The same check thus shows that the report did not go to the stream that carries the JSON.
void ExpectJsonOfCommitted(const std::string& text, int committed)
{
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << text;
    EXPECT_EQ(json["inserts"].toObject()["committed"].toInt(), committed) << text;
}

// Each case names where the output goes and where the report must then appear. Five more rows in
// the database show that the run itself was a normal one.
TEST_F(RunnerProgramTest, AnOutputThatNamesAnOpenDescriptorIsWrittenThereAndTheReportTakesTheOtherStream)
{
    enum class Stream { Out, Errors, Pipe };
    const std::string pipe = "/dev/fd/" + std::to_string(HandedPipe::InChild);
    const auto fiveCommitted = [](const std::string& text) { ExpectJsonOfCommitted(text, 5); };
    const auto wholeCsv = [](const std::string& text) {
        // On standard error a checked build's sanitizer may say its piece after the file: not the file's.
        Lines lines = SplitLines(text);
        // Everything from the first line without a comma onwards is dropped. Such a line among the
        // rows would take the rows after it along, and the count of six, a header and five
        // inserts, would then fail.
        lines.erase(std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& line) { return !Contains(line, ","); }),
                    lines.end());
        ASSERT_EQ(lines.size(), 6u) << text;
        EXPECT_EQ(lines[0].rfind("index,id,start_us,", 0), 0u) << text;
        for (std::size_t i = 1; i < lines.size(); ++i)
            EXPECT_TRUE(Contains(lines[i], ",ok,1,run,")) << lines[i];
    };
    const auto intervalLog = [](const std::string& text) {
        const Lines lines = SplitLines(text);
        // Besides the header, at least one interval must have been written, even by a run as short
        // as five inserts.
        ASSERT_GE(lines.size(), 2u) << text;
        EXPECT_EQ(lines[0], "interval_start_us,count,sum_us,sum_squares_us2,min_us,max_us,commit_sum_us");
    };
    const struct {
        Lines outputs;
        Stream output;
        Stream report;
        std::function<void(const std::string&)> check;
    } cases[] = {
        {{"--json", "/dev/stdout"}, Stream::Out, Stream::Errors, fiveCommitted},
        {{"--csv", "/dev/stderr"}, Stream::Errors, Stream::Out, wholeCsv},
        {{"--json", pipe}, Stream::Pipe, Stream::Out, fiveCommitted},
        // The interval log is a stream too, its rows read as they come.
        {{"--interval-log", "-"}, Stream::Out, Stream::Errors, intervalLog},
    };
    // All cases insert into the same database, so the count from before is carried along and grows
    // by five with each case.
    std::size_t rows = ReadIds(database_).size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outputs[0] + " " + c.outputs[1]);
        Lines arguments{"--count", "5", "--quiet"};
        arguments.insert(arguments.end(), c.outputs.begin(), c.outputs.end());
        HandedPipe handed;
        QProcess process;
        // The modifier has to be set before Start, since it acts while the child is being created.
        // Each case gets the pipe, even one whose output does not name it.
        handed.HandTo(process);
        Start(process, arguments);
        const Finished run = Finish(process, std::chrono::milliseconds(Generously));
        // Finish comes first: asking for the pipe's text waits until all its writers are gone, and
        // the runner is one of them.
        const std::map<Stream, std::string> received{
            {Stream::Out, run.out}, {Stream::Errors, run.errors}, {Stream::Pipe, handed.Received()}};
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(ReadIds(database_).size(), rows += 5);
        c.check(received.at(c.output));
        // The summary must be in the expected stream and absent from the other two, so a report
        // sent twice fails as surely as one sent to the wrong place.
        for (const auto& [stream, text] : received)
            EXPECT_EQ(Contains(text, "--- 5 inserts committed, 0 rolled back ---"), stream == c.report)
                << text;
    }
}

TEST_F(RunnerProgramTest, OutputsOnOneDescriptorOrWhereNoFileCanBeMadeAreRefusedBeforeConnecting)
{
    const std::string database = ReadFile(database_.DBFile());
    // This runs for the refused command lines and again at the end. The missing log shows that the
    // refusal came before the work that writes one.
    const auto untouched = [&] {
        EXPECT_EQ(ReadFile(database_.DBFile()), database);
        EXPECT_FALSE(std::filesystem::exists(Log()));
    };
    // Root may open /proc and /sys for writing, but can make no file in either.
    ExpectRefused(
        {
            {{"--count", "5", "--csv", "-", "--json", "/dev/stdout"},
             "--csv - and --json /dev/stdout both ask for standard output: give one of them a file"},
            {{"--count", "5", "--csv", "/dev/stderr", "--json", "/dev/fd/2"},
             "--csv /dev/stderr and --json /dev/fd/2 both ask for standard error"},
            {{"--count", "5", "--csv", "-", "--json", "/dev/stderr"},
             "--csv - goes to standard output and --json /dev/stderr to standard error"},
            {{"--count", "5", "--json", "/proc/x.json"},
             "cannot write /proc/x.json: no file can be made in folder /proc"},
            {{"--count", "5", "--plot", "/sys/x.png"},
             "cannot write /sys/x.png: no file can be made in folder /sys"},
            {{"--count", "5", "--json", "/dev/fd/987"},
             "cannot write /dev/fd/987: descriptor 987 is not open"},
        },
        2, untouched);

    // A folder closed to the runner's user, which is not root's: root writes any folder.
    namespace fs = std::filesystem;
    // Mode 0755 lets the unprivileged user enter the folder and reach the program and its
    // settings. Without it the run could fail for a reason other than the closed folder inside.
    fs::permissions(folder_.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const std::string closed = File("closed");
    fs::create_directory(closed);
    // Mode 0555 leaves the folder readable and open to enter but closed to new files, which is the
    // one thing this case is about.
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    QProcess process;
    // The child gives up its rights after the fork and before the runner starts, so the test keeps
    // its own. If that does not work, status 125 cannot be mistaken for the expected 2, and _exit
    // leaves out the test program's own exit handlers.
    process.setChildProcessModifier([] {
        if (!DropPrivileges())
            ::_exit(125);
    });
    Start(process, {"--count", "5", "--json", "closed/t.json"});
    const Finished run = Finish(process, std::chrono::milliseconds(Generously));
    EXPECT_EQ(run.exitCode, 2) << run.errors;
    EXPECT_TRUE(Contains(run.errors, "cannot write closed/t.json: no file can be made in folder " + closed))
        << run.errors;
    EXPECT_TRUE(fs::is_empty(closed));
    untouched();
}

TEST_F(RunnerProgramTest, AnOutputThatFailsAfterTheRunIsNamedAsLostAndTheOthersAreWrittenWhole)
{
    // /dev/full opens as any device does: only the write after the run fails.
    std::filesystem::create_symlink("/dev/full", File("full.png"));
    // Each case pairs one output that fails with another that must be complete. The check receives
    // the finished run because in the second case the surviving output is standard output itself.
    const struct {
        Lines arguments;
        Lines lost;
        std::function<void(const Finished&)> written;
    } cases[] = {
        {{"--count", "5", "--csv", "t.csv", "--json", "/dev/full"},
         {"the --json output is lost: cannot write /dev/full: No space left on device"},
         [this](const Finished& run) {
             const CsvRows csv(File("t.csv"));
             ASSERT_EQ(csv.Count(), 5u);
             // Rows are counted from 0, so row 4 is the last of the five: the CSV is whole up to
             // its end.
             EXPECT_EQ(csv.Text(4, "result"), "ok");
             EXPECT_TRUE(Contains(run.out, "--- 5 inserts committed, 0 rolled back ---")) << run.out;
         }},
        {{"--vary", "forced-writes=on,off", "--blocks", "1", "--block-rows", "2", "--json", "/dev/stdout",
          "--plot", "full.png"},
         {"the --plot output is lost: cannot write full.png: No space left on device"},
         [](const Finished& run) {
             QJsonParseError error;
             const QJsonObject json =
                 QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error).object();
             ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out;
             // The setting forced-writes is given two values, on and off, and each makes a cell of
             // its own.
             EXPECT_EQ(json["cells"].toArray().size(), 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const Finished run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        for (const std::string& lost : c.lost)
            EXPECT_TRUE(Contains(run.errors, lost)) << run.errors;
        c.written(run);
    }
}

TEST_F(RunnerProgramTest, AFailedInsertExitsWith3AndARaisingOneSaysWhy)
{
    // Setting the generator to 2147483646 makes the first id 2147483647, the largest that fits in
    // 32 bits, so insert 0 succeeds. The next id, 2147483648, does not fit and insert 1 raises.
    // Inserts are counted from 0 in the message, which is why it names insert 1.
    const struct {
        const char* name;
        std::string sql;
        const char* result;
        const char* errors;
    } cases[] = {
        {"a row refused", RefuseRow2, "rolled_back", "row 2 refused"},
        {"an id beyond 32 bits", "SET GENERATOR GEN_BLOB_ID TO 2147483646;\n", "raised", "insert 1 failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TestDatabase database = TestDatabase::Embedded();
        // The database is changed before the runner connects, so the failure comes in the middle
        // of the run and not from its setup.
        database.Execute(c.sql);
        WriteSettings(SettingsFor(database));
        const Finished run = Run({"--count", "3", "--csv", "t.csv"});
        EXPECT_EQ(run.exitCode, 3) << run.errors;
        EXPECT_TRUE(Contains(run.errors, c.errors)) << run.errors;
        const std::vector<Lines> csv = ReadCsv(File("t.csv"));
        // In both cases the second insert fails, and its row is csv[2] after the header. Only that
        // row is required, so the check holds whether or not the run goes on to the third insert.
        ASSERT_GE(csv.size(), 3u);
        EXPECT_EQ(csv[2][8], c.result);
    }
}

TEST_F(RunnerProgramTest, ASignalBeforeTheFirstInsertEndsTheProgramAtOnce)
{
    QProcess process;
    Start(process, {"--count", "5", "--csv", "t.csv", "--window-lines"});
    // Within the one-second wait after connecting, or still connecting: no insert to finish.
    QThread::msleep(300);
    // SIGTERM here stands beside the SIGINT and SIGHUP sent in the middle of a run elsewhere.
    // There the files are written before the program ends; here there is no insert to write about,
    // so no CSV may appear.
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(Generously));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(Contains(process.readAllStandardOutput().toStdString(), "回目Insert時間"));
    EXPECT_FALSE(std::filesystem::exists(File("t.csv")));
}

// What a database says of itself, through a connection of the test's own.

}  // namespace
