/*
 * Runs the built program as a process of its own and checks what can be seen from outside: exit
 * code, report, CSV and JSON files, pictures, log and the rows left in the database. The exit
 * codes expected are 0 for success, 1 for a failed connection or report, 2 for a refused command
 * line, 3 for failed inserts and 128 plus the signal number for an interrupted run. Times differ
 * from run to run, so figures are checked against each other instead of against constants. Parts
 * that need a server find it through environment variables and are skipped without one.
 */
#include "app/Form_Main.h"
#include "datamodules/DModule_BlobBDE.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DatabaseFile.h"
#include "platform/db/Query.h"
#include "tests/runner/RunnerProgramFixture.h"
#include "tests/support/DatabaseCheck.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/ProgramFolder.h"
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

// Splits at each comma and knows no quoting, so it suits only cells without commas. The header is
// row 0: a file of 20 inserts gives 21 rows.
std::vector<Lines> ReadCsv(const std::string& path)
{
    std::vector<Lines> rows;
    for (const std::string& line : SplitLines(ReadFile(path))) {
        Lines cells;
        std::stringstream in(line);
        for (std::string cell; std::getline(in, cell, ',');)
            cells.push_back(cell);
        // getline yields no cell after a final comma: "a,b," gives only "a" and "b". The empty
        // third cell is added here, so that a row ending in empty counters still has as many cells
        // as the header.
        if (!line.empty() && line.back() == ',')
            cells.emplace_back();
        rows.push_back(cells);
    }
    return rows;
}

// The messages of a log: each line without its time stamp "yyyymmdd hh:nn:ss" and "--".
Lines LogMessages(const std::string& path)
{
    Lines messages;
    // The stamp has 8 + 1 + 8 = 17 characters and the dashes 2 more, hence 19. substr throws when
    // it starts beyond the end, so the start is held to the line's size and a shorter line becomes
    // an empty message.
    for (const std::string& line : SplitLines(ReadFile(path)))
        messages.push_back(line.substr(std::min<std::size_t>(19, line.size())));
    return messages;
}

// The number after the tab of a report line, without its unit.
std::int64_t ReportedMSec(const std::string& line)
{
    // stoll stops at the first character that is not part of the number, so the unit behind the
    // figure needs no cutting off.
    return std::stoll(line.substr(line.find('\t') + 1));
}

// Every key of a JSON document, at any depth.
void CollectKeys(const QJsonValue& value, Lines& keys)
{
    if (value.isObject()) {
        // Kept in a variable because begin and end must come from the same object; two calls of
        // toObject would hand out iterators of two temporaries.
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            keys.push_back(it.key().toStdString());
            CollectKeys(it.value(), keys);
        }
    } else if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            CollectKeys(element, keys);
    }
}

// Follows the same 20 inserts through the outputs: the report's lines are compared with the CSV,
// and the CSV with the JSON. A figure that one writer computes in its own way shows up as a
// mismatch between two of them.
TEST_F(RunnerProgramTest, ARunWritesTheReportAndFilesThatAgreeWithIt)
{
    const int count = 20;
    const Finished run = Run({"--count", std::to_string(count), "--csv", "t.csv", "--json", "t.json",
                              "--plot", "t.png", "--label", "first of its kind"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    // The window's lines, in the window's order, then the statistics.
    const Lines out = SplitLines(run.out);
    // Guards the indexing below. Twenty insert lines, the end line and three statistics make 24,
    // and at least one more line has to follow them.
    ASSERT_GT(out.size(), static_cast<std::size_t>(count + 4));
    // rfind with position 0 can match only at the start of the line, so a result of 0 means that
    // the line begins with this text. The figure after the tab is left open.
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(out[i].rfind(std::to_string(i) + "回目Insert時間 --- \t", 0), 0u) << out[i];
    EXPECT_EQ(out[count], "--- 終了 ---");
    EXPECT_EQ(out[count + 1].rfind("--- 20回 Insert の平均 : \t", 0), 0u);
    EXPECT_EQ(out[count + 2].rfind("--- 20回 Insert の最大 : \t", 0), 0u);
    EXPECT_EQ(out[count + 3].rfind("--- 20回 Insert の最小 : \t", 0), 0u);
    EXPECT_TRUE(Contains(run.out, "Firebird 3."));

    // One row per insert, each with the report line's figure and steps that add up to its time.
    const std::vector<Lines> csv = ReadCsv(File("t.csv"));
    // One header row and one row for each insert.
    ASSERT_EQ(csv.size(), static_cast<std::size_t>(count + 1));
    // Pins the column order, because the loop below reads cells by number: 3 is elapsed_ms, 4 is
    // total_us, 5 to 7 are the steps and 11 is started_at_us. A new column in the middle would
    // shift those numbers.
    EXPECT_EQ(csv[0],
              (Lines{"index", "id", "start_us", "elapsed_ms", "total_us", "draw_id_us", "send_row_us",
                     "commit_us", "result", "client", "phase", "started_at_us", "lag_us", "page_reads",
                     "page_writes", "page_fetches", "page_marks"}));
    std::vector<std::int64_t> totals;
    std::vector<std::int64_t> elapsed;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const Lines& row = csv[i + 1];
        ASSERT_EQ(row.size(), 17u);
        EXPECT_EQ(row[0], std::to_string(i));
        // Ids begin at 1 in this test's database while indices begin at 0, so row 0 carries id 1
        // and row 19 id 20.
        EXPECT_EQ(row[1], std::to_string(i + 1));
        EXPECT_EQ(std::stoll(row[3]), ReportedMSec(out[i]));
        // The equality is exact: the three steps are whole microseconds that leave no gap and no
        // overlap in the insert's total.
        EXPECT_EQ(std::stoll(row[5]) + std::stoll(row[6]) + std::stoll(row[7]), std::stoll(row[4]));
        EXPECT_EQ(row[8], "ok");
        // A single client counts as client 1, and without a warm-up its rows are in phase run. The
        // lag stays empty without --rate, and the page counters without --engine-stats.
        EXPECT_EQ((Lines{row[9], row[10], row[12], row[13]}), (Lines{"1", "run", "", ""}));
        // The absolute start is the relative one moved by the run's own start.
        EXPECT_LE(std::llabs(std::stoll(row[11]) - std::stoll(csv[1][11]) - std::stoll(row[2])), 1);
        totals.push_back(std::stoll(row[4]));
        elapsed.push_back(std::stoll(row[3]));
    }
    // The report's lines hold whole milliseconds, so they are compared with elapsed_ms and not
    // with the microsecond totals. The maximum stands two lines after the end of the inserts, the
    // minimum three.
    EXPECT_EQ(*std::max_element(elapsed.begin(), elapsed.end()), ReportedMSec(out[count + 2]));
    EXPECT_EQ(*std::min_element(elapsed.begin(), elapsed.end()), ReportedMSec(out[count + 3]));

    // The summary's figures are the CSV's.
    const std::string jsonText = ReadFile(File("t.json"));
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(jsonText)).object();
    ASSERT_FALSE(json.isEmpty()) << jsonText;
    // From here on a position in totals is a rank and no longer an insert's index. The comparison
    // with insert_times_us further down therefore goes back to the CSV rows.
    std::sort(totals.begin(), totals.end());
    const std::int64_t sum = std::accumulate(totals.begin(), totals.end(), std::int64_t{0});
    const QJsonObject times = json["time_us"].toObject();
    EXPECT_EQ(times["max"].toInteger(), totals.back());
    EXPECT_EQ(times["min"].toInteger(), totals.front());
    // The percentile is an observed time, taken by rank without interpolation: of 20 sorted times
    // p50 is the 10th, at index 20 / 2 - 1 = 9.
    EXPECT_EQ(times["p50"].toInteger(), totals[count / 2 - 1]);
    // In the same way p90 is the 18th of 20, at index 20 * 9 / 10 - 1 = 17. Multiplying before
    // dividing keeps the integer arithmetic exact.
    EXPECT_EQ(times["p90"].toInteger(), totals[count * 9 / 10 - 1]);
    EXPECT_DOUBLE_EQ(times["mean"].toDouble(), static_cast<double>(sum) / count);
    const QJsonObject throughput = json["throughput"].toObject();
    // The throughput rests on the sum of the insert times, not on the clock time of the run, so
    // the pauses between inserts do not count. Inserts that sum to 500000 µs give 0.5 s, and 20 of
    // them 40 rows per second.
    EXPECT_DOUBLE_EQ(throughput["insert_seconds"].toDouble(), static_cast<double>(sum) / 1e6);
    EXPECT_DOUBLE_EQ(throughput["rows_per_second"].toDouble(), count / (static_cast<double>(sum) / 1e6));
    EXPECT_EQ(json["inserts"].toObject()["committed"].toInteger(), count);
    QJsonArray summary;
    // Takes out[20] to out[23], the end line and the three statistics. The JSON's report leaves
    // out the insert lines and the lines that follow the statistics.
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
    EXPECT_EQ(json["database_before"].toObject()["t_blob_rows"].toInt(), 0);
    EXPECT_EQ(json["database_after"].toObject()["t_blob_rows"].toInt(), count);
    EXPECT_GT(json["database_after"].toObject()["file_bytes"].toInteger(), 0);
    // 12.0 is the on-disk structure of Firebird 3, in line with the engine version looked for in
    // the report above. An engine of another major version fails both checks.
    EXPECT_EQ(json["database"].toObject()["ods_version"].toString(), "12.0");
    EXPECT_FALSE(json["revision"].toString().isEmpty());
    EXPECT_TRUE(json["client_library"].toString().contains("Firebird"));
    // Five options with a value each make 10. The program's own name is not among them, and the
    // label counts as one argument despite its spaces.
    EXPECT_EQ(json["command_line"].toArray().size(), 10);
    // Every insert's time, in the CSV's order, for comparisons of runs.
    EXPECT_EQ(json["format_version"].toInt(), 1);
    EXPECT_EQ(json["label"].toString(), "first of its kind");
    const QJsonArray insertTimes = json["insert_times_us"].toArray();
    ASSERT_EQ(insertTimes.size(), count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(insertTimes[i].toInteger(), std::stoll(csv[i + 1][4]));

    // No password, under any name.
    EXPECT_FALSE(Contains(jsonText, database_.Password()));
    // Searching the text finds the password's value wherever it stands; searching the keys finds a
    // field named after it even when its value is masked or empty. The recursion reaches objects
    // inside arrays too.
    Lines keys;
    CollectKeys(json, keys);
    for (const std::string& key : keys)
        EXPECT_FALSE(QString::fromStdString(key).contains("pass", Qt::CaseInsensitive)) << key;

    const QImage plot(QString::fromStdString(File("t.png")));
    EXPECT_FALSE(plot.isNull());
    EXPECT_GT(plot.width(), plot.height());
    // A run that went well leaves nothing in the log.
    EXPECT_EQ(ReadFile(Log()), "");
}

// Each case starts the program afresh and must fail in the same way: code 2, the message behind
// the program's name on standard error, and nothing on standard output.
TEST_F(RunnerProgramTest, ACommandLineThatCannotBeRunExitsWith2AndSaysWhy)
{
    // Neighbouring cases separate causes that look alike. "ten" is no number, -1 is a number below
    // the range, and 99999999999 is a number above 2147483647, the largest 32-bit signed integer.
    // Missing values, unwanted values and options that exclude each other have cases of their own.
    const struct {
        Lines arguments;
        const char* message;
    } cases[] = {
        {{"--count", "ten"}, "--count needs a whole number, not \"ten\""},
        {{"--count"}, "--count needs a value"},
        {{"--count", "-1"}, "--count cannot be negative"},
        {{"--count", "99999999999"}, "--count 99999999999 is more than 2147483647 inserts"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"leftover"}, "unexpected argument \"leftover\""},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"--plot", "run.jpg"}, "--plot writes a PNG picture: give a file name ending in .png"},
        {{"--csv", "no-such-folder/t.csv"}, "cannot write no-such-folder/t.csv"},
        {{"--count", "5", "--time", "5s"}, "--count and --time exclude each other"},
        {{"--pause", "2", "--rate", "10"}, "--pause and --rate exclude each other"},
        {{"--clients", "0"}, "--clients 0 is less than 1 clients"},
        {{"--time", "5 minutes"}, "--time needs a time such as 90s, 5m, 1h or 500ms"},
        {{"--warmup", "-5s"}, "--warmup -5s is less than 0.001 s"},
        {{"--rate", "0"}, "--rate 0 is less than 0.001 rows/s"},
        {{"--report-interval", "soon"}, "--report-interval needs a time such as 90s"},
        {{"--interval-log", "no-such-folder/i.csv"}, "cannot write no-such-folder/i.csv"},
        {{"--clients", "2", "--engine-stats", "every"}, "--engine-stats every is for one client"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Finished run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Contains(run.errors, std::string("blob-insert-bench: ") + c.message)) << run.errors;
        // Errors stay off standard output, so a report redirected to a file is not mixed with
        // them.
        EXPECT_EQ(run.out, "");
        // Refused before the data module was made: nothing read, nothing logged.
        EXPECT_FALSE(std::filesystem::exists(Log()));
    }
}

