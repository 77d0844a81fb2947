// The runner program, as its user runs it. The database a run measures: made as asked, found through the
// settings, the command line and the environment, and what its rows hold.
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

TEST_F(RunnerProgramTest, CreateMakesTheDatabaseAsAskedAndTheRunMeasuresIt)
{
    const struct {
        std::string pageSize;
        std::string forcedWrites;
        std::string pageBuffers;
    } cells[] = {{"4096", "on", ""},
                 {"16384", "off", "300"},
                 {"8192", "off", ""},
                 {std::to_string(TheEngineUnderTest().LargestPageSize()), "on", ""}};
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.pageSize + " " + cell.forcedWrites);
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
        EXPECT_EQ(header.rows, 3u);
        // The JSON records what the database says, beside what was asked.
        const QJsonObject json =
            QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(File("made.json")))).object();
        const QJsonObject facts = json["database"].toObject();
        EXPECT_EQ(facts["page_size"].toInt(), header.pageSize);
        EXPECT_EQ(facts["forced_writes"].toBool(), header.forcedWrites);
        EXPECT_EQ(facts["page_buffers"].toInt(), header.pageBuffers);
        EXPECT_EQ(facts["file"].toString().toStdString(), database);
        EXPECT_EQ(json["settings"].toObject()["created"].toObject()["page_size"].toInt(),
                  std::stoi(cell.pageSize));
    }

    // Firebird 3 makes no page above 16384: the creation is refused before Firebird is called.
    if (TheEngineUnderTest().System()) {
        const Finished tooLarge = Run({"--database", File("large.fdb"), "--create", "--page-size", "32768"});
        EXPECT_EQ(tooLarge.exitCode, 2);
        EXPECT_TRUE(Contains(tooLarge.errors, "makes page sizes up to 16384, not 32768")) << tooLarge.errors;
        EXPECT_FALSE(std::filesystem::exists(File("large.fdb")));
    }
    // A creation setting alone is a command line that cannot be run.
    EXPECT_EQ(Run({"--page-size", "4096"}).exitCode, 2);

    const std::optional<TestServer> server = TestServer::FromEnvironment();
    if (!server)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    const DroppedAtEnd made{server->Location("made-" + std::to_string(::getpid()) + ".fdb"), *server};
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
    const DroppedAtEnd large{server->Location(name), *server};
    const Finished shrunk = Run({"--database", large.location, "--create", "--page-size", "32768"},
                                {{"ISC_USER", server->user}, {"ISC_PASSWORD", server->password}});
    EXPECT_EQ(shrunk.exitCode, 1);
    EXPECT_TRUE(Contains(shrunk.errors, "asked for page size 32768, Firebird made")) << shrunk.errors;
    EXPECT_TRUE(Contains(shrunk.errors, "it was removed again")) << shrunk.errors;
    EXPECT_FALSE(std::filesystem::exists(server->folder + "/" + name));
}

