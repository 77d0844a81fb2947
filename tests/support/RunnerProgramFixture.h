#pragma once

// What every test of the runner program needs, for GoogleTest: the program in a folder of the test's
// own, running it, and reading what it wrote (its CSV, JSON and log), and a database to read back.
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DatabaseFile.h"
#include "platform/db/Query.h"
#include "tests/support/ChildRun.h"
#include "tests/support/EngineUnderTest.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TextFiles.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

using Lines = std::vector<std::string>;

constexpr int Generously = 120000;

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

struct Finished {
    // -1 when a signal ended it.
    int exitCode = -1;
    std::string out;
    std::string errors;
    // The signal that ended it, 0 for none: an interrupted run ends by the signal that stopped it.
    int signal = 0;
};

// The files in folder, by name.
inline std::set<std::string> Listing(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The built runner, copied into a folder of the test's own: it reads DM_BlobBDE.ini beside itself
// and keeps its log there.
class RunnerProgramTest : public testing::Test {
protected:
    RunnerProgramTest()
    {
        std::filesystem::copy_file(BLOB_INSERT_BENCH_PROGRAM, program_);
        WriteSettings(SettingsFor(database_));
    }

    void WriteSettings(const std::string& settings) const
    {
        std::ofstream(folder_.File("DM_BlobBDE.ini"), std::ios::binary) << settings;
    }

    // environment comes on top of the test's own, without any ISC_USER or ISC_PASSWORD of its.
    void Start(QProcess& process, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment = {}) const
    {
        QStringList list;
        // A run on another engine than the system's is told which; compare reads files only.
        if (arguments.empty() || arguments.front() != "compare")
            for (const std::string& argument : TheEngineUnderTest().RunnerArguments())
                list << QString::fromStdString(argument);
        for (const std::string& argument : arguments)
            list << QString::fromStdString(argument);
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.remove("ISC_USER");
        variables.remove("ISC_PASSWORD");
        for (const auto& [name, value] : environment)
            variables.insert(QString::fromStdString(name), QString::fromStdString(value));
        process.setProcessEnvironment(variables);
        process.setWorkingDirectory(QString::fromStdString(folder_.Path()));
        process.start(QString::fromStdString(program_), list);
        ASSERT_TRUE(process.waitForStarted());
    }

    Finished Run(const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment = {}) const
    {
        QProcess process;
        Start(process, arguments, environment);
        return Finish(process, std::chrono::milliseconds(Generously));
    }

    // The end of a started runner, waited for at most limit: one that does not end by then is killed,
    // and fails the test rather than hanging it.
    static Finished Finish(QProcess& process, std::chrono::milliseconds limit)
    {
        const ChildRun run = AwaitChild(process, limit);
        EXPECT_TRUE(run.Finished) << "the runner did not end within " << limit.count() << " ms";
        return {run.ExitCode, run.Out, run.Errors, run.Signal};
    }

    // Runs the experiment of arguments, whose cells make `files` embedded databases, over and over,
    // with --dir and in a temporary folder: a SIGINT once its databases are there and it has begun,
    // and a second one at each of a table of moments once the clean-up that the first began has
    // removed a database. The clean-up removes one after another, an unlink taking about 0.1 s as the
    // file system frees its blocks; wherever the second comes, the program must end by the signal
    // and leave no cell's database, nor its temporary folder. By then the program and its workers
    // are done with the engine: a process killed inside Firebird 3 may leave a mutex in the shared
    // memory of /tmp/firebird locked for good, and every later embedded connection on the machine
    // waiting for it.
    void ExpectASecondSignalLeavesNothing(const Lines& arguments, std::size_t files) const
    {
        using std::chrono::milliseconds;
        const std::string cells = File("cells");
        const std::string temporary = File("tmp");
        std::filesystem::create_directory(temporary);
        const milliseconds moments[] = {milliseconds(0), milliseconds(50), milliseconds(100),
                                        milliseconds(300)};
        for (const bool inDir : {true, false})
            for (const milliseconds after : moments)
                for (int attempt = 1; attempt <= 2; ++attempt) {
                    SCOPED_TRACE(std::string(inDir ? "--dir" : "a temporary folder") +
                                 ", the second signal " + std::to_string(after.count()) +
                                 " ms after the first database went, try " + std::to_string(attempt));
                    Lines experiment = arguments;
                    if (inDir)
                        experiment.insert(experiment.end(), {"--dir", cells});
                    QProcess process;
                    Start(process, experiment, {{"TMPDIR", temporary}});
                    const Finished run = InterruptTwice(process, inDir ? cells : temporary, files, after);
                    EXPECT_EQ(run.signal, SIGINT) << run.errors;
                    std::set<std::string> left = inDir ? Listing(cells) : std::set<std::string>{};
                    for (const std::string& name : Listing(temporary))
                        if (name.rfind("blob-insert-bench-", 0) == 0)
                            left.insert(name);
                    EXPECT_EQ(left, std::set<std::string>{}) << run.errors;
                    // What a failed try left would be counted as the next one's.
                    std::filesystem::remove_all(cells);
                    std::filesystem::remove_all(temporary);
                    std::filesystem::create_directory(temporary);
                }
    }

    // A command line that cannot be run and what the runner says of it.
    struct Refused {
        Lines arguments;
        std::string message;
    };
    // Each exits with status, says its message on standard error and writes nothing on standard
    // output; after each, afterEach checks what else must hold.
    void ExpectRefused(const std::vector<Refused>& cases, int status = 2,
                       const std::function<void()>& afterEach = {}) const
    {
        for (const Refused& refused : cases) {
            SCOPED_TRACE(refused.message);
            const Finished run = Run(refused.arguments);
            EXPECT_EQ(run.exitCode, status);
            EXPECT_TRUE(Contains(run.errors, refused.message)) << run.errors;
            EXPECT_EQ(run.out, "");
            if (afterEach)
                afterEach();
        }
    }

    std::string File(const std::string& name) const { return folder_.File(name); }
    std::string Log() const { return File("blob-insert-bench.log"); }

    // Stops a started experiment, whose `files` cells' databases go in cellsUnder or a folder of it,
    // with SIGINT once all are there and it has had half a second, signals it again `after` the
    // clean-up has removed one of them, and waits for its end.
    static Finished InterruptTwice(QProcess& process, const std::string& cellsUnder, std::size_t files,
                                   std::chrono::milliseconds after)
    {
        const auto pid = static_cast<pid_t>(process.processId());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Generously);
        while (DatabasesUnder(cellsUnder) < files && !process.waitForFinished(10) &&
               std::chrono::steady_clock::now() < deadline) {
        }
        EXPECT_EQ(DatabasesUnder(cellsUnder), files);
        if (!process.waitForFinished(500)) {
            EXPECT_EQ(::kill(pid, SIGINT), 0);
        }
        while (DatabasesUnder(cellsUnder) == files && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::this_thread::sleep_for(after);
        // It may have ended by now, and then the second comes too late to matter.
        if (process.state() != QProcess::NotRunning)
            ::kill(pid, SIGINT);
        return Finish(process, std::chrono::milliseconds(Generously));
    }

    // The cells' databases in folder, or in a folder of it, such as an experiment's temporary one.
    static std::size_t DatabasesUnder(const std::string& folder)
    {
        std::size_t found = 0;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error))
            found += entry->path().extension() == ".fdb";
        return found;
    }

    const TempDir folder_;
    const std::string program_ = folder_.File("blob-insert-bench");
    const TestDatabase database_ = TestDatabase::Embedded();
};

