// The runner program, as its user runs it. Experiments: cells made as asked and interleaved in blocks.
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

TEST_F(RunnerProgramTest, AnExperimentMakesEachCellsDatabaseAsAskedAndInterleavesTheCellsInBlocks)
{
    const std::string kept = File("kept");
    // Two settings of two values each make 2 x 2 = 4 cells, and 3 blocks of 4 rows give each cell
    // 12 rows. The counts checked below follow from these numbers.
    const Finished run =
        Run({"--vary", "page-size=4096,16384", "--vary", "forced-writes=on,off", "--blocks", "3",
             "--block-rows", "4", "--dir", kept, "--keep", "--json", "e.json", "--plot", "e.png"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Lines out = SplitLines(run.out);
    // Names wider than the figures leave of 100 columns get a line of their own, the figures under it.
    ASSERT_GE(out.size(), 10u);
    EXPECT_EQ(out[0], "--- 4 cells, 3 blocks of 4 rows a client, interleaved ---");
    EXPECT_EQ(out[2], "page-size=4096 forced-writes=on") << run.out;
    EXPECT_TRUE(Contains(out[3], " 1 (baseline)")) << out[3];
    EXPECT_EQ(out[8], "page-size=16384 forced-writes=off") << run.out;
    EXPECT_TRUE(Contains(out[9], " 3 ")) << out[9];
    // size() counts bytes, so a character outside ASCII counts more than once and the limit is, if
    // anything, stricter than 100 columns.
    for (const std::string& line : out)
        EXPECT_LE(line.size(), 100u) << line;

    // Each cell's database, kept, is as its cell asked, and holds its rows.
    const std::set<std::string> files = Listing(kept);
    // This has to stop the test on a mismatch: the loop below indexes the four entries of asked by
    // file, and a fifth file would read past their end.
    ASSERT_EQ(files.size(), 4u);
    // The first --vary changes slowest, the last fastest. The files come sorted by name, and the
    // names carry the cell's number, so the two orders match while that number has one digit; with
    // ten cells, cell10 would sort before cell2.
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
        // One time for each row, 3 x 4 = 12, and one median for each block.
        EXPECT_EQ(each["unit_times_us"].toArray().size(), 12);
        EXPECT_EQ(each["block_medians_us"].toArray().size(), 3);
    }
    EXPECT_TRUE(cells[1]["ratio_to_baseline"].isObject());
    // An image is null when its file is missing or cannot be decoded, so this checks that the plot
    // can be read and not merely that a file exists.
    EXPECT_FALSE(QImage(QString::fromStdString(File("e.png"))).isNull());
    const Finished compared = Run({"compare", "e.json"});
    ASSERT_EQ(compared.exitCode, 0) << compared.errors;
    EXPECT_TRUE(Contains(compared.out, "  cell.page-size: 4096 | 4096 | 16384 | 16384")) << compared.out;
    EXPECT_TRUE(Contains(compared.out, "each ratio is the experiment's own")) << compared.out;

    // A cell of several clients makes its rows of each block with every client.
    ASSERT_EQ(
        Run({"--vary", "clients=1,2", "--blocks", "2", "--block-rows", "3", "--json", "c.json"}).exitCode, 0);
    const QJsonArray clientCells = ReadJson(File("c.json"))["cells"].toArray();
    ASSERT_EQ(clientCells.size(), 2);
    // Rows are counted per client: 2 blocks of 3 rows make 6 times with one client and 2 x 2 x 3 =
    // 12 with two.
    EXPECT_EQ(clientCells[0]["unit_times_us"].toArray().size(), 6);
    EXPECT_EQ(clientCells[1]["unit_times_us"].toArray().size(), 12);

    // Without --keep the cells' databases go, also when Ctrl+C ends the experiment.
    const std::string removed = File("removed");
    ASSERT_EQ(Run({"--vary", "forced-writes=on,off", "--blocks", "1", "--block-rows", "2", "--dir", removed})
                  .exitCode,
              0);
    EXPECT_TRUE(Listing(removed).empty());
    QProcess process;
    // 1000 blocks of 50 rows in two cells come to 100,000 inserts, meant to be still under way
    // when the signal is sent after three seconds.
    Start(process,
          {"--vary", "forced-writes=on,off", "--blocks", "1000", "--block-rows", "50", "--dir", removed});
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // Both databases have to be there before the signal. Without this check, an experiment that
    // had not yet made them would pass the test for an empty folder at the end.
    ASSERT_EQ(Listing(removed).size(), 2u);
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    ASSERT_TRUE(process.waitForFinished(Generously));
    // On Unix, Qt reports a process ended by a signal as CrashExit, with the signal's number as
    // the exit code. The program therefore has to clean up and then die of SIGINT itself, not exit
    // with a code of its own choosing.
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(process.exitCode(), SIGINT) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(Listing(removed).empty());
}

TEST_F(RunnerProgramTest, AnExperimentGivenItsCredentialsReadsNoSettingsFile)
{
    // The cells make their own databases: with the user and the password in the environment there is
    // nothing to take from a settings file, nor to complain of one that is not there.
    std::filesystem::remove(File("DM_BlobBDE.ini"));
    const Finished run = Run({"--vary", "forced-writes=on,off", "--blocks", "1", "--block-rows", "1", "--dir",
                              File("cells")},
                             {{"ISC_USER", "SYSDBA"}, {"ISC_PASSWORD", "x"}});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // The exit code alone would not show a complaint that the run survived, so the log's absence
    // is checked as well.
    EXPECT_FALSE(std::filesystem::exists(Log())) << ReadFile(Log());
}

TEST_F(RunnerProgramTest, EmbeddedCellsNeedNoCredentialsAndServerCellsAreRefusedWithoutThem)
{
    // Embedded cells connect as SYSDBA with no password, without a settings file to complain of.
    std::filesystem::remove(File("DM_BlobBDE.ini"));
    // Neither a user nor a password is passed on the command line or in the environment given to
    // Run, unlike in the test above.
    const Lines embedded{"--vary", "forced-writes=on,off", "--blocks", "1", "--block-rows", "1",
                         "--dir",  File("cells")};
    const Finished run = Run(embedded);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(Log())) << ReadFile(Log());

    // A server cell needs both, and says so before any cell is made there: port 1 answers nobody.
    const struct {
        // What the case adds to the command line. The user is asked for first, so the message
        // about the password is reached only once --user is given.
        Lines user;
        std::string said;
    } cases[] = {{{}, "no user: give --user or set ISC_USER, or UserID in "},
                 {{"--user", "SYSDBA"}, "no password: set ISC_PASSWORD, or Passwd in "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        // The embedded cell is named first, so that the refusal of the server cell comes with a
        // database already made and there is something to remove.
        Lines arguments{"--vary",       "mode=embedded,server",
                        "--server",     "127.0.0.1/1",
                        "--server-dir", "/nowhere",
                        "--blocks",     "1",
                        "--block-rows", "1",
                        "--dir",        File("cells")};
        arguments.insert(arguments.end(), c.user.begin(), c.user.end());
        const Finished refused = Run(arguments);
        EXPECT_EQ(refused.exitCode, 2);
        // The text runs up to the settings file's full path and the line's end, so a message that
        // names another file, or goes on after it, fails here.
        EXPECT_TRUE(Contains(refused.errors,
                             "blob-insert-bench: the server 127.0.0.1/1 needs a user and a "
                             "password; " +
                                 c.said + File("DM_BlobBDE.ini") + "\n"))
            << refused.errors;
        // An attempt to connect to port 1 would fail with this message. Its absence shows that the
        // credentials are checked before the server is tried.
        EXPECT_FALSE(Contains(refused.errors, "could not connect")) << refused.errors;
        // The embedded cell made before it is removed again.
        EXPECT_TRUE(Listing(File("cells")).empty());
    }
}

TEST_F(RunnerProgramTest, AnAaExperimentOverTooFewBlocksGivesNoIntervalAndNumbersItsCells)
{
    const std::string kept = File("kept");
    // The same value twice makes two cells with equal settings. Their names would be equal too,
    // which is why the second one is told apart by a number.
    const Finished run = Run({"--vary", "forced-writes=on,on", "--blocks", "2", "--block-rows", "3", "--dir",
                              kept, "--keep", "--json", "aa.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Lines out = SplitLines(run.out);
    ASSERT_GE(out.size(), 4u);
    // rfind with position 0 can match only at the start, so this is a test for a prefix. These
    // names are short enough to share a line with their figures: heading, column titles, baseline,
    // then this cell.
    EXPECT_EQ(out[3].rfind("forced-writes=on #2 ", 0), 0u) << run.out;
    // The interval is printed in square brackets, so a line without one shows a bare ratio.
    EXPECT_FALSE(Contains(out[3], "[")) << out[3];
    EXPECT_TRUE(Contains(run.out, "forced-writes=on #2: ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "too few blocks for an interval (2; it takes 6)")) << run.out;
    for (const std::string& line : out)
        EXPECT_LE(line.size(), 100u) << line;

    const QJsonArray cells = ReadJson(File("aa.json"))["cells"].toArray();
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells[1]["label"].toString(), "forced-writes=on #2");
    const QJsonObject ratio = cells[1]["ratio_to_baseline"].toObject();
    EXPECT_TRUE(ratio["ratio"].isDouble());
    // isNull() is true for a JSON null but not for a missing key, so the bounds have to be written
    // out as null when there is no interval.
    EXPECT_TRUE(ratio["low"].isNull());
    EXPECT_TRUE(ratio["high"].isNull());
    EXPECT_EQ(ratio["blocks"].toInt(), 2);
    // The kept databases are named after their cells.
    const std::set<std::string> files = Listing(kept);
    ASSERT_EQ(files.size(), 2u);
    // The last name in sorted order is the second cell's. Its label ends in \" #2\", which becomes
    // \"_2\" in the file name.
    EXPECT_TRUE(Contains(*files.rbegin(), "-cell2-forced-writes=on_2.fdb")) << *files.rbegin();

    // From six blocks on, each ratio has its interval and a verdict in words.
    ASSERT_EQ(
        Run({"--vary", "forced-writes=on,off", "--blocks", "6", "--block-rows", "2", "--json", "six.json"})
            .exitCode,
        0);
    const QJsonObject six =
        ReadJson(File("six.json"))["cells"].toArray()[1].toObject()["ratio_to_baseline"].toObject();
    EXPECT_EQ(six["blocks"].toInt(), 6);
    ASSERT_TRUE(six["low"].isDouble());
    EXPECT_LE(six["low"].toDouble(), six["ratio"].toDouble());
    EXPECT_GE(six["high"].toDouble(), six["ratio"].toDouble());
    // An interval from the least to the largest of six ratios misses the median only when all six
    // fall on the same side of it, which has the chance 2 x (1/2)^6 = 2/64. That leaves 0.96875,
    // shown as 96.9%. Five blocks would give 1 - 2/32 = 0.9375, short of 95%.
    EXPECT_DOUBLE_EQ(six["coverage"].toDouble(), 1 - 2.0 / 64);
    const Finished compared = Run({"compare", "six.json"});
    EXPECT_TRUE(Contains(compared.out, "over 6 blocks, coverage 96.9%")) << compared.out;

    // With two cells against the baseline, each interval is one of 97.5%, so that both hold
    // together at 95%: six blocks are too few for one.
    const Finished three = Run({"--vary", "forced-writes=on,on,on", "--blocks", "6", "--block-rows", "2",
                                "--json", "three.json"});
    ASSERT_EQ(three.exitCode, 0) << three.errors;
    EXPECT_TRUE(Contains(three.out, "ratio [97.5% CI]")) << three.out;
    EXPECT_TRUE(Contains(three.out, "forced-writes=on #3: ")) << three.out;
    // Six blocks reach 96.875% at best, below the 97.5% asked for; seven reach 1 - 2/128 = 98.4%.
    EXPECT_TRUE(Contains(three.out, "too few blocks for an interval (6; it takes 7)")) << three.out;
    EXPECT_TRUE(Contains(three.out, "(Bonferroni's correction)")) << three.out;
    const QJsonObject third =
        ReadJson(File("three.json"))["cells"].toArray()[2].toObject()["ratio_to_baseline"].toObject();
    // The 5% left for error is shared between the two comparisons: 1 - 0.05 / 2 = 0.975.
    EXPECT_DOUBLE_EQ(third["confidence"].toDouble(), 0.975);
    EXPECT_TRUE(third["low"].isNull());
    const Finished comparedThree = Run({"compare", "three.json"});
    EXPECT_TRUE(Contains(comparedThree.out, "too few blocks for an interval (6; it takes 7)")) << comparedThree.out;
}

TEST_F(RunnerProgramTest, AnExperimentsOutputSaysWhatItsOwnFiguresNeedAndTheHelpHowTheRatioIsMade)
{
    const std::string explanation =
        "An experiment's ratio is the median over the blocks of each block's median";
    const Finished help = Run({"--help"});
    ASSERT_EQ(help.exitCode, 0) << help.errors;
    EXPECT_TRUE(Contains(help.out, explanation)) << help.out;
    EXPECT_TRUE(Contains(ReadFile(BLOB_INSERT_BENCH_MANUAL), "order statistics of the blocks' ratios"));

    const struct {
        const char* what;
        Lines arguments;
        // The note of the correction over several cells, none for one against the baseline.
        std::string correction;
    } cases[] = {
        {"one cell against the baseline", {"--vary", "forced-writes=on,off"}, ""},
        {"two, quiet",
         {"--vary", "forced-writes=on,off,on", "--quiet"},
         "Each interval is of 97.5% (Bonferroni's correction), so that the 2 hold together at 95%."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lines arguments = c.arguments;
        // Every case writes the same e.json, so it has to be read within its own turn of the loop.
        arguments.insert(arguments.end(), {"--blocks", "3", "--block-rows", "2", "--json", "e.json"});
        const Finished run = Run(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        // The general explanation belongs to the help and the manual. A run must print none of it,
        // on either stream, whether or not --quiet is given.
        for (const char* explained :
             {"The ratio is the median", "order statistics", "An interval without 1"}) {
            EXPECT_FALSE(Contains(run.out, explained)) << run.out;
            EXPECT_FALSE(Contains(run.errors, explained)) << run.errors;
        }
        // The line breaks on both sides make this match a whole line and not a part of one.
        EXPECT_TRUE(Contains(run.out, "\nEvery cell wrote through the window's insert.\n")) << run.out;
        // Comparing two truths covers both cases: the note has to be there with several cells
        // against the baseline and must be missing with one.
        EXPECT_EQ(Contains(run.out, "Bonferroni"), !c.correction.empty()) << run.out;
        if (!c.correction.empty()) {
            EXPECT_TRUE(Contains(run.out, "\n" + c.correction + "\n")) << run.out;
        }
        const Lines out = SplitLines(run.out);
        ASSERT_GE(out.size(), 3u) << run.out;
        EXPECT_TRUE(Contains(out[1], " blocks quartiles")) << out[1];
        for (const std::string& line : out)
            EXPECT_LE(line.size(), 100u) << line;

        // Beside each ratio, the quartiles of the blocks' ratios it is the median of: over three
        // blocks the least and the largest.
        const QJsonArray cells = ReadJson(File("e.json"))["cells"].toArray();
        // The baseline is not compared with itself, so it has no quartiles at all, not even null
        // ones.
        EXPECT_FALSE(cells[0].toObject().contains("block_ratio_quartiles"));
        const QJsonArray baseline = cells[0]["block_medians_us"].toArray();
        for (qsizetype i = 1; i < cells.size(); ++i) {
            std::vector<double> ratios;
            // Each median is divided by the baseline's median of the same block, so that a slow
            // spell which hits a whole block cancels out. Baseline medians of 100, 200 and 400
            // against 110, 180 and 400 give 1.1, 0.9 and 1.0, shown as 0.900..1.100.
            for (qsizetype block = 0; block < baseline.size(); ++block)
                ratios.push_back(cells[i]["block_medians_us"][block].toDouble() / baseline[block].toDouble());
            const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
            const QJsonObject quartiles = cells[i]["block_ratio_quartiles"].toObject();
            EXPECT_DOUBLE_EQ(quartiles["lower"].toDouble(), *lowest);
            EXPECT_DOUBLE_EQ(quartiles["upper"].toDouble(), *highest);
            const std::string shown = QString::asprintf("%.3f..%.3f", *lowest, *highest).toStdString();
            EXPECT_TRUE(Contains(out[2 + static_cast<std::size_t>(i)], " 3 " + shown)) << run.out;
        }
    }
}

TEST_F(RunnerProgramTest, AnExperimentSaysItsCellsAndHowLongItTakesAndReportsEveryInterval)
{
    // The run has to outlast at least two intervals of 0.2 seconds for the count at the end to
    // hold; 20 blocks of 10 rows in two cells make 400 inserts.
    const Finished run = Run({"--vary", "forced-writes=on,off", "--blocks", "20", "--block-rows", "10",
                              "--report-interval", "0.2"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Lines errors = SplitLines(run.errors);
    ASSERT_GE(errors.size(), 2u) << run.errors;
    EXPECT_EQ(errors[0],
              "blob-insert-bench: 2 cells, 20 blocks of 10 rows a client, the first cell the baseline: "
              "forced-writes=on, forced-writes=off");
    // The interval lines come from a thread of their own: the estimate's place among them is not fixed.
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& line) {
                                // Counted over all lines, so that the estimate may come anywhere
                                // but has to come exactly once.
                                return line.rfind("blob-insert-bench: the first block took ", 0) == 0;
                            }),
              1)
        << run.errors;
    const auto intervalLines = std::count_if(errors.begin(), errors.end(), [](const std::string& line) {
        return line.rfind("blob-insert-bench: block ", 0) == 0 &&
            Contains(line, " of 20, cell forced-writes=");
    });
    EXPECT_GE(intervalLines, 2) << run.errors;
}

TEST_F(RunnerProgramTest, AnInterruptedExperimentCountsOnlyTheBlocksEveryCellFinished)
{
    QProcess process;
    Start(process,
          {"--vary", "forced-writes=on,off", "--blocks", "100000", "--block-rows", "3", "--json", "i.json"});
    // The wait has to be long enough for every cell to finish one block, and 100000 blocks are far
    // too many to finish within it.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    const Finished run = Finish(process, std::chrono::milliseconds(Generously));
    ASSERT_EQ(run.signal, SIGINT) << run.errors;

    const QJsonObject json = ReadJson(File("i.json"));
    const int blocksRun = json["blocks_run"].toInt();
    EXPECT_EQ(json["blocks"].toInt(), 100000);
    // Both bounds matter: with no block finished the loops below would check nothing, and with all
    // of them finished nothing was interrupted. \"blocks\" stays the number asked for,
    // \"blocks_run\" the number done.
    ASSERT_GT(blocksRun, 0);
    ASSERT_LT(blocksRun, 100000);
    EXPECT_TRUE(Contains(run.out,
                         "--- 2 cells, " + std::to_string(blocksRun) +
                             " of 100000 blocks of 3 rows a client, interleaved, interrupted ---"))
        << run.out;
    for (const QJsonValue& cell : json["cells"].toArray()) {
        const QJsonArray medians = cell["block_medians_us"].toArray();
        // The signal can come when one cell has already run its part of a block and the other has
        // not. Equal counts in every cell show that such a half-finished block is dropped.
        EXPECT_EQ(medians.size(), blocksRun);
        for (const QJsonValue& median : medians)
            EXPECT_GT(median.toDouble(), 0) << QJsonDocument(medians).toJson().toStdString();
        // The single times are cut back along with the medians: 40 finished blocks of 3 rows leave
        // 120.
        EXPECT_EQ(cell["unit_times_us"].toArray().size(), 3 * blocksRun);
    }
}

TEST_F(RunnerProgramTest, ASecondSignalDuringAnExperimentsCleanUpStillLeavesNoCellsFilesNorItsFolder)
{
    // Three page sizes mean three databases to remove, so the clean-up has several steps for a
    // second signal to fall into.
    ExpectASecondSignalLeavesNothing(
        {"--vary", "page-size=4096,8192,16384", "--blocks", "10000", "--block-rows", "10"}, 3);
}

TEST_F(RunnerProgramTest, AnExperimentsCommandLineThatCannotBeRunExitsWith2)
{
    // Each entry pairs a command line with the text its refusal has to show. They cover a setting
    // given in two ways or twice, an unknown name, a bad value within a list, a mode without its
    // server, and options that fit only a single run or only an experiment.
    ExpectRefused({
        {{"--vary", "page-size=8192", "--page-size", "4096"},
         "--vary page-size and --page-size set the same thing"},
        {{"--vary", "colour=red"}, "--vary takes NAME=V1,V2,... with NAME clients, engine, mode, page-size"},
        {{"--vary", "page-size=8192,1234"}, "--page-size is 4096, 8192, 16384 or 32768, not 1234"},
        {{"--vary", "mode=embedded,server"},
         "--vary mode=server needs --server HOST[/PORT] and --server-dir"},
        {{"--vary", "forced-writes=on", "--vary", "forced-writes=off"},
         "--vary forced-writes is given twice"},
        {{"--vary", "forced-writes=on,off", "--count", "5"}, "--count is for a single run"},
        {{"--blocks", "3"}, "--blocks is a setting of an experiment: give --vary too"},
    });
}

TEST_F(RunnerProgramTest, AnExperimentsServerCellsAreMadeInTheServersFolderAndDroppedAfter)
{
    const std::optional<TestServer> server = TestServer::FromEnvironment();
    if (!server)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    // The embedded cell's database goes into --dir and the server cell's into --server-dir, so
    // each folder holds one kind.
    const Finished run = Run({"--vary", "mode=embedded,server", "--server", server->server, "--server-dir",
                              server->folder, "--blocks", "2", "--block-rows", "3", "--dir", File("cells")},
                             {{"ISC_USER", server->user}, {"ISC_PASSWORD", server->password}});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Contains(run.out, "mode=server ")) << run.out;
    // The test lists the server's folder itself, so it has to reach it through its own file
    // system. Other databases may lie there, which is why only names with a cell's mark count as
    // left behind.
    for (const std::string& file : Listing(server->folder))
        EXPECT_EQ(file.find("-cell"), std::string::npos) << file;
}

}  // namespace
