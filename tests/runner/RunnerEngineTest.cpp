// The runner program, as its user runs it. Where the time goes: the engine's counters, the steps, and the
// disk probe.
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

// The same page writes are read three ways, from the CSV rows, the JSON's sampled figures and the
// run-wide counters, and have to agree before the two page sizes are compared.
TEST_F(RunnerProgramTest, TheEngineCountersShowThePagesAnInsertWritesAndTheStepsAddUpToItsTime)
{
    std::map<std::string, double> writesPerInsert;
    // A page size is fixed when a database is made, so each size gets a file of its own. Both runs
    // write e.csv and e.json, so each turn has to read them before the next run replaces them.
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
        ASSERT_EQ(sampled["inserts"].toInt(), 30);
        const CsvRows csv(File("e.csv"));
        // Data rows count from 1 up to and including Count(). The JSON mean has to be the plain
        // average of the column: 30 rows adding up to 150 writes give 5.
        std::int64_t writes = 0;
        for (std::size_t row = 1; row <= csv.Count(); ++row)
            writes += csv.Number(row, "page_writes");
        EXPECT_DOUBLE_EQ(sampled["writes"].toObject()["mean"].toDouble(), static_cast<double>(writes) / 30);
        // The whole run's counters tell the same, the readings' own cost taken off.
        const QJsonObject run30 = engine["per_insert_over_the_run"].toObject();
        // Half a page write per insert is the room left, 15 writes over the 30 inserts.
        EXPECT_NEAR(run30["writes"].toDouble(), static_cast<double>(writes) / 30, 0.5);
        EXPECT_EQ(run30["rows_inserted"].toInt(), 30);
        writesPerInsert[pageSize] = static_cast<double>(writes) / 30;

        const QJsonObject steps = json["steps_us"].toObject();
        // Means add up across steps, medians and percentiles do not, so only the means can be held
        // against the insert's whole time; 1e-6 leaves room for rounding alone.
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
    // Comparing the two conditions for equality checks both directions: a row whose index divides
    // by 10 must have a figure, and any other row must have an empty cell.
    for (std::size_t row = 1; row <= csv.Count(); ++row)
        EXPECT_EQ(csv.Text(row, "page_writes").empty(), csv.Number(row, "index") % 10 != 0) << "row " << row;
}

TEST_F(RunnerProgramTest, TheDiskProbeWritesOnlyAFileOfItsOwnAndSaysWhatThePageWritesExplain)
{
    const std::filesystem::path folder = std::filesystem::path(database_.DBFile()).parent_path();
    // Reads the folder afresh at each call; the set sorts the names, so the order of the directory
    // walk cannot make equal listings differ.
    const auto listing = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> before = listing();
    const Finished run = Run({"--count", "10", "--disk-probe", "--json", "d.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(Contains(run.out, "disk probe: 200 page writes of 8192 bytes in " + folder.string()))
        << run.out;
    EXPECT_TRUE(Contains(run.out, " page writes at the probe's p50 explain ")) << run.out;
    const QJsonObject probe = ReadJson(File("d.json"))["disk_probe"].toObject();
    EXPECT_EQ(probe["writes"].toInt(), 200);
    EXPECT_TRUE(probe["o_dsync"].toBool());
    // Disks differ from machine to machine, so only the order of the two percentiles is checked,
    // not a time.
    EXPECT_LE(probe["p50_us"].toInteger(), probe["p99_us"].toInteger());

    const std::optional<TestServer> server = TestServer::FromEnvironment();
    // Skipping returns from the test here, after the local half has been checked; a failure
    // recorded there still counts.
    if (!server)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    // The process id keeps two test processes that run at once from using the same database name.
    const DroppedAtEnd made{server->Location("probe-" + std::to_string(::getpid()) + ".fdb"), *server};
    const Finished remote = Run({"--database", made.location, "--create", "--count", "2", "--disk-probe"},
                                {{"ISC_USER", server->user}, {"ISC_PASSWORD", server->password}});
    ASSERT_EQ(remote.exitCode, 0) << remote.errors;
    EXPECT_TRUE(Contains(remote.out, "disk probe: skipped: the database is on the server's disk"))
        << remote.out;
}

}  // namespace