// Runs the program and the window on the same faulty settings and compares their logs, so a
// changed log line in one of them alone fails here.
TEST_F(RunnerProgramTest, AnUnreachableDatabaseExitsWith1AndIsLoggedAsTheWindowLogsIt)
{
    // The folder "missing" is not made, so the engine gets as far as opening the file and fails
    // with an I/O error.
    const std::string settings =
        "[DATABASE]\nSERVER=\nDBFILE=" + File("missing/blob.fdb") + "\nUserID=SYSDBA\nPasswd=secret\n";
    WriteSettings(settings);
    // The CSV and JSON files are asked for so that their absence below means something: without a
    // connection there is no run to write down.
    const Finished run = Run({"--count", "5", "--csv", "t.csv", "--json", "t.json"});
    EXPECT_EQ(run.exitCode, 1);
    // Firebird's own words on standard error; the log keeps the window's lines.
    EXPECT_TRUE(Contains(run.errors, "could not connect to " + File("missing/blob.fdb") + ": I/O error"))
        << run.errors;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(File("t.csv")));
    EXPECT_FALSE(std::filesystem::exists(File("t.json")));

    // The window, given the same settings file, logs the same lines when its Start is clicked.
    Lines windowLog;
    {
        // This folder, the window and the module live only in this block. windowLog is declared
        // outside it so that the messages outlast them.
        const ProgramFolder windowFolder;
        windowFolder.WriteFile("DM_BlobBDE.ini", settings);
        TF_Main window;
        TDM_BlobBDE module(nullptr);
        window.SetDataModule(module);
        // click() calls the connected slots before it returns, so the log can be read right after
        // it without running an event loop.
        window.findChild<QPushButton*>("BTN_Start")->click();
        windowLog = windowFolder.LogMessages();
    }
    ASSERT_EQ(windowLog.size(), 2u);
    // The last line says that connecting to the database failed. It is compared whole, without its
    // time stamp, which LogMessages leaves out.
    EXPECT_EQ(windowLog.back(), "データベースへの接続失敗");
    EXPECT_EQ(LogMessages(Log()), windowLog);

    // Settings that Firebird never sees: the log says what is missing.
    WriteSettings("[DATABASE]\nSERVER=\nDBFILE=" + File("missing/blob.fdb") + "\nUserID=SYSDBA\n");
    // These settings have no Passwd line. Firebird is not asked and has no words of its own to
    // pass on, so the message on standard error points to the log instead.
    const Finished blank = Run({"--count", "5"});
    EXPECT_EQ(blank.exitCode, 1);
    EXPECT_TRUE(Contains(blank.errors, "could not connect to the database; " + Log() + " says why"))
        << blank.errors;
}

// Both signals have to stop the run in an orderly way: the insert under way is finished and every
// output then describes exactly the inserts made.
TEST_F(RunnerProgramTest, CtrlCOrAHangUpEndsTheRunAfterTheCurrentInsertAndStillWritesEverything)
{
    // Both rounds share the file names and the database, so the second also writes over the first
    // one's outputs. SIGINT is 2 and SIGHUP is 1, which makes the expected codes 130 and 129.
    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess process;
        // A million inserts are far more than the test waits for, so it is the signal that ends
        // the run.
        Start(process, {"--count", "1000000", "--csv", "t.csv", "--json", "t.json", "--plot", "t.png"});
        std::string out;
        // Waits for the line of index 2, the third insert, so that the signal meets a run already
        // under way. The output is collected because a read may end in the middle of a line. A
        // program that exits early ends the loop too, instead of leaving it waiting.
        while (!Contains(out, "2回目Insert時間") && process.state() == QProcess::Running) {
            ASSERT_TRUE(process.waitForReadyRead(Generously)) << "no insert lines: " << out;
            out += process.readAllStandardOutput().toStdString();
        }
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(Generously)) << "the runner did not end";
        // Fetches what was written between the last read and the end. Without it the end line and
        // the statistics would be missing from out.
        out += process.readAllStandardOutput().toStdString();
        // NormalExit means that the program handled the signal and returned by itself; QProcess
        // reports a death by signal as CrashExit.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        // Interrupted, after writing everything.
        EXPECT_EQ(process.exitCode(), 128 + signal) << process.readAllStandardError().toStdString();

        const Lines lines = SplitLines(out);
        const auto end = std::find(lines.begin(), lines.end(), "--- 終了 ---");
        ASSERT_NE(end, lines.end()) << out;
        // Each insert has printed one line, so the position of the end line is the number of
        // inserts. With the end line at index 7, seven were made, the statistics stand at 8 to 10
        // and the totals at 11.
        const std::size_t made = static_cast<std::size_t>(end - lines.begin());
        // The loop above has already seen the third insert's line.
        EXPECT_GE(made, 3u);
        EXPECT_LT(made, 1000000u);
        // The end line, three statistics and the totals line are five more lines behind the
        // inserts; the checks below index up to made + 4.
        ASSERT_GE(lines.size(), made + 5);
        // The average's line names the number of inserts asked for, not the number made. The
        // number made is in the totals line.
        EXPECT_EQ(lines[made + 1].rfind("--- 1000000回 Insert の平均 : \t", 0), 0u);
        EXPECT_TRUE(Contains(lines[made + 4],
                             std::to_string(made) + " inserts committed, 0 rolled back, interrupted"))
            << lines[made + 4];

        // The CSV is cut off nowhere: a header and one row for each insert that the report shows.
        EXPECT_EQ(ReadCsv(File("t.csv")).size(), made + 1);
        const QJsonObject json =
            QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(File("t.json")))).object();
        EXPECT_TRUE(json["interrupted"].toBool());
        EXPECT_EQ(json["inserts"].toObject()["committed"].toInteger(), static_cast<qint64>(made));
        EXPECT_FALSE(QImage(QString::fromStdString(File("t.png"))).isNull());
    }
}