inline std::vector<Lines> ReadCsv(const std::string& path)
{
    std::vector<Lines> rows;
    for (const std::string& line : SplitLines(ReadFile(path))) {
        Lines cells;
        std::stringstream in(line);
        for (std::string cell; std::getline(in, cell, ',');)
            cells.push_back(cell);
        if (!line.empty() && line.back() == ',')
            cells.emplace_back();
        rows.push_back(cells);
    }
    return rows;
}

// The messages of a log: each line without its time stamp "yyyymmdd hh:nn:ss" and "--".
inline Lines LogMessages(const std::string& path)
{
    Lines messages;
    for (const std::string& line : SplitLines(ReadFile(path)))
        messages.push_back(line.substr(std::min<std::size_t>(19, line.size())));
    return messages;
}

// The number after the tab of a report line, without its unit.
inline std::int64_t ReportedMSec(const std::string& line)
{
    return std::stoll(line.substr(line.find('\t') + 1));
}

// Every key of a JSON document, at any depth.
inline void CollectKeys(const QJsonValue& value, Lines& keys)
{
    if (value.isObject()) {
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

struct Header {
    std::int32_t pageSize = 0;
    bool forcedWrites = false;
    std::int32_t pageBuffers = 0;
    std::size_t rows = 0;
};

inline Header ReadHeader(const std::string& location, const std::string& user, const std::string& password)
{
    TDatabase database({"TEST",
                        "INTRBASE",
                        false,
                        "Default",
                        {{"SERVER NAME", location}, {"USER NAME", user}, {"PASSWORD", password}}});
    database.Open();
    Header header;
    {
        TQuery file(database,
                    {"SELECT MON$PAGE_SIZE, MON$FORCED_WRITES, MON$PAGE_BUFFERS FROM MON$DATABASE"});
        file.Open();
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
    std::string folder;
    std::string user;
    std::string password;

    static std::optional<TestServer> FromEnvironment()
    {
        const char* server = std::getenv("BLOB_TEST_SERVER");
        if (!server)
            return std::nullopt;
        return TestServer{server, std::getenv("BLOB_TEST_SERVER_DIR"), std::getenv("BLOB_TEST_USER"),
                          std::getenv("BLOB_TEST_PASSWORD")};
    }
    std::string Location(const std::string& name) const { return server + ":" + folder + "/" + name; }
};

// Drops a database that a test made on the server, when it is done.
struct DroppedAtEnd {
    std::string location;
    const TestServer& by;
    ~DroppedAtEnd()
    {
        try {
            DropDatabase(location, by.user, by.password);
        } catch (const EDatabaseError&) {
            // Never made.
        }
    }
};

struct CsvRows {
    explicit CsvRows(const std::string& path) : rows(ReadCsv(path))
    {
        if (!rows.empty())
            for (std::size_t i = 0; i < rows.front().size(); ++i)
                columns[rows.front()[i]] = i;
    }
    std::int64_t Number(std::size_t row, const std::string& column) const
    {
        return std::stoll(rows[row].at(columns.at(column)));
    }
    const std::string& Text(std::size_t row, const std::string& column) const
    {
        return rows[row].at(columns.at(column));
    }
    std::size_t Count() const { return rows.empty() ? 0 : rows.size() - 1; }

    std::vector<Lines> rows;
    std::map<std::string, std::size_t> columns;
};

inline QJsonObject ReadJson(const std::string& path)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(path))).object();
}