TEST_F(RunnerProgramTest, RecreateReplacesOnlyAFirebirdDatabase)
{
    const std::string database = File("again.fdb");
    ASSERT_EQ(Run({"--database", database, "--create", "--count", "2"}).exitCode, 0);

    // Without --recreate what is there stays.
    Finished run = Run({"--database", database, "--create", "--count", "1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.errors, "already exists")) << run.errors;
    EXPECT_EQ(ReadHeader(database, "SYSDBA", "").rows, 2u);

    run = Run({"--database", database, "--recreate", "--count", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(ReadHeader(database, "SYSDBA", "").rows, 1u);

    // Anything else is left as it is.
    const std::string notes = File("notes.fdb");
    std::ofstream(notes, std::ios::binary) << "not a database\n";
    run = Run({"--database", notes, "--recreate", "--count", "1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.errors, "did not open as a Firebird database")) << run.errors;
    EXPECT_EQ(ReadFile(notes), "not a database\n");

    // A database that another process holds is one, in use: this test's own connection holds it.
    const TestDatabase held = TestDatabase::Embedded();
    {
        const std::unique_ptr<TDatabase> holding = held.Connect();
        run = Run({"--database", held.DBFile(), "--recreate", "--count", "1"});
        holding->Close();
    }
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.errors, held.DBFile() + " is a Firebird database in use by another process or "
                                                     "server, and was left as it is"))
        << run.errors;
    // Still the database it was, T_BLOB and all.
    EXPECT_TRUE(ReadIds(held).empty());
}

// A run that fails once it has made its database, before its first insert.
struct FailureAfterCreation {
    std::string name;
    std::string database;
    // What fails it, beside --create.
    Lines failing;
    int status;
    std::string message;
};

class CreatedThenFailedTest : public RunnerProgramTest {
protected:
    // Each failure exits as it always has and leaves the names in folder that begin with prefix as
    // they were; the same run without what failed it then makes the database.
    void ExpectEachLeavesNothing(const std::vector<FailureAfterCreation>& failures, const std::string& folder,
                                 const std::string& prefix, const std::string& user,
                                 const std::string& password,
                                 const std::map<std::string, std::string>& environment = {}) const
    {
        const auto listing = [&] {
            std::set<std::string> names;
            for (const std::string& name : Listing(folder))
                if (name.rfind(prefix, 0) == 0)
                    names.insert(name);
            return names;
        };
        for (const FailureAfterCreation& failure : failures) {
            SCOPED_TRACE(failure.name);
            const std::set<std::string> before = listing();
            const Lines retry{"--database", failure.database, "--create", "--count", "2", "--quiet"};
            Lines failing = retry;
            failing.insert(failing.end(), failure.failing.begin(), failure.failing.end());
            const Finished failed = Run(failing, environment);
            EXPECT_EQ(failed.exitCode, failure.status) << failed.errors;
            EXPECT_TRUE(Contains(failed.errors, failure.message)) << failed.errors;
            EXPECT_FALSE(Contains(failed.errors, "left behind")) << failed.errors;
            EXPECT_EQ(listing(), before);
            const Finished made = Run(retry, environment);
            ASSERT_EQ(made.exitCode, 0) << made.errors;
            EXPECT_EQ(ReadHeader(failure.database, user, password).rows, 2u);
        }
    }
};

TEST_F(CreatedThenFailedTest, AnEmbeddedRunRemovesTheFileItMadeAndNeverOneItDidNotMake)
{
    const std::string folder = File("made");
    std::filesystem::create_directory(folder);
    // The interval log is opened only after the creation, and a FIFO that no process reads is refused
    // only then.
    const std::string fifo = folder + "/log.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Lines unread{"--interval-log", fifo};
    // The user's link to a file still to be made: the run makes and removes that file, never the link.
    std::filesystem::create_symlink("linked.fdb", folder + "/link.fdb");
    ExpectEachLeavesNothing(
        {
            {"an interval log that no process reads", folder + "/blob.fdb", unread, 2,
             "no process reads this FIFO"},
            {"the same, the database named through a link", folder + "/link.fdb", unread, 2,
             "no process reads this FIFO"},
        },
        folder, "", "SYSDBA", "");
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/link.fdb"));

    // What was there before the run is refused before any creation, and stays as it was: a file of
    // the user's, and the database of an earlier run.
    const std::string notes = folder + "/notes.fdb";
    std::ofstream(notes, std::ios::binary) << "not a database\n";
    for (const std::string& there : {notes, folder + "/blob.fdb"}) {
        SCOPED_TRACE(there);
        Lines arguments{"--database", there, "--create", "--count", "1"};
        arguments.insert(arguments.end(), unread.begin(), unread.end());
        const Finished refused = Run(arguments);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(Contains(refused.errors, "already exists")) << refused.errors;
    }
    EXPECT_EQ(ReadFile(notes), "not a database\n");
    EXPECT_EQ(ReadHeader(folder + "/blob.fdb", "SYSDBA", "").rows, 2u);
}

TEST_F(CreatedThenFailedTest, AServersDatabaseIsDroppedThroughTheServer)
{
    const std::optional<TestServer> server = TestServer::FromEnvironment();
    if (!server)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    // Other tests keep their databases in the server's folder too: only this test's names count.
    const std::string prefix = "failed-" + std::to_string(::getpid()) + "-";
    const DroppedAtEnd unreadLog{server->Location(prefix + "log.fdb"), *server};
    const DroppedAtEnd batched{server->Location(prefix + "batch.fdb"), *server};
    const DroppedAtEnd largePages{server->Location(prefix + "pages.fdb"), *server};
    const std::string fifo = File("log.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The test server is Firebird 3; the client has to have a batch interface for --batch to get
    // that far.
    Lines batch{"--batch", "10"};
    if (TheEngineUnderTest().System())
        batch.insert(batch.begin(), {"--engine", "4"});
    ExpectEachLeavesNothing(
        {
            {"an interval log that no process reads", unreadLog.location, {"--interval-log", fifo}, 2,
             "no process reads this FIFO"},
            {"--batch on a server of Firebird 3", batched.location, batch, 2,
             "--batch needs Firebird 4 or 5 as the server too"},
            {"a page size that the server's engine does not make", largePages.location,
             {"--page-size", "32768"}, 1, "it was removed again"},
        },
        server->folder, prefix, server->user, server->password,
        {{"ISC_USER", server->user}, {"ISC_PASSWORD", server->password}});
}

TEST_F(RunnerProgramTest, ARunKeepsTheDatabaseItMadeOnceItRan)
{
    // A run of no inserts did all it was asked.
    const std::string empty = File("empty.fdb");
    const Finished none = Run({"--database", empty, "--create", "--count", "0", "--quiet"});
    ASSERT_EQ(none.exitCode, 0) << none.errors;
    EXPECT_EQ(ReadHeader(empty, "SYSDBA", "").rows, 0u);

    // An interrupted run's rows are its result.
    const std::string interrupted = File("interrupted.fdb");
    QProcess process;
    Start(process, {"--database", interrupted, "--create", "--count", "1000000", "--window-lines"});
    std::string out;
    while (!Contains(out, "2回目Insert時間") && process.state() == QProcess::Running) {
        ASSERT_TRUE(process.waitForReadyRead(Generously)) << "no insert lines: " << out;
        out += process.readAllStandardOutput().toStdString();
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    const Finished stopped = Finish(process, std::chrono::milliseconds(Generously));
    EXPECT_EQ(stopped.signal, SIGINT) << stopped.errors;
    EXPECT_GE(ReadHeader(interrupted, "SYSDBA", "").rows, 2u);
}

TEST_F(RunnerProgramTest, SettingsDatabaseAndUserComeFromTheCommandLineAndTheEnvironmentInOrder)
{
    // --settings names another file, --database wins over its location.
    const TestDatabase other = TestDatabase::Embedded();
    const TestDatabase third = TestDatabase::Embedded();
    const std::string settings = File("other.ini");
    std::ofstream(settings, std::ios::binary) << SettingsFor(other);
    ASSERT_EQ(Run({"--settings", settings, "--count", "2"}).exitCode, 0);
    ASSERT_EQ(Run({"--settings", settings, "--database", third.DBFile(), "--count", "3"}).exitCode, 0);
    EXPECT_EQ(ReadIds(other).size(), 2u);
    EXPECT_EQ(ReadIds(third).size(), 3u);
    EXPECT_EQ(ReadIds(database_).size(), 0u);
    const Finished missing = Run({"--settings", File("missing.ini")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(Contains(missing.errors, "cannot read the settings file")) << missing.errors;

    // Through the server, where the user and password count: ISC_PASSWORD over the settings' Passwd,
    // ISC_USER over UserID, --user over ISC_USER.
    const std::optional<TestServer> server = TestServer::FromEnvironment();
    if (!server)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    const std::optional<TestDatabase> onServer = TestDatabase::OnServer();
    ASSERT_TRUE(onServer);
    WriteSettings("[DATABASE]\nSERVER=" + onServer->Server() + "\nDBFILE=" + onServer->DBFile() +
                  "\nUserID=NOBODY\nPasswd=not-the-password\n");
    const std::map<std::string, std::string> environment{{"ISC_USER", server->user},
                                                         {"ISC_PASSWORD", server->password}};
    const Finished run = Run({"--count", "2", "--json", "server.json"}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(ReadIds(*onServer).size(), 2u);
    const Finished refused = Run({"--count", "1", "--user", "NOBODY"}, environment);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(Contains(refused.errors, "Your user name and password are not defined")) << refused.errors;
    // The password is never shown, logged or written.
    for (const std::string& text :
         {run.out, run.errors, refused.out, refused.errors, ReadFile(Log()), ReadFile(File("server.json"))})
        EXPECT_FALSE(Contains(text, server->password));
}

TEST_F(RunnerProgramTest, AnEmbeddedFileNeedsNoSettingsFileUserOrPasswordAndTheHeaderSaysWhoConnects)
{
    // The program alone, as installed: no settings file, no ISC_USER, no ISC_PASSWORD.
    std::filesystem::remove(File("DM_BlobBDE.ini"));
    const Finished alone = Run({"--database", File("alone.fdb"), "--create", "--count", "2"});
    ASSERT_EQ(alone.exitCode, 0) << alone.errors;
    EXPECT_TRUE(
        Contains(alone.errors, ", embedded, as SYSDBA (the embedded default: no user given), page size"))
        << alone.errors;
    EXPECT_EQ(ReadHeader(File("alone.fdb"), "SYSDBA", "").rows, 2u);
    EXPECT_FALSE(std::filesystem::exists(Log())) << ReadFile(Log());

    // A user given anywhere is the one who connects, still with no password; the header names where
    // it came from.
    const struct {
        std::string settings;
        Lines arguments;
        std::map<std::string, std::string> environment;
        std::string said;
    } cases[] = {
        {"", {"--user", "BENCH"}, {{"ISC_USER", "OTHER"}}, "as BENCH (--user)"},
        {"", {}, {{"ISC_USER", "BENCH"}}, "as BENCH (ISC_USER)"},
        {"[DATABASE]\nSERVER=\nDBFILE=\nUserID=BENCH\n",
         {},
         {},
         "as BENCH (UserID in " + File("DM_BlobBDE.ini") + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        std::filesystem::remove(File("DM_BlobBDE.ini"));
        if (!c.settings.empty())
            WriteSettings(c.settings);
        std::filesystem::remove(File("user.fdb"));
        Lines arguments{"--database", File("user.fdb"), "--create", "--count", "1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Finished run = Run(arguments, c.environment);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(Contains(run.errors, ", embedded, " + c.said + ", page size")) << run.errors;
    }
}

TEST_F(RunnerProgramTest, AServerLocationWithoutAUserOrAPasswordIsRefusedBeforeConnecting)
{
    // Port 1 answers nobody: a connection tried there would end in Firebird's words, not these.
    const std::string location = "127.0.0.1/1:/x.fdb";
    const std::string settings = File("DM_BlobBDE.ini");
    const std::string prefix = "blob-insert-bench: the server 127.0.0.1/1 needs a user and a password; ";
    const struct {
        std::string settings;
        Lines arguments;
        std::map<std::string, std::string> environment;
        std::string said;
    } cases[] = {
        {"", {}, {}, "no user: give --user or set ISC_USER, or UserID in " + settings},
        {"",
         {},
         {{"ISC_PASSWORD", "secret"}},
         "no user: give --user or set ISC_USER, or UserID in " + settings},
        {"", {"--user", "SYSDBA"}, {}, "no password: set ISC_PASSWORD, or Passwd in " + settings},
        {"", {}, {{"ISC_USER", "SYSDBA"}}, "no password: set ISC_PASSWORD, or Passwd in " + settings},
        {"[DATABASE]\nSERVER=127.0.0.1/1\nDBFILE=/x.fdb\nUserID=SYSDBA\n",
         {},
         {},
         "no password: set ISC_PASSWORD, or Passwd in " + settings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        std::filesystem::remove(settings);
        std::filesystem::remove(Log());
        Lines arguments{"--count", "1"};
        if (c.settings.empty())
            arguments.insert(arguments.end(), {"--database", location});
        else
            WriteSettings(c.settings);
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Finished run = Run(arguments, c.environment);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.errors, prefix + c.said + "\n");
        // No data module tried to open it.
        EXPECT_FALSE(Contains(ReadFile(Log()), "Database Open Error")) << ReadFile(Log());
    }
}

TEST_F(RunnerProgramTest, EachConnectionFailureSaysItsOwnCause)
{
    // A relative path is named as the absolute one the engine tried.
    Finished run = Run({"--database", "no-such-folder/blob.fdb", "--count", "1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.errors, "could not connect to " + File("no-such-folder/blob.fdb") + ": "))
        << run.errors;
    EXPECT_TRUE(Contains(run.errors, "No such file or directory")) << run.errors;

    // A file that the server holds cannot be opened by the embedded engine.
    const std::optional<TestDatabase> onServer = TestDatabase::OnServer();
    if (!onServer)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    const std::unique_ptr<TDatabase> holder = onServer->Connect();
    run = Run({"--database", onServer->DBFile(), "--count", "1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        Contains(run.errors, "Database already opened with engine instance, incompatible with current"))
        << run.errors;
}

TEST_F(RunnerProgramTest, TheRowsCarryTheUsersFilesOrGeneratedBytesByteForByte)
{
    // A bitmap whose header the picture holders would write anew (a resolution of 0 pixels a metre):
    // as a file it is stored as it is.
    std::string bitmap = ReadFile(std::string(BLOB_SOURCE_DIR) + "/run/pictures/blob.bmp");
    bitmap.replace(38, 8, std::string(8, '\0'));
    std::ofstream(File("a.bmp"), std::ios::binary) << bitmap;
    std::ofstream(File("b.bin"), std::ios::binary) << "x";
    const Bytes a(bitmap.begin(), bitmap.end());
    const Bytes b{'x'};
    const TestDatabase files = TestDatabase::Embedded();
    Finished run = Run({"--database", files.DBFile(), "--blob", "a.bmp", "--blob", "b.bin", "--count", "2",
                        "--json", "files.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (const StoredRow& row : ReadRows(files))
        EXPECT_TRUE(row.Blobs == (std::vector<Bytes>{a, b, b, b})) << "row " << row.Id;
    EXPECT_TRUE(Contains(run.out, "(" + std::to_string(a.size() + 3) + " bytes a row)")) << run.out;

    // Generated bytes: the sizes asked for, the last filling the rest, the same for the same seed, and
    // none that a compressor could shrink.
    const auto generated = [&](const std::string& seed) {
        const TestDatabase database = TestDatabase::Embedded();
        const Finished made = Run(
            {"--database", database.DBFile(), "--blob-size", "1K,0,70000", "--seed", seed, "--count", "1"});
        EXPECT_EQ(made.exitCode, 0) << made.errors;
        const std::vector<StoredRow> rows = ReadRows(database);
        return rows.empty() ? std::vector<Bytes>{} : rows.front().Blobs;
    };
    const std::vector<Bytes> seven = generated("7");
    ASSERT_EQ(seven.size(), 4u);
    EXPECT_EQ(seven[0].size(), 1024u);
    EXPECT_EQ(seven[1].size(), 0u);
    EXPECT_EQ(seven[2].size(), 70000u);
    EXPECT_EQ(seven[3].size(), 70000u);
    EXPECT_EQ(generated("7"), seven);
    EXPECT_NE(generated("8"), seven);
    const QByteArray third(reinterpret_cast<const char*>(seven[2].data()),
                           static_cast<qsizetype>(seven[2].size()));
    EXPECT_GT(qCompress(third, 9).size(), third.size());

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
    EXPECT_EQ(ReadFile(File("b.bin")), "x");
}

// The rows of a per-insert CSV by their column names.

}  // namespace