// Refusing is only half of the matter. The files named as outputs are read before the first case
// and compared after the last one, so damage done by any of the runs shows.
TEST_F(RunnerProgramTest, AnOutputThatIsAFileTheRunKeepsOrAnotherOutputIsRefusedBeforeAnythingIsTouched)
{
    // A second name for the database. Comparing the given names as text would not recognise it, so
    // the case with the link needs the file itself to be compared.
    std::filesystem::create_symlink(database_.DBFile(), File("link-to-database"));
    const std::string database = ReadFile(database_.DBFile());
    const std::string settings = ReadFile(File("DM_BlobBDE.ini"));
    const std::string program = ReadFile(program_);
    // The cases name the database directly and through the link, then the settings, the program
    // and the log. "same.out" and "./same.out" are two spellings of one file. The last two give an
    // option twice, which is refused instead of letting the later value win.
    const struct {
        Lines arguments;
        const char* message;
    } cases[] = {
        {{"--csv", database_.DBFile()}, "will not write over"},
        {{"--csv", "link-to-database"}, "will not write over"},
        {{"--json", "DM_BlobBDE.ini"}, "will not write over"},
        {{"--csv", "blob-insert-bench"}, "will not write over"},
        {{"--json", "blob-insert-bench.log"}, "will not write over"},
        {{"--csv", "same.out", "--json", "./same.out"}, "are one file"},
        {{"--csv", "a.csv", "--csv", "b.csv"}, "--csv is given twice"},
        {{"--count", "1", "--count", "2"}, "--count is given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const Finished run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Contains(run.errors, c.message)) << run.errors;
        EXPECT_EQ(run.out, "");
    }
    // Whole contents are compared, not just the files' existence or size.
    EXPECT_EQ(ReadFile(database_.DBFile()), database);
    EXPECT_EQ(ReadFile(File("DM_BlobBDE.ini")), settings);
    EXPECT_EQ(ReadFile(program_), program);
    // These names were given only in refused runs, so a file of either name would mean that an
    // output was opened before the command line was checked.
    EXPECT_FALSE(std::filesystem::exists(File("same.out")));
    EXPECT_FALSE(std::filesystem::exists(File("a.csv")));
}

// The same output name goes through a failing and a succeeding run: the old content has to survive
// the first and be gone after the second.
TEST_F(RunnerProgramTest, AnExistingOutputIsReplacedOnlyByACompleteNewOne)
{
    std::ofstream(File("results.csv"), std::ios::binary) << "an earlier run's results\n";
    // Kept so that the working settings can be put back after the failing run, since WriteSettings
    // replaces the file.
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
    // The header and two rows. Text left over from the earlier file would add to the count.
    EXPECT_EQ(ReadCsv(File("results.csv")).size(), 3u);
    // The trailing dot matters: it matches a temporary name such as "results.csv." with a suffix,
    // but not results.csv itself, which belongs here.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
        EXPECT_FALSE(Contains(entry.path().filename().string(), "results.csv.")) << entry.path();
}

// Replacing an output by a finished new file does not suit a FIFO: it would leave an ordinary file
// in its place and the reader without data. The content therefore has to go through the FIFO
// itself.
TEST_F(RunnerProgramTest, AnOutputThatIsAFifoIsWrittenThroughAndStaysAFifo)
{
    const std::string fifo = File("results.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO blocks until its other end is open too. The reader therefore needs a thread
    // of its own and is started before Run, which returns only after the program has ended.
    std::thread reader([&] { received = ReadFile(fifo); });
    const Finished run = Run({"--count", "2", "--csv", fifo});
    // A runner that never opened the FIFO leaves the reader waiting for a writer: this one ends it.
    if (const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); unblock >= 0)
        ::close(unblock);
    // With O_NONBLOCK the open above does not wait: it succeeds while a reader has the FIFO open
    // and fails otherwise. Opening and closing it lets a waiting reader go on to the end of the
    // data, so the join can return. Only after the join may received be read here, as the thread
    // writes it.
    reader.join();
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    // The header and two rows arrived through the pipe.
    EXPECT_EQ(SplitLines(received).size(), 3u) << received;
}

TEST_F(RunnerProgramTest, AReportThatCannotBeWrittenExitsWith1)
{
    QProcess process;
    // On Linux each write to /dev/full fails as if the disk were full. The redirection has to be
    // set before the process starts, so this test calls Start itself and leaves Run aside.
    process.setStandardOutputFile("/dev/full");
    Start(process, {"--count", "2"});
    ASSERT_TRUE(process.waitForFinished(Generously));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // The inserts may all have gone well; a report that could not be written is enough for a
    // failing code.
    EXPECT_EQ(process.exitCode(), 1);
    const std::string errors = process.readAllStandardError().toStdString();
    EXPECT_TRUE(Contains(errors, "could not write the report to standard output")) << errors;
}

// Tells two kinds of failure apart: a row that the database refuses is marked rolled_back, while
// an id that does not fit makes the insert raise. Both end in code 3.
TEST_F(RunnerProgramTest, AFailedInsertExitsWith3AndARaisingOneSaysWhy)
{
    // In the second case the sequence is set just below the limit. The first insert draws
    // 2147483647, the largest 32-bit id, and the second draws 2147483648, which is why the message
    // names insert 1, counted from 0.
    const struct {
        const char* name;
        std::string sql;
        const char* result;
        const char* errors;
    } cases[] = {
        {"a row refused", RefuseRow2, "rolled_back", "row 2 refused"},
        {"an id beyond 32 bits", "ALTER SEQUENCE GEN_BLOB_ID RESTART WITH 2147483646;\n", "raised",
         "insert 1 failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A database for each case, since the altered sequence or the refusing rule would
        // otherwise carry over into the next. The settings are then pointed at it, away from
        // database_.
        const TestDatabase database = TestDatabase::Embedded();
        database.Execute(c.sql);
        WriteSettings(SettingsFor(database));
        const Finished run = Run({"--count", "3", "--csv", "t.csv"});
        EXPECT_EQ(run.exitCode, 3) << run.errors;
        EXPECT_TRUE(Contains(run.errors, c.errors)) << run.errors;
        const std::vector<Lines> csv = ReadCsv(File("t.csv"));
        // The header and two rows at least. Whether a third insert follows the failed one is left
        // open.
        ASSERT_GE(csv.size(), 3u);
        // Row 2 of the file is the insert with index 1, as the header is row 0; cell 8 is the
        // result column.
        EXPECT_EQ(csv[2][8], c.result);
    }
}

// The counterpart of the interrupted run: with no insert begun there is nothing to finish or write
// down, so the signal may end the process directly.
TEST_F(RunnerProgramTest, ASignalBeforeTheFirstInsertEndsTheProgramAtOnce)
{
    QProcess process;
    Start(process, {"--count", "5", "--csv", "t.csv"});
    // Within the one-second wait after connecting, or still connecting: no insert to finish.
    QThread::msleep(300);
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(Generously));
    // CrashExit is how QProcess reports a process killed by a signal. Here it is the expected
    // outcome, and no exit code is looked at.
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(Contains(process.readAllStandardOutput().toStdString(), "回目Insert時間"));
    EXPECT_FALSE(std::filesystem::exists(File("t.csv")));
}

// What a database says of itself, through a connection of the test's own.
struct Header {
    std::int32_t pageSize = 0;
    bool forcedWrites = false;
    std::int32_t pageBuffers = 0;
    std::size_t rows = 0;
};

// Connects anew on each call, so it sees what was committed and what the file itself records,
// independent of what the program reported. A failed connection or query throws and fails the
// calling test.
Header ReadHeader(const std::string& location, const std::string& user, const std::string& password)
{
    TDatabase database({"TEST",
                        "INTRBASE",
                        false,
                        "Default",
                        {{"SERVER NAME", location}, {"USER NAME", user}, {"PASSWORD", password}}});
    database.Open();
    Header header;
    {
        // The inner block ends this query before the next one begins on the same connection.
        TQuery file(database,
                    {"SELECT MON$PAGE_SIZE, MON$FORCED_WRITES, MON$PAGE_BUFFERS FROM MON$DATABASE"});
        file.Open();
        // The database gives forced writes as a number, turned into a bool here. The assignment
        // replaces the whole struct, so rows is 0 until the count below fills it.
        header = {file.Fields(0).AsInteger(), file.Fields(1).AsInteger() != 0, file.Fields(2).AsInteger()};
    }
    TQuery rows(database, {"SELECT COUNT(*) FROM T_BLOB"});
    rows.Open();
    header.rows = static_cast<std::size_t>(rows.Fields(0).AsInteger());
    return header;
}

// The test server, where the suite runs with one: its location for a file in its folder, and who may
// connect to it.
struct TestServer {
    std::string server;
    // The folder serves in two ways: the server makes databases in it, and tests look into it
    // directly through the file system. Both must therefore see the same path.
    std::string folder;
    std::string user;
    std::string password;

    // BLOB_TEST_SERVER alone decides whether there is a server. When it is set, the other three
    // variables must be set as well, because a std::string cannot be made from the null that
    // getenv returns for an unset name.
    static std::optional<TestServer> FromEnvironment()
    {
        const char* server = std::getenv("BLOB_TEST_SERVER");
        if (!server)
            return std::nullopt;
        return TestServer{server, std::getenv("BLOB_TEST_SERVER_DIR"), std::getenv("BLOB_TEST_USER"),
                          std::getenv("BLOB_TEST_PASSWORD")};
    }
    // Joins the parts into Firebird's form for a remote file: server "host", folder "/dbs" and
    // name "a.fdb" give "host:/dbs/a.fdb".
    std::string Location(const std::string& name) const { return server + ":" + folder + "/" + name; }
};

// Drops a database that a test made on the server, when it is done.
struct DroppedAtEnd {
    std::string location;
    // Only a reference, so the TestServer has to outlive this object. The tests declare it earlier
    // in the same function, which destroys it later.
    const TestServer& by;
    // Runs on each way out of the test, also when an ASSERT returns early, so a failed test leaves
    // no database on the shared server.
    ~DroppedAtEnd()
    {
        // An exception leaving a destructor would end the whole test program. A database that was
        // not made, or that the program has already removed, is an ordinary case here.
        try {
            DropDatabase(location, by.user, by.password);
        } catch (const EDatabaseError&) {
            // Never made.
        }
    }
};

// Compares three accounts of each new database: what was asked on the command line, what the
// database says of itself and what the JSON recorded. The embedded engine is checked first, then
// the server.
TEST_F(RunnerProgramTest, CreateMakesTheDatabaseAsAskedAndTheRunMeasuresIt)
{
    // An empty pageBuffers leaves the option out. The database's own value is then compared only
    // with the JSON, as there is no request to hold it against.
    const struct {
        std::string pageSize;
        std::string forcedWrites;
        std::string pageBuffers;
    } cells[] = {{"4096", "on", ""}, {"16384", "off", "300"}, {"8192", "off", ""}};
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.pageSize + " " + cell.forcedWrites);
        // The settings are part of the name, as in made-4096on.fdb, because --create refuses a
        // file that exists. made.json on the other hand is replaced in each round and must be read
        // within it.
        const std::string database = File("made-" + cell.pageSize + cell.forcedWrites + ".fdb");
        Lines arguments{"--database",  database,          "--create",        "--page-size",
                        cell.pageSize, "--forced-writes", cell.forcedWrites, "--count",
                        "3",           "--json",          "made.json"};
        if (!cell.pageBuffers.empty())
            arguments.insert(arguments.end(), {"--page-buffers", cell.pageBuffers});
        const Finished run = Run(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Header header = ReadHeader(database, "SYSDBA", "");
        EXPECT_EQ(header.pageSize, std::stoi(cell.pageSize));
        EXPECT_EQ(header.forcedWrites, cell.forcedWrites == "on");
        if (!cell.pageBuffers.empty()) {
            EXPECT_EQ(header.pageBuffers, std::stoi(cell.pageBuffers));
        }
        // Shows that the run went into the database just made and not into the one named in the
        // settings file.
        EXPECT_EQ(header.rows, 3u);
        // The JSON records what the database says, beside what was asked.
        const QJsonObject json =
            QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(File("made.json")))).object();
        const QJsonObject facts = json["database"].toObject();
        EXPECT_EQ(facts["page_size"].toInt(), header.pageSize);
        EXPECT_EQ(facts["forced_writes"].toBool(), header.forcedWrites);
        // Also checked where no page buffers were asked for: the JSON has to carry the figure that
        // the database reports.
        EXPECT_EQ(facts["page_buffers"].toInt(), header.pageBuffers);
        EXPECT_EQ(facts["file"].toString().toStdString(), database);
        EXPECT_EQ(json["settings"].toObject()["created"].toObject()["page_size"].toInt(),
                  std::stoi(cell.pageSize));
    }

    // Firebird 3 makes no page above 16384: the creation is refused before Firebird is called.
    const Finished tooLarge = Run({"--database", File("large.fdb"), "--create", "--page-size", "32768"});
    // Code 2 and the missing file belong together: the embedded engine's limit is known
    // beforehand, so the request is refused as a command line and nothing is created.
    EXPECT_EQ(tooLarge.exitCode, 2);
    EXPECT_TRUE(Contains(tooLarge.errors, "makes page sizes up to 16384, not 32768")) << tooLarge.errors;
    EXPECT_FALSE(std::filesystem::exists(File("large.fdb")));
    // A creation setting alone is a command line that cannot be run.
    EXPECT_EQ(Run({"--page-size", "4096"}).exitCode, 2);

    // What came before needs only the embedded engine. Without a server the test returns here as
    // skipped, but a check that failed above still makes it fail.
    const std::optional<TestServer> server = TestServer::FromEnvironment();
    if (!server)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    // The server's folder is shared, unlike the test's own, so the process id keeps the name apart
    // from other runs. The guard is declared before the run and thus also cleans up when the
    // assertion after it returns.
    const DroppedAtEnd made{server->Location("made-" + std::to_string(::getpid()) + ".fdb"), *server};
    // User and password go through the environment, so they do not appear among the program's
    // arguments.
    const Finished run = Run({"--database", made.location, "--create", "--page-size", "16384",
                              "--forced-writes", "off", "--count", "2"},
                             {{"ISC_USER", server->user}, {"ISC_PASSWORD", server->password}});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Header header = ReadHeader(made.location, server->user, server->password);
    EXPECT_EQ(header.pageSize, 16384);
    EXPECT_FALSE(header.forcedWrites);
    EXPECT_EQ(header.rows, 2u);

    // The server's engine is known only once it made the database: one of another page size than
    // asked for is dropped again.
    const std::string name = "large-" + std::to_string(::getpid()) + ".fdb";
    // Meant for the case that the program fails to remove the database. When it has removed it,
    // the drop at the end finds nothing and its error is swallowed.
    const DroppedAtEnd large{server->Location(name), *server};
    const Finished shrunk = Run({"--database", large.location, "--create", "--page-size", "32768"},
                                {{"ISC_USER", server->user}, {"ISC_PASSWORD", server->password}});
    // Code 1 and not 2: the same page size was refused outright for the embedded engine, but here
    // the mismatch comes to light only after the server has done its work.
    EXPECT_EQ(shrunk.exitCode, 1);
    EXPECT_TRUE(Contains(shrunk.errors, "asked for page size 32768, Firebird made")) << shrunk.errors;
    EXPECT_TRUE(Contains(shrunk.errors, "it was removed again")) << shrunk.errors;
    // Looks into the server's folder through the file system, so the message about the removal is
    // not simply believed.
    EXPECT_FALSE(std::filesystem::exists(server->folder + "/" + name));
}

// The row counts tell whether a database was kept or replaced, since an old and a new one have the
// same name.
TEST_F(RunnerProgramTest, RecreateReplacesOnlyAFirebirdDatabase)
{
    const std::string database = File("again.fdb");
    // Two rows mark the first database; the runs that follow ask for only one.
    ASSERT_EQ(Run({"--database", database, "--create", "--count", "2"}).exitCode, 0);

    // Without --recreate what is there stays.
    Finished run = Run({"--database", database, "--create", "--count", "1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.errors, "already exists")) << run.errors;
    // Still two rows: the refused run neither replaced the database nor added to it.
    EXPECT_EQ(ReadHeader(database, "SYSDBA", "").rows, 2u);

    run = Run({"--database", database, "--recreate", "--count", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // One row means a new database. An insert into the old one would have made three.
    EXPECT_EQ(ReadHeader(database, "SYSDBA", "").rows, 1u);

    // Anything else is left as it is.
    const std::string notes = File("notes.fdb");
    // The name ends in .fdb like a database, so only the content can give it away.
    std::ofstream(notes, std::ios::binary) << "not a database\n";
    run = Run({"--database", notes, "--recreate", "--count", "1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.errors, "did not open as a Firebird database")) << run.errors;
    EXPECT_EQ(ReadFile(notes), "not a database\n");
}

// Each source is given a value that would lead to a visibly different result than the one above it
// in rank. The outcome therefore shows which source was used.
TEST_F(RunnerProgramTest, SettingsDatabaseAndUserComeFromTheCommandLineAndTheEnvironmentInOrder)
{
    // --settings names another file, --database wins over its location.
    const TestDatabase other = TestDatabase::Embedded();
    const TestDatabase third = TestDatabase::Embedded();
    const std::string settings = File("other.ini");
    std::ofstream(settings, std::ios::binary) << SettingsFor(other);
    // Two rows for this run and three for the next, so the counts below tell which database each
    // one reached.
    ASSERT_EQ(Run({"--settings", settings, "--count", "2"}).exitCode, 0);
    // The settings file still names the other database; the location on the command line has to
    // win over it.
    ASSERT_EQ(Run({"--settings", settings, "--database", third.DBFile(), "--count", "3"}).exitCode, 0);
    EXPECT_EQ(ReadIds(other).size(), 2u);
    EXPECT_EQ(ReadIds(third).size(), 3u);
    // The settings file beside the program names database_. It stays empty because --settings
    // replaces that file and is not merged with it.
    EXPECT_EQ(ReadIds(database_).size(), 0u);
    const Finished missing = Run({"--settings", File("missing.ini")});
    // A settings file named on the command line but missing is a fault of the command line, hence
    // code 2 and not the code of a failed connection.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(Contains(missing.errors, "cannot read the settings file")) << missing.errors;

    // Through the server, where the user and password count: ISC_PASSWORD over the settings' Passwd,
    // ISC_USER over UserID, --user over ISC_USER.
    const std::optional<TestServer> server = TestServer::FromEnvironment();
    if (!server)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    const std::optional<TestDatabase> onServer = TestDatabase::OnServer();
    ASSERT_TRUE(onServer);
    // User and password are both wrong here, so a connection can come about only if the
    // environment's values take their place.
    WriteSettings("[DATABASE]\nSERVER=" + onServer->Server() + "\nDBFILE=" + onServer->DBFile() +
                  "\nUserID=NOBODY\nPasswd=not-the-password\n");
    const std::map<std::string, std::string> environment{{"ISC_USER", server->user},
                                                         {"ISC_PASSWORD", server->password}};
    const Finished run = Run({"--count", "2", "--json", "server.json"}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(ReadIds(*onServer).size(), 2u);
    // The environment would be accepted, as the run before has shown. The refusal therefore proves
    // that --user goes over ISC_USER.
    const Finished refused = Run({"--count", "1", "--user", "NOBODY"}, environment);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(Contains(refused.errors, "Your user name and password are not defined")) << refused.errors;
    // The password is never shown, logged or written.
    for (const std::string& text :
         {run.out, run.errors, refused.out, refused.errors, ReadFile(Log()), ReadFile(File("server.json"))})
        EXPECT_FALSE(Contains(text, server->password));
}

// Each cause is recognised by words of the system or the engine, so that a general message about a
// failed connection is not enough.
TEST_F(RunnerProgramTest, EachConnectionFailureSaysItsOwnCause)
{
    // A relative path is named as the absolute one the engine tried.
    Finished run = Run({"--database", "no-such-folder/blob.fdb", "--count", "1"});
    EXPECT_EQ(run.exitCode, 1);
    // The program runs in the test's folder, so the relative name resolves to what File gives for
    // it.
    EXPECT_TRUE(Contains(run.errors, "could not connect to " + File("no-such-folder/blob.fdb") + ": "))
        << run.errors;
    EXPECT_TRUE(Contains(run.errors, "No such file or directory")) << run.errors;

    // A file that the server holds cannot be opened by the embedded engine.
    const std::optional<TestDatabase> onServer = TestDatabase::OnServer();
    if (!onServer)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    // Not used again, but its open connection is what keeps the file in the server's hands. It
    // must stay alive until the run below has ended.
    const std::unique_ptr<TDatabase> holder = onServer->Connect();
    // DBFile is the bare path without the server's name, so the embedded engine tries to open the
    // very file that the server has open.
    run = Run({"--database", onServer->DBFile(), "--count", "1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        Contains(run.errors, "Database already opened with engine instance, incompatible with current"))
        << run.errors;
}

// Reads the blobs back from the database and compares them with their source, first for files
// given by the user and then for generated bytes.
TEST_F(RunnerProgramTest, TheRowsCarryTheUsersFilesOrGeneratedBytesByteForByte)
{
    // A bitmap whose header the picture holders would write anew (a resolution of 0 pixels a metre):
    // as a file it is stored as it is.
    std::string bitmap = ReadFile(std::string(BLOB_SOURCE_DIR) + "/run/pictures/blob.bmp");
    // A BMP has a 14-byte file header followed by its info header, in which the horizontal and
    // vertical resolution stand at offset 24 with 4 bytes each. 14 + 24 = 38 is thus the start and
    // 8 the length. The size of the file stays the same.
    bitmap.replace(38, 8, std::string(8, '\0'));
    std::ofstream(File("a.bmp"), std::ios::binary) << bitmap;
    std::ofstream(File("b.bin"), std::ios::binary) << "x";
    const Bytes a(bitmap.begin(), bitmap.end());
    const Bytes b{'x'};
    const TestDatabase files = TestDatabase::Embedded();
    Finished run = Run({"--database", files.DBFile(), "--blob", "a.bmp", "--blob", "b.bin", "--count", "2",
                        "--json", "files.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // A row holds four blobs and two files were given, so the last file fills the remaining
    // places: a, b, b, b.
    for (const StoredRow& row : ReadRows(files))
        EXPECT_TRUE(row.Blobs == (std::vector<Bytes>{a, b, b, b})) << "row " << row.Id;
    // a counts once and the one-byte b three times, hence a.size() + 3.
    EXPECT_TRUE(Contains(run.out, "(" + std::to_string(a.size() + 3) + " bytes a row)")) << run.out;

    // Generated bytes: the sizes asked for, the last filling the rest, the same for the same seed, and
    // none that a compressor could shrink.
    const auto generated = [&](const std::string& seed) {
        // Each call has a database of its own, so that two calls differ only in the seed and the
        // first row is the one just made.
        const TestDatabase database = TestDatabase::Embedded();
        const Finished made = Run(
            {"--database", database.DBFile(), "--blob-size", "1K,0,70000", "--seed", seed, "--count", "1"});
        // EXPECT and not ASSERT, since a lambda that returns a value cannot use ASSERT.
        EXPECT_EQ(made.exitCode, 0) << made.errors;
        const std::vector<StoredRow> rows = ReadRows(database);
        // Without a row the result is empty, and the size check after the call fails. front() on
        // an empty vector would be undefined behaviour.
        return rows.empty() ? std::vector<Bytes>{} : rows.front().Blobs;
    };
    const std::vector<Bytes> seven = generated("7");
    ASSERT_EQ(seven.size(), 4u);
    // 1K is 1024 bytes and not 1000.
    EXPECT_EQ(seven[0].size(), 1024u);
    EXPECT_EQ(seven[1].size(), 0u);
    EXPECT_EQ(seven[2].size(), 70000u);
    // Three sizes were given for four blobs; the last one, 70000, is used again.
    EXPECT_EQ(seven[3].size(), 70000u);
    // Comparing all four blobs covers the sizes and the bytes. The same seed in another database
    // and another process has to give the same content.
    EXPECT_EQ(generated("7"), seven);
    EXPECT_NE(generated("8"), seven);
    const QByteArray third(reinterpret_cast<const char*>(seven[2].data()),
                           static_cast<qsizetype>(seven[2].size()));
    // zlib stores data that it cannot shrink and adds its framing, and qCompress puts four length
    // bytes in front, so the result is larger than the input. Zeros or a repeating pattern would
    // come out much smaller.
    EXPECT_GT(qCompress(third, 9).size(), third.size());

    // Five files or five sizes are one more than a row has blobs. The last case names an input as
    // the CSV output, which would destroy what the run is to read.
    const struct {
        Lines arguments;
        const char* message;
    } refused[] = {
        {{"--blob", "missing.bin"}, "cannot read the blob file missing.bin"},
        {{"--blob", "."}, "cannot read the blob file .: it is a folder"},
        {{"--blob", "b.bin", "--blob", "b.bin", "--blob", "b.bin", "--blob", "b.bin", "--blob", "b.bin"},
         "at most four times"},
        {{"--blob", "b.bin", "--blob-size", "1K"}, "exclude each other"},
        {{"--seed", "3"}, "give --blob-size too"},
        {{"--blob-size", "12Q"}, "--blob-size takes sizes such as"},
        {{"--blob-size", "1K,1K,1K,1K,1K"}, "at most four sizes"},
        {{"--blob", "b.bin", "--csv", "b.bin"}, "will not write over"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Contains(run.errors, c.message)) << run.errors;
    }
    // The input of that last case still has its content.
    EXPECT_EQ(ReadFile(File("b.bin")), "x");
}

// The rows of a per-insert CSV by their column names.
struct CsvRows {
    // Maps the names in the header row to their positions, so that checks need not know the column
    // order. An empty file leaves the map empty, and Count then gives 0.
    explicit CsvRows(const std::string& path) : rows(ReadCsv(path))
    {
        if (!rows.empty())
            for (std::size_t i = 0; i < rows.front().size(); ++i)
                columns[rows.front()[i]] = i;
    }
    // Rows are counted from 1, because row 0 is the header. An unknown column makes at throw and
    // an empty cell makes stoll throw, so a cell that may be empty has to be read through Text.
    std::int64_t Number(std::size_t row, const std::string& column) const
    {
        return std::stoll(rows[row].at(columns.at(column)));
    }
    // The reference points into rows and is good only as long as this object lives.
    const std::string& Text(std::size_t row, const std::string& column) const
    {
        return rows[row].at(columns.at(column));
    }
    // Counts data rows without the header, so a loop over them runs from 1 up to and including
    // Count().
    std::size_t Count() const { return rows.empty() ? 0 : rows.size() - 1; }

    std::vector<Lines> rows;
    std::map<std::string, std::size_t> columns;
};

// A missing or malformed file gives an empty object. Its values then read as 0, false or empty
// text, so a test fails in its comparisons and does not crash here.
QJsonObject ReadJson(const std::string& path)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(path))).object();
}

// Both numbers apply to each client: 3 clients with 4 counted and 2 warm-up inserts make 12
// counted, 6 warm-up and 18 rows in all.
TEST_F(RunnerProgramTest, SeveralClientsMakeTheirCountAndWarmUpEachWithIdsOfTheirOwnAndWholeRows)
{
    const Finished run =
        Run({"--database", database_.DBFile(), "--clients", "3", "--count", "4", "--blob-size", "3000,10",
             "--warmup", "2", "--csv", "c.csv", "--json", "c.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // No insert lines, whose indices would repeat: the totals and a line per client.
    EXPECT_FALSE(Contains(run.out, "回目Insert時間")) << run.out;
    EXPECT_TRUE(Contains(run.out,
                         "--- 3 clients: 12 inserts committed, 0 rolled back (0 update conflicts or "
                         "lock timeouts) ---"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "warm-up: 6 inserts before these")) << run.out;
    for (const char* client : {"client 1: 4 committed", "client 2: 4 committed", "client 3: 4 committed"})
        EXPECT_TRUE(Contains(run.out, client)) << run.out;

    // The table holds the warm-up's rows too, so there are 18 and not 12.
    const std::vector<StoredRow> rows = ReadRows(database_);
    ASSERT_EQ(rows.size(), 18u);
    std::set<std::int32_t> ids;
    // Each row is compared with the first one. A blob mixed up between clients that write at the
    // same time would differ in size or bytes.
    for (const StoredRow& row : rows) {
        ids.insert(row.Id);
        ASSERT_EQ(row.Blobs.size(), 4u);
        EXPECT_EQ(row.Blobs, rows.front().Blobs) << "row " << row.Id;
    }
    // A set keeps each id once, so 18 entries mean that no two clients drew the same id.
    EXPECT_EQ(ids.size(), 18u);
    EXPECT_EQ(rows.front().Blobs[0].size(), 3000u);
    // Two sizes for four blobs: 3000, 10, 10, 10.
    EXPECT_EQ(rows.front().Blobs[3].size(), 10u);

    const CsvRows csv(File("c.csv"));
    ASSERT_EQ(csv.Count(), 18u);
    // Each client's first two are its warm-up.
    std::map<std::string, Lines> phases;
    std::set<std::int32_t> csvIds;
    // Grouping by client makes the check independent of how the clients' rows are interleaved in
    // the file. Only the order within each client counts.
    for (std::size_t row = 1; row <= csv.Count(); ++row) {
        phases[csv.Text(row, "client")].push_back(csv.Text(row, "phase"));
        csvIds.insert(static_cast<std::int32_t>(csv.Number(row, "id")));
    }
    const Lines phasesOfEach{"warmup", "warmup", "run", "run", "run", "run"};
    EXPECT_EQ(phases,
              (std::map<std::string, Lines>{{"1", phasesOfEach}, {"2", phasesOfEach}, {"3", phasesOfEach}}));
    // The file and the table name the same 18 inserts, the warm-up included.
    EXPECT_EQ(csvIds, ids);

    // Each client's own report lines go with it in the JSON.
    const QJsonObject json = ReadJson(File("c.json"));
    // The single report of a one-client run gives way to one report for each client.
    EXPECT_FALSE(json.contains("report"));
    const QJsonArray clients = json["clients"].toArray();
    ASSERT_EQ(clients.size(), 3);
    for (const QJsonValue& client : clients) {
        EXPECT_EQ(client["committed"].toInteger(), 4);
        // Element 1 is the average, behind the end line at 0. It speaks of 4 inserts, the client's
        // own count, without its two of the warm-up.
        EXPECT_TRUE(client["report"].toArray()[1].toString().startsWith("--- 4回 Insert の平均 : \t"));
    }
    EXPECT_EQ(json["settings"].toObject()["load"].toObject()["clients"].toInt(), 3);
}

// Recomputes the run's figures from the CSV rows of phase run and compares them with the JSON, the
// report and the interval log. A warm-up insert that slipped into one of them would upset the
// sums.
TEST_F(RunnerProgramTest, ATimedRunStopsAtItsDeadlineAndItsWarmUpCountsInNoFigure)
{
    const Finished run = Run({"--clients", "2", "--time", "2s", "--warmup", "1s", "--report-interval", "0.5",
                              "--interval-log", "i.csv", "--csv", "c.csv", "--json", "j.json", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The remaining time is shown on standard error even with --quiet.
    EXPECT_TRUE(Contains(run.errors, " s left")) << run.errors;

    // The clients' common start is the first interval's.
    const std::vector<Lines> intervals = ReadCsv(File("i.csv"));
    // One second of warm-up and two of running, in intervals of half a second, make six rows, and
    // the header is the seventh. More may follow, as the last inserts can end after the deadline.
    ASSERT_GE(intervals.size(), 7u);
    EXPECT_EQ(intervals[0],
              (Lines{"interval_start_us", "count", "sum_us", "sum_squares_us2", "min_us", "max_us",
                     "commit_sum_us"}));
    // The common zero for the limits below, in microseconds. Warm-up ends at start + 1000000 and
    // the run at start + 3000000, so the warm-up comes on top of --time.
    const std::int64_t start = std::stoll(intervals[1][0]);
    const std::int64_t warmupEnd = start + 1'000'000;
    const std::int64_t deadline = warmupEnd + 2'000'000;

    const CsvRows csv(File("c.csv"));
    std::int64_t committed = 0, sum = 0, commitSum = 0, warmUps = 0, largest = 0;
    // Each row overwrites its client's entry, so after the loop it holds the client's last insert.
    // That relies on each client's rows standing in order of time.
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> lastOfClient;  // its start and end
    for (std::size_t row = 1; row <= csv.Count(); ++row) {
        const std::int64_t started = csv.Number(row, "started_at_us");
        const std::int64_t total = csv.Number(row, "total_us");
        lastOfClient[csv.Text(row, "client")] = {started, started + total};
        if (csv.Text(row, "phase") == "warmup") {
            ++warmUps;
            // A warm-up insert has to begin before the limit but may end after it. The extra 1000
            // µs leave room for the time between the check of the clock and the start.
            EXPECT_LT(started, warmupEnd + 1000) << "row " << row;
            continue;
        }
        EXPECT_EQ(csv.Text(row, "phase"), "run");
        // No tolerance on this side: an insert counted in the run may not have begun before the
        // warm-up was over.
        EXPECT_GE(started, warmupEnd) << "row " << row;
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
        // The last insert began by the deadline, give or take 5 ms between checking the clock and
        // starting.
        EXPECT_LT(last.first, deadline + 5000);
        // The other side: a client may not stop too early. After its last insert comes the default
        // pause of 1 ms, here 1000 µs, and 50 ms more are allowed for a slow machine. By then the
        // deadline must have been reached.
        EXPECT_GE(last.second + 1000 + 50'000, deadline);
    }

    const QJsonObject json = ReadJson(File("j.json"));
    const QJsonObject inserts = json["inserts"].toObject();
    EXPECT_EQ(inserts["committed"].toInteger(), committed);
    EXPECT_EQ(inserts["warm_up"].toInteger(), warmUps);
    EXPECT_EQ(json["time_us"].toObject()["max"].toInteger(), largest);
    // Only rows of phase run went into sum, so the warm-up's time may not be part of this figure.
    EXPECT_DOUBLE_EQ(json["throughput"].toObject()["insert_seconds"].toDouble(),
                     static_cast<double>(sum) / 1e6);
    EXPECT_TRUE(Contains(run.out, "warm-up: " + std::to_string(warmUps) + " inserts before these"))
        << run.out;

    // The intervals add up to the run, warm-up left out.
    std::int64_t intervalCount = 0, intervalSum = 0, intervalCommits = 0;
    // Cells 1, 2 and 6 are the count, the sum of the times and the sum of the commit times. All
    // are whole numbers, so the totals must agree exactly. The log begins with the warm-up, whose
    // inserts may add nothing to them.
    for (std::size_t row = 1; row < intervals.size(); ++row) {
        intervalCount += std::stoll(intervals[row][1]);
        intervalSum += std::stoll(intervals[row][2]);
        intervalCommits += std::stoll(intervals[row][6]);
    }
    EXPECT_EQ(intervalCount, committed);
    EXPECT_EQ(intervalSum, sum);
    EXPECT_EQ(intervalCommits, commitSum);
}

// The schedule is fixed in advance: a late insert does not move the ones after it, and its delay
// appears as lag instead of vanishing.
TEST_F(RunnerProgramTest, ARateSetsEachInsertsTimeAndTheLagIsReportedApart)
{
    // The rate is for both clients together: 10 rows per second over 2 seconds make 20 turns, 100
    // ms apart.
    const Finished run = Run({"--clients", "2", "--rate", "10", "--time", "2s", "--interval-log", "i.csv",
                              "--csv", "c.csv", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Contains(run.out, "schedule lag (µs): p50 ")) << run.out;
    // The first interval's start is also the zero of the schedule.
    const std::int64_t start = std::stoll(ReadCsv(File("i.csv")).at(1).at(0));
    const CsvRows csv(File("c.csv"));
    // Twenty turns in two seconds, the clients taking theirs in alternation: none early, none made twice.
    EXPECT_LE(csv.Count(), 20u);
    // Up to four turns may be lost at the end on a slow machine.
    EXPECT_GE(csv.Count(), 16u);
    for (std::size_t row = 1; row <= csv.Count(); ++row) {
        SCOPED_TRACE(row);
        // Two clients take turns, so client 1 has the even slots and client 2 the odd ones. Client
        // 2 with index 3 has slot 1 + 2 * 3 = 7, due at start + 700000 µs.
        const std::int64_t slot = (csv.Number(row, "client") - 1) + 2 * csv.Number(row, "index");
        const std::int64_t scheduled = start + slot * 100'000;
        // The actual start less the lag is the scheduled moment. Two microseconds are allowed for
        // rounding.
        EXPECT_LE(std::llabs(csv.Number(row, "started_at_us") - csv.Number(row, "lag_us") - scheduled), 2);
        // A negative lag would be an insert made before its turn.
        EXPECT_GE(csv.Number(row, "lag_us"), 0);
    }
}

// The signal reaches one process with three clients at work, and each of them has to finish its
// insert before the outputs are written.
TEST_F(RunnerProgramTest, CtrlCEndsEveryClientAfterItsCurrentInsertAndStillWritesEverything)
{
    QProcess process;
    // Ten minutes are more than the test's longest wait, so only the signal can end the run in
    // time.
    Start(process,
          {"--clients", "3", "--time", "10m", "--report-interval", "0.2", "--csv", "c.csv", "--json",
           "j.json", "--interval-log", "i.csv"});
    // Once an interval line says that rows were made.
    process.setReadChannel(QProcess::StandardError);
    std::string errors;
    // waitForReadyRead watches the current read channel, which was switched to standard error
    // above. On the default channel the wait would look at standard output and miss the interval
    // lines.
    while (!Contains(errors, "rows/s, p50") && process.state() == QProcess::Running) {
        ASSERT_TRUE(process.waitForReadyRead(Generously)) << errors;
        errors += process.readAllStandardError().toStdString();
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    ASSERT_TRUE(process.waitForFinished(Generously)) << "the runner did not end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGINT) << errors << process.readAllStandardError().toStdString();

    const QJsonObject json = ReadJson(File("j.json"));
    EXPECT_TRUE(json["interrupted"].toBool());
    const CsvRows csv(File("c.csv"));
    std::set<std::string> clients;
    for (std::size_t row = 1; row <= csv.Count(); ++row) {
        clients.insert(csv.Text(row, "client"));
        // No insert was cut off in the middle by the interrupt.
        EXPECT_EQ(csv.Text(row, "result"), "ok");
    }
    // Each client had made at least one insert by then, and the rows of all three reached the
    // file.
    EXPECT_EQ(clients, (std::set<std::string>{"1", "2", "3"}));
    // There was no warm-up and each row is ok, so the number of rows equals the number of
    // committed inserts.
    EXPECT_EQ(json["inserts"].toObject()["committed"].toInteger(), static_cast<qint64>(csv.Count()));
    std::int64_t intervalCount = 0;
    // The header is recognised by its first cell and left out of the sum. The last interval, which
    // the signal cut short, has to be in the file for the counts to agree.
    for (const Lines& row : ReadCsv(File("i.csv")))
        if (row.front() != "interval_start_us")
            intervalCount += std::stoll(row[1]);
    EXPECT_EQ(intervalCount, static_cast<std::int64_t>(csv.Count()));
}

// The clients fail at the same time and share one log file, which is where their lines could get
// mixed up.
TEST_F(RunnerProgramTest, WhenClientsCannotConnectNoneInsertsAndEachIsLoggedWhole)
{
    WriteSettings("[DATABASE]\nSERVER=\nDBFILE=" + File("missing/blob.fdb") + "\nUserID=SYSDBA\nPasswd=x\n");
    const Finished run = Run({"--clients", "4", "--count", "5", "--csv", "t.csv"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.errors, "could not connect to " + File("missing/blob.fdb"))) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(File("t.csv")));
    const Lines log = LogMessages(Log());
    // One failure line for each client. count compares whole messages, so two lines written into
    // each other would not match and the number would fall below 4.
    EXPECT_EQ(std::count(log.begin(), log.end(), "データベースへの接続失敗"), 4) << ReadFile(Log());
}

// Makes real collisions between two clients and follows their number through the CSV, the JSON and
// the report.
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
    // The trigger waits by asking the clock repeatedly: CAST('NOW' AS TIMESTAMP) is evaluated anew
    // each time, so the difference grows until it reaches 200 ms and the loop ends. Three inserts
    // for each client give several chances to collide.
    const Finished run = Run({"--clients", "2", "--count", "3", "--csv", "c.csv", "--json", "j.json"});
    EXPECT_EQ(run.exitCode, 3) << run.errors;
    // Firebird words the collision in one of these two ways, and either will do.
    EXPECT_TRUE(Contains(run.errors, "update conflicts with concurrent update") ||
                Contains(run.errors, "lock conflict on no wait transaction"))
        << run.errors;

    const CsvRows csv(File("c.csv"));
    qint64 rolledBack = 0;
    for (std::size_t row = 1; row <= csv.Count(); ++row)
        rolledBack += csv.Text(row, "result") == "rolled_back" ? 1 : 0;
    // Without a collision the comparisons below would hold with zeros and show nothing.
    EXPECT_GT(rolledBack, 0);
    const QJsonObject inserts = ReadJson(File("j.json"))["inserts"].toObject();
    // Nothing else in this test makes an insert fail, so the conflicts and the rollbacks are the
    // same number.
    EXPECT_EQ(inserts["conflicts"].toInteger(), rolledBack);
    EXPECT_EQ(inserts["rolled_back"].toInteger(), rolledBack);
    EXPECT_TRUE(Contains(
        run.out, "rolled back (" + std::to_string(rolledBack) + " update conflicts or lock timeouts)"))
        << run.out;
}

// Holds the page counters of single inserts against the counters of the whole run, for two page
// sizes with otherwise equal settings.
TEST_F(RunnerProgramTest, TheEngineCountersShowThePagesAnInsertWritesAndTheStepsAddUpToItsTime)
{
    std::map<std::string, double> writesPerInsert;
    for (const std::string pageSize : {"4096", "16384"}) {
        SCOPED_TRACE(pageSize);
        const Finished run =
            Run({"--database", File("p" + pageSize + ".fdb"), "--create", "--page-size", pageSize, "--count",
                 "30", "--engine-stats", "every", "--csv", "e.csv", "--json", "e.json"});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(Contains(run.out, "engine, 30 inserts sampled: page writes median ")) << run.out;

        const QJsonObject json = ReadJson(File("e.json"));
        const QJsonObject engine = json["engine"].toObject();
        const QJsonObject sampled = engine["sampled"].toObject();
        // every takes a sample at each insert, so all 30 are in it.
        ASSERT_EQ(sampled["inserts"].toInt(), 30);
        const CsvRows csv(File("e.csv"));
        std::int64_t writes = 0;
        for (std::size_t row = 1; row <= csv.Count(); ++row)
            writes += csv.Number(row, "page_writes");
        // The JSON's mean must be the sum of the CSV's page_writes divided by 30.
        EXPECT_DOUBLE_EQ(sampled["writes"].toObject()["mean"].toDouble(), static_cast<double>(writes) / 30);
        // The whole run's counters tell the same, the readings' own cost taken off.
        const QJsonObject run30 = engine["per_insert_over_the_run"].toObject();
        // Half a page per insert is allowed, as the cost of the readings can be taken off only
        // roughly.
        EXPECT_NEAR(run30["writes"].toDouble(), static_cast<double>(writes) / 30, 0.5);
        EXPECT_EQ(run30["rows_inserted"].toInt(), 30);
        writesPerInsert[pageSize] = static_cast<double>(writes) / 30;

        const QJsonObject steps = json["steps_us"].toObject();
        // The steps of each insert add up to its total, so their means add up to the mean total as
        // well. The tolerance is only for floating-point rounding. Medians would not add up like
        // this.
        EXPECT_NEAR(steps["draw_id"].toObject()["mean"].toDouble() +
                        steps["send_row"].toObject()["mean"].toDouble() +
                        steps["commit"].toObject()["mean"].toDouble(),
                    json["time_us"].toObject()["mean"].toDouble(), 1e-6);
        EXPECT_TRUE(Contains(run.out, "steps, p50/p99/mean (µs): draw id ")) << run.out;
    }
    // Smaller pages: more of them for the same row, as the engine's own figures have it.
    EXPECT_GT(writesPerInsert["4096"], writesPerInsert["16384"]);

    // Every tenth insert sampled: the others' counter cells stay empty.
    const Finished sparse = Run({"--count", "25", "--engine-stats", "every:10", "--csv", "s.csv"});
    ASSERT_EQ(sparse.exitCode, 0) << sparse.errors;
    const CsvRows csv(File("s.csv"));
    // Both sides have to agree: the cell is empty exactly when the index is not divisible by 10.
    // Of 25 inserts only those with index 0, 10 and 20 carry counters.
    for (std::size_t row = 1; row <= csv.Count(); ++row)
        EXPECT_EQ(csv.Text(row, "page_writes").empty(), csv.Number(row, "index") % 10 != 0) << "row " << row;
}

// The probe writes beside the database, so the test checks that the folder holds the same names
// before and after.
TEST_F(RunnerProgramTest, TheDiskProbeWritesOnlyAFileOfItsOwnAndSaysWhatThePageWritesExplain)
{
    const std::filesystem::path folder = std::filesystem::path(database_.DBFile()).parent_path();
    const auto listing = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    };
    // Taken when the database already exists, so an unchanged listing means that the probe's file
    // was removed again.
    const std::set<std::string> before = listing();
    const Finished run = Run({"--count", "10", "--disk-probe", "--json", "d.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(Contains(run.out, "disk probe: 200 page writes of 8192 bytes in " + folder.string()))
        << run.out;
    EXPECT_TRUE(Contains(run.out, " page writes at the probe's p50 explain ")) << run.out;
    const QJsonObject probe = ReadJson(File("d.json"))["disk_probe"].toObject();
    EXPECT_EQ(probe["writes"].toInt(), 200);
    // With O_DSYNC a write returns only once its data has reached the disk. Without it the probe
    // would mostly time the system's cache.
    EXPECT_TRUE(probe["o_dsync"].toBool());
    // Holds for any set of times; a swap of the two figures would show here.
    EXPECT_LE(probe["p50_us"].toInteger(), probe["p99_us"].toInteger());

    const std::optional<TestServer> server = TestServer::FromEnvironment();
    if (!server)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    const DroppedAtEnd made{server->Location("probe-" + std::to_string(::getpid()) + ".fdb"), *server};
    const Finished remote = Run({"--database", made.location, "--create", "--count", "2", "--disk-probe"},
                                {{"ISC_USER", server->user}, {"ISC_PASSWORD", server->password}});
    // A probe that was skipped is no failure: the code is 0, and the report gives the reason in
    // place of the figures.
    ASSERT_EQ(remote.exitCode, 0) << remote.errors;
    EXPECT_TRUE(Contains(remote.out, "disk probe: skipped: the database is on the server's disk"))
        << remote.out;
}

// Saves two runs, compares them and then feeds in files that are not saved runs.
TEST_F(RunnerProgramTest, CompareSetsSavedRunsSideBySideAndFlagsTheFactsThatDiffer)
{
    ASSERT_EQ(Run({"--count", "40", "--quiet", "--json", "a.json", "--label", "paused"}).exitCode, 0);
    // Differs from the first run in its pause and has no label, so the table has to fall back on
    // its file name.
    ASSERT_EQ(Run({"--count", "40", "--pause", "0", "--quiet", "--json", "b.json"}).exitCode, 0);
    const Finished compared = Run({"compare", "a.json", "b.json", "--plot", "c.png"});
    ASSERT_EQ(compared.exitCode, 0) << compared.errors;
    const Lines lines = SplitLines(compared.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1].rfind("paused ", 0), 0u) << compared.out;
    EXPECT_TRUE(Contains(lines[1], "1 (baseline)")) << lines[1];
    // The second, named by its file, with its ratio and interval and the test's p-value.
    EXPECT_EQ(lines[2].rfind("b.json ", 0), 0u) << compared.out;
    EXPECT_NE(lines[2].find(" ["), std::string::npos) << lines[2];
    // Only facts that differ are listed, with the values in the order of the files: the default
    // pause of 1 ms, then 0. Both runs used the same database, so its page size must not appear.
    EXPECT_TRUE(Contains(compared.out, "  settings.load.pause_ms: 1 | 0\n")) << compared.out;
    EXPECT_FALSE(Contains(compared.out, "database.page_size")) << compared.out;
    EXPECT_TRUE(Contains(compared.out, "the machine's drift between them cannot be excluded"))
        << compared.out;
    EXPECT_FALSE(QImage(QString::fromStdString(File("c.png"))).isNull());

    // What is not a saved run of this format is refused.
    std::ofstream(File("old.json")) << R"({"program": "blob-insert-bench", "time_us": {}})";
    std::ofstream(File("other.json")) << R"({"name": "something else"})";
    // old.json names the program but holds no insert times, while other.json does not name the
    // program at all, so each needs its own message. The last case shows that the options of a run
    // are refused here.
    const struct {
        Lines arguments;
        const char* message;
    } refused[] = {
        {{"compare"}, "compare needs the JSON files of saved runs"},
        {{"compare", "a.json", "missing.json"}, "cannot compare missing.json"},
        {{"compare", "a.json", "old.json"},
         "written by an older blob-insert-bench, which kept no insert times"},
        {{"compare", "other.json"}, "it is not the JSON file of a blob-insert-bench run"},
        {{"compare", "a.json", "--count", "3"}, "compare takes saved runs' JSON files and --plot FILE.png"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        const Finished run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Contains(run.errors, c.message)) << run.errors;
    }
}

// The files in folder, by name.
std::set<std::string> Listing(const std::string& folder)
{
    // A set sorts the names, so callers can go through the files in a fixed order, which a
    // directory iterator does not promise.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Two page sizes times two settings of forced writes make 4 cells. With 3 blocks of 4 rows each
// cell receives 12.
TEST_F(RunnerProgramTest, AnExperimentMakesEachCellsDatabaseAsAskedAndInterleavesTheCellsInBlocks)
{
    const std::string kept = File("kept");
    const Finished run =
        Run({"--vary", "page-size=4096,16384", "--vary", "forced-writes=on,off", "--blocks", "3",
             "--block-rows", "4", "--dir", kept, "--keep", "--json", "e.json", "--plot", "e.png"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Lines out = SplitLines(run.out);
    // A line on the experiment, a heading and four cells, which are then read as out[2] to out[5].
    ASSERT_GE(out.size(), 6u);
    EXPECT_EQ(out[0], "--- 4 cells, 3 blocks of 4 rows a client, interleaved ---");
    EXPECT_EQ(out[2].rfind("page-size=4096 forced-writes=on ", 0), 0u) << run.out;
    EXPECT_TRUE(Contains(out[2], "1 (baseline)")) << out[2];
    // The option given last changes fastest: 4096 on, 4096 off, 16384 on, 16384 off.
    EXPECT_EQ(out[5].rfind("page-size=16384 forced-writes=off ", 0), 0u) << run.out;

    // Each cell's database, kept, is as its cell asked, and holds its rows.
    const std::set<std::string> files = Listing(kept);
    ASSERT_EQ(files.size(), 4u);
    // In the order of the cells. The loop pairs them with the sorted file names, so it relies on
    // the names sorting in that order.
    const std::vector<std::pair<int, bool>> asked{{4096, true}, {4096, false}, {16384, true}, {16384, false}};
    std::size_t cell = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const Header header = ReadHeader(kept + "/" + file, "SYSDBA", "");
        EXPECT_EQ(header.pageSize, asked[cell].first);
        EXPECT_EQ(header.forcedWrites, asked[cell].second);
        EXPECT_EQ(header.rows, 12u);
        ++cell;
    }

    // The JSON holds every cell with its block medians, and compare reads it.
    const QJsonArray cells = ReadJson(File("e.json"))["cells"].toArray();
    ASSERT_EQ(cells.size(), 4);
    for (const QJsonValue& each : cells) {
        // Twelve times for each cell, and one median for each of its three blocks.
        EXPECT_EQ(each["insert_times_us"].toArray().size(), 12);
        EXPECT_EQ(each["block_medians_us"].toArray().size(), 3);
    }
    // Cell 1 is set against cell 0, the baseline.
    EXPECT_TRUE(cells[1]["ratio_to_baseline"].isObject());
    EXPECT_FALSE(QImage(QString::fromStdString(File("e.png"))).isNull());
    const Finished compared = Run({"compare", "e.json"});
    ASSERT_EQ(compared.exitCode, 0) << compared.errors;
    // One value for each cell, in the cells' order, so the page size of a pair appears twice.
    EXPECT_TRUE(Contains(compared.out, "  cell.page-size: 4096 | 4096 | 16384 | 16384")) << compared.out;
    EXPECT_TRUE(Contains(compared.out, "each ratio is the experiment's own")) << compared.out;

    // A cell of several clients makes its rows of each block with every client.
    ASSERT_EQ(
        Run({"--vary", "clients=1,2", "--blocks", "2", "--block-rows", "3", "--json", "c.json"}).exitCode, 0);
    const QJsonArray clientCells = ReadJson(File("c.json"))["cells"].toArray();
    ASSERT_EQ(clientCells.size(), 2);
    // 2 blocks of 3 rows with one client make 6 times; two clients in the next cell make 12.
    EXPECT_EQ(clientCells[0]["insert_times_us"].toArray().size(), 6);
    EXPECT_EQ(clientCells[1]["insert_times_us"].toArray().size(), 12);

    // Without --keep the cells' databases go, also when Ctrl+C ends the experiment.
    const std::string removed = File("removed");
    ASSERT_EQ(Run({"--vary", "forced-writes=on,off", "--blocks", "1", "--block-rows", "2", "--dir", removed})
                  .exitCode,
              0);
    // The folder itself stays; only the databases in it go.
    EXPECT_TRUE(Listing(removed).empty());
    QProcess process;
    // 1000 blocks of 50 rows for two cells are 100000 inserts, far from done when the signal comes
    // three seconds later.
    Start(process,
          {"--vary", "forced-writes=on,off", "--blocks", "1000", "--block-rows", "50", "--dir", removed});
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // Both databases have to be there before the signal. Otherwise the empty folder at the end
    // could also mean that none had been made.
    ASSERT_EQ(Listing(removed).size(), 2u);
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    ASSERT_TRUE(process.waitForFinished(Generously));
    // 128 + 2 = 130, the same code as for an interrupted single run.
    EXPECT_EQ(process.exitCode(), 128 + SIGINT) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(Listing(removed).empty());
}

// Covers conflicts between an experiment's options and those of a single run, and values that are
// wrong inside a --vary list.
TEST_F(RunnerProgramTest, AnExperimentsCommandLineThatCannotBeRunExitsWith2)
{
    // In "8192,1234" the first value is good, so the later values have to be checked too. Its
    // message names --page-size, the option that the varied value stands for.
    const struct {
        Lines arguments;
        const char* message;
    } cases[] = {
        {{"--vary", "page-size=8192", "--page-size", "4096"},
         "--vary page-size and --page-size set the same thing"},
        {{"--vary", "colour=red"}, "--vary takes NAME=V1,V2,... with NAME page-size"},
        {{"--vary", "page-size=8192,1234"}, "--page-size is 4096, 8192, 16384 or 32768, not 1234"},
        {{"--vary", "mode=embedded,server"},
         "--vary mode=server needs --server HOST[/PORT] and --server-dir"},
        {{"--vary", "forced-writes=on", "--vary", "forced-writes=off"},
         "--vary forced-writes is given twice"},
        {{"--vary", "forced-writes=on,off", "--count", "5"}, "--count is for a single run"},
        {{"--blocks", "3"}, "--blocks is a setting of an experiment: give --vary too"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Finished run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Contains(run.errors, c.message)) << run.errors;
    }
}

// The two modes keep their databases in different places: the embedded cell in the test's own
// folder, the server cell in the server's folder.
TEST_F(RunnerProgramTest, AnExperimentsServerCellsAreMadeInTheServersFolderAndDroppedAfter)
{
    const std::optional<TestServer> server = TestServer::FromEnvironment();
    if (!server)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    const Finished run = Run({"--vary", "mode=embedded,server", "--server", server->server, "--server-dir",
                              server->folder, "--blocks", "2", "--block-rows", "3", "--dir", File("cells")},
                             {{"ISC_USER", server->user}, {"ISC_PASSWORD", server->password}});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Contains(run.out, "mode=server ")) << run.out;
    // The folder is shared and may hold databases of other tests, so it cannot be expected to be
    // empty. Only names containing "-cell" would be left over from an experiment.
    for (const std::string& file : Listing(server->folder))
        EXPECT_EQ(file.find("-cell"), std::string::npos) << file;
}

}  // namespace
