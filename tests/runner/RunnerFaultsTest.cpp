// Faults of the runner found from outside, each held against the real program: what it must never
// write over, what must not exhaust it, and what it must not leave behind.
#include "tests/support/DatabaseCheck.h"
#include "tests/support/RunnerProgramFixture.h"
#include "tests/support/TextFiles.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using RunnerFaultsTest = RunnerProgramTest;

// A file's bytes as a hash, to show that nothing wrote over them.
std::string Hash(const std::string& path)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(ReadFile(path)), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// A Unix socket bound at path, as a server would leave one.
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path) : descriptor_(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        bound_ = ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() { ::close(descriptor_); }
    bool Bound() const { return bound_; }

private:
    int descriptor_;
    bool bound_ = false;
};

// A loop device over a scratch file of marker text, detached again at the end; none where losetup
// does not work here.
class LoopDevice {
public:
    explicit LoopDevice(const std::string& backing)
    {
        std::ofstream file(backing, std::ios::binary);
        for (int i = 0; i < 4096; ++i)
            file << "marker text of a scratch file, line " << i << '\n';
        file.close();
        QProcess losetup;
        losetup.start("losetup", {"--find", "--show", QString::fromStdString(backing)});
        if (losetup.waitForFinished(20000) && losetup.exitCode() == 0)
            device_ = losetup.readAllStandardOutput().trimmed().toStdString();
    }
    ~LoopDevice()
    {
        if (!device_.empty())
            QProcess::execute("losetup", {"--detach", QString::fromStdString(device_)});
    }
    const std::string& Device() const { return device_; }

private:
    std::string device_;
};

TEST_F(RunnerFaultsTest, CreateAndRecreateTouchNothingButARegularFile)
{
    ASSERT_EQ(::mkfifo(File("pipe").c_str(), 0600), 0);
    fs::create_directory(File("folder"));
    const BoundSocket socket(File("socket"));
    ASSERT_TRUE(socket.Bound());
    fs::create_symlink("/dev/zero", File("device-link"));
    const LoopDevice loop(File("scratch.img"));
    const std::string scratch = Hash(File("scratch.img"));

    struct Victim {
        std::string location;
        fs::file_type type;
    };
    std::vector<Victim> victims{{File("pipe"), fs::file_type::fifo},
                                {"/dev/null", fs::file_type::character},
                                {File("folder"), fs::file_type::directory},
                                {File("socket"), fs::file_type::socket},
                                {File("device-link"), fs::file_type::character}};
    if (!loop.Device().empty())
        victims.push_back({loop.Device(), fs::file_type::block});
    for (const Victim& victim : victims)
        for (const char* creation : {"--create", "--recreate"}) {
            SCOPED_TRACE(victim.location + " " + creation);
            const Finished run = Run({"--database", victim.location, creation, "--count", "2"});
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_TRUE(Contains(run.errors, "make or replace only a regular file")) << run.errors;
            EXPECT_EQ(fs::status(victim.location).type(), victim.type);
        }
    EXPECT_EQ(Hash(File("scratch.img")), scratch);
    if (loop.Device().empty())
        GTEST_SKIP() << "losetup does not work here: the loop device's case was not run";
}

TEST_F(RunnerFaultsTest, AnOutputLinkedToTheDatabaseOrAnotherOutputIsRefusedBeforeAnythingIsMade)
{
    fs::create_directory(File("out"));
    // Neither the link's target nor the names exist yet: only following the link by hand tells.
    fs::create_symlink("victim.fdb", File("out/j.json"));
    Finished run =
        Run({"--database", File("out/victim.fdb"), "--create", "--count", "3", "--json", File("out/j.json")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.errors, "will not write over")) << run.errors;
    EXPECT_FALSE(fs::exists(File("out/victim.fdb")));

    fs::create_symlink("same2.csv", File("out/l.csv"));
    fs::create_symlink("l.csv", File("out/chain.csv"));
    for (const std::string& csv : {File("out/l.csv"), File("out/chain.csv")}) {
        run = Run({"--count", "2", "--interval-log", File("out/same2.csv"), "--csv", csv});
        EXPECT_EQ(run.exitCode, 2) << csv;
        EXPECT_TRUE(Contains(run.errors, "are one file")) << run.errors;
    }
    EXPECT_FALSE(fs::exists(File("out/same2.csv")));
    EXPECT_TRUE(ReadIds(database_).empty());
}

TEST_F(RunnerFaultsTest, AFileThatTakesANewOutputsNameDuringTheRunIsLeftAsItIs)
{
    QProcess process;
    Start(process, {"--count", "20", "--csv", "late.csv"});
    // The runner waits a second before its first insert; the file appears meanwhile.
    std::this_thread::sleep_for(300ms);
    std::ofstream(File("late.csv"), std::ios::binary) << "someone else's\n";
    const Finished run = Finish(process, 60s);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.errors, "made by someone else during the run")) << run.errors;
    EXPECT_EQ(ReadFile(File("late.csv")), "someone else's\n");
    // Nothing of the runner's is left beside it.
    for (const auto& entry : fs::directory_iterator(folder_.Path()))
        EXPECT_FALSE(Contains(entry.path().filename().string(), "late.csv.")) << entry.path();
}

TEST_F(RunnerFaultsTest, AnOutputThatCannotBeWrittenIsRefusedBeforeConnecting)
{
    fs::create_directory(File("folder"));
    const BoundSocket socket(File("socket"));
    std::ofstream(File("readonly.csv")) << "kept\n";
    fs::permissions(File("readonly.csv"), fs::perms::owner_read);
    const LoopDevice loop(File("scratch.img"));
    const std::string scratch = Hash(File("scratch.img"));

    struct Case {
        std::string option;
        std::string file;
        std::string why;
    };
    std::vector<Case> cases{{"--csv", File("folder"), "it is a folder"},
                            {"--json", File("socket"), "it is a socket"},
                            {"--csv", File("readonly.csv"), "Permission denied"}};
    if (!loop.Device().empty())
        cases.push_back({"--json", loop.Device(), "it is a block device"});
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.file);
        // Root may write where the permissions say no: the case of the read-only file is for others.
        if (refused.why == "Permission denied" && ::geteuid() == 0)
            continue;
        const Finished run = Run({"--count", "2", refused.option, refused.file});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Contains(run.errors, refused.why)) << run.errors;
    }
    EXPECT_EQ(ReadFile(File("readonly.csv")), "kept\n");
    EXPECT_EQ(Hash(File("scratch.img")), scratch);
    EXPECT_TRUE(ReadIds(database_).empty());

    // A FIFO that no process reads would block the run before it starts.
    ASSERT_EQ(::mkfifo(File("log.fifo").c_str(), 0600), 0);
    QProcess process;
    Start(process, {"--count", "2", "--interval-log", File("log.fifo")});
    const Finished run = Finish(process, 30s);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.errors, "no process reads this FIFO")) << run.errors;
    EXPECT_TRUE(ReadIds(database_).empty());
}

TEST_F(RunnerFaultsTest, ABlobFileIsARegularFileOfAtMostAGibibyte)
{
    ASSERT_EQ(::mkfifo(File("blob.fifo").c_str(), 0600), 0);
    fs::create_directory(File("folder"));
    // Sparse: it takes no disk, only its size counts.
    std::filesystem::resize_file((std::ofstream(File("huge.bin")), File("huge.bin")),
                                 (std::uintmax_t{1} << 30) + 1);
    const struct {
        std::string file;
        std::string why;
    } cases[] = {{"/dev/zero", "it is not a regular file"},
                 {File("blob.fifo"), "it is not a regular file"},
                 {File("folder"), "it is a folder"},
                 {File("huge.bin"), "1073741825 bytes are more than 1073741824 (1 GiB)"},
                 {File("missing.bin"), "No such file or directory"}};
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.file);
        QProcess process;
        Start(process, {"--count", "1", "--blob", refused.file});
        const Finished run = Finish(process, 30s);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Contains(run.errors, "cannot read the blob file " + refused.file + ": " + refused.why))
            << run.errors;
    }
    EXPECT_TRUE(ReadIds(database_).empty());
}

// The peak memory of the runners that this test process has waited for: each test runs in a process
// of its own.
std::uint64_t ChildrenPeakBytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

TEST_F(RunnerFaultsTest, EveryRowAndClientSendsTheOneSharedPayloadAndTooLargeALoadIsRefused)
{
    // Four blobs of 32 MiB: copied for every insert of four clients, the peak would pass 640 MiB.
    constexpr std::uint64_t payload = std::uint64_t{128} << 20;
    const Finished run = Run({"--count", "1", "--clients", "4", "--blob-size", "32M", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(ReadIds(database_).size(), 4u);
    EXPECT_LT(ChildrenPeakBytes(), payload + (std::uint64_t{256} << 20));

    // Two billion inserts' records alone would take a terabyte.
    const Finished counted = Run({"--count", "2000000000"});
    EXPECT_EQ(counted.exitCode, 2);
    EXPECT_TRUE(Contains(counted.errors, "bytes for each of 2000000000 inserts' records")) << counted.errors;

#ifndef __SANITIZE_ADDRESS__
    // Under an address-space limit of 2 GiB, rows of four 1 GiB blobs cannot be held. (AddressSanitizer
    // reserves far more address space than that for itself.)
    QProcess process;
    process.setChildProcessModifier([] {
        const rlimit limit{std::uint64_t{2} << 30, std::uint64_t{2} << 30};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    Start(process, {"--count", "1", "--blob-size", "1G"});
    const Finished refused = Finish(process, 30s);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(Contains(refused.errors, "the load needs about 4176 MiB of memory (its blobs 4096 MiB"))
        << refused.errors;
    EXPECT_TRUE(Contains(refused.errors, "MiB available")) << refused.errors;
    EXPECT_EQ(ReadIds(database_).size(), 4u);
#endif
}

TEST_F(RunnerFaultsTest, AStopDuringALongPauseMakesNoFurtherInsert)
{
    QProcess process;
    Start(process, {"--count", "3", "--pause", "20000", "--window-lines"});
    // The first insert's line follows the second's wait; then the pause of 20 s begins.
    ASSERT_TRUE(process.waitForReadyRead(Generously));
    std::this_thread::sleep_for(500ms);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    const Finished run = Finish(process, 10s);
    EXPECT_EQ(run.signal, SIGINT) << run.errors;
    EXPECT_EQ(ReadIds(database_).size(), 1u);
}

}  // namespace

namespace {

// The cells' databases in folder.
std::vector<std::string> CellFiles(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        if (entry.path().extension() == ".fdb")
            files.push_back(entry.path().filename().string());
    return files;
}

TEST_F(RunnerFaultsTest, AnExperimentLeavesNoDatabaseOfItsOwnBehindWhenACellIsRefusedOrASecondSignalEndsIt)
{
    // Firebird 3 makes no page of 32768: the cell is refused, and the one made before it removed.
    const std::string cells = File("cells");
    Finished run =
        Run({"--vary", "page-size=8192,32768", "--blocks", "1", "--block-rows", "1", "--dir", cells});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.errors, "makes page sizes up to 16384, not 32768")) << run.errors;
    EXPECT_TRUE(CellFiles(cells).empty());

    // A second signal ends the program at once, in --dir and in a temporary folder alike.
    fs::create_directory(File("tmp"));
    for (const bool temporary : {false, true}) {
        SCOPED_TRACE(temporary ? "temporary folder" : "--dir");
        const std::string folder = temporary ? File("tmp") : cells;
        // Rows of 32 MiB take a while, so that the second signal comes while the first one's insert is
        // still being made.
        Lines arguments{"--vary", "blob-size=8M;8M", "--blocks", "100000", "--block-rows", "10"};
        if (!temporary)
            arguments.insert(arguments.end(), {"--dir", cells});
        QProcess process;
        Start(process, arguments, {{"TMPDIR", File("tmp")}});
        const auto made = [&] {
            if (!temporary)
                return CellFiles(cells).size() == 2;
            for (const auto& entry : fs::directory_iterator(File("tmp")))
                if (entry.is_directory() && CellFiles(entry.path().string()).size() == 2)
                    return true;
            return false;
        };
        for (int wait = 0; wait < 600 && !made(); ++wait)
            std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(made());
        // Connected, waited their second, and inserting.
        std::this_thread::sleep_for(2500ms);
        const auto pid = static_cast<pid_t>(process.processId());
        ::kill(pid, SIGINT);
        std::this_thread::sleep_for(20ms);
        ::kill(pid, SIGINT);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(CellFiles(cells).empty());
        for (const auto& entry : fs::directory_iterator(File("tmp")))
            EXPECT_FALSE(Contains(entry.path().filename().string(), "blob-insert-bench")) << entry.path();
    }
}

TEST_F(RunnerFaultsTest, ADeadRunsCellDatabasesNeitherBlockANewOneNorAreTouched)
{
    // As a run killed with SIGKILL leaves them, whatever its process id was.
    const std::string cells = File("cells");
    fs::create_directory(cells);
    const Lines leftovers{"blob-insert-bench-" + std::to_string(::getpid()) + "-cell1.fdb",
                          "blob-insert-bench-0badf00d-cell2.fdb"};
    for (const std::string& name : leftovers)
        std::ofstream(cells + "/" + name) << "a dead run's\n";
    const Finished run =
        Run({"--vary", "forced-writes=on,off", "--blocks", "1", "--block-rows", "2", "--dir", cells});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Contains(run.errors,
                         "holds 2 cell database(s) of another or an earlier run, left as they are: " +
                             leftovers[1] + " " + leftovers[0]))
        << run.errors;
    EXPECT_EQ(CellFiles(cells).size(), 2u);
    for (const std::string& name : leftovers)
        EXPECT_EQ(ReadFile(cells + "/" + name), "a dead run's\n");
}

TEST_F(RunnerFaultsTest, CompareRefusesAnExperimentWithoutCells)
{
    for (const char* document :
         {R"({"program":"blob-insert-bench","format_version":1,"kind":"experiment"})",
          R"({"program":"blob-insert-bench","format_version":1,"kind":"experiment","cells":[]})"}) {
        std::ofstream(File("m.json"), std::ios::binary) << document;
        const Finished run = Run({"compare", File("m.json")});
        EXPECT_EQ(run.exitCode, 2) << document;
        EXPECT_TRUE(Contains(run.errors, "has no \"cells\"")) << run.errors;
    }
}

TEST_F(RunnerFaultsTest, AnExperimentsClientsAreBoundedAsTheClientsOptionIs)
{
    for (const std::string clients : {"0", "257", "2147483647"}) {
        const Finished run = Run({"--vary", "clients=" + clients, "--dir", File("cells")});
        EXPECT_EQ(run.exitCode, 2) << clients;
        EXPECT_TRUE(Contains(run.errors, "--vary clients " + clients + " is ")) << run.errors;
        EXPECT_TRUE(Contains(run.errors, " 1 clients") || Contains(run.errors, " 256 clients")) << run.errors;
        EXPECT_TRUE(CellFiles(File("cells")).empty());
    }
}

TEST_F(RunnerFaultsTest, EveryBoundIsCheckedOnTheValueInItsFinalUnitAndSaidWithIt)
{
    ExpectRefused({
        {{"--time", "9999999h"}, "--time 9999999h is more than 31536000 s"},
        {{"--time", "31536000h"}, "--time 31536000h is more than 31536000 s"},
        {{"--warmup", "9999999h"}, "--warmup 9999999h is more than 31536000 s"},
        {{"--time", "1e400"}, "--time 1e400 is more than 31536000 s"},
        {{"--rate", "1e-12"}, "--rate 1e-12 is less than 0.001 rows/s"},
        // Below a double's range is as little as 0, not more than anything.
        {{"--rate", "1e-400"}, "--rate 1e-400 is less than 0.001 rows/s: a row every 1000 s is slower"},
        // The upper bound's reason is not the lower bound's.
        {{"--vary", "clients=1,2", "--blocks", "0"}, "--blocks 0 is less than 1 blocks\n"},
        {{"--rows-per-transaction", "0"}, "--rows-per-transaction 0 is less than 1 rows\n"},
        {{"--rate", "nan"}, "--rate needs rows per second"},
        {{"--report-interval", "1e-9"}, "--report-interval 1e-9 is less than 0.1 s"},
        {{"--pause", "99999999"}, "--pause 99999999 is more than 3600000 ms"},
        {{"--blob-size", "1M,2G"}, "--blob-size 2G is more than 1073741824 bytes"},
        {{"--vary", "clients=1,2", "--blocks", "65536", "--block-rows", "65536"},
         "--blocks times --block-rows, 65536 x 65536, is more than 2147483647 inserts a client"},
        {{"--vary", "clients=1,2", "--blocks", "2147483647"},
         "--blocks 2147483647 is more than 100000 blocks"},
        {{"--vary", "page-size=" + std::string(2400, ',')},
         "--vary makes 2401 cells, which is more than 64 cells"},
    });
    // Eleven hours in milliseconds are well within a year: the value passes, the command line not.
    const Finished eleven = Run({"--time", "40000000ms", "--count", "1"});
    EXPECT_TRUE(Contains(eleven.errors, "--count and --time exclude each other")) << eleven.errors;

    // 74 million cells' worth of values are refused before one cell is made, and at once.
    Lines huge;
    for (const char* dimension : {"page-size=", "forced-writes=", "clients="}) {
        std::string values = dimension;
        for (int i = 0; i < 420; ++i)
            values += i ? ",1" : "1";
        huge.insert(huge.end(), {"--vary", values});
    }
    const auto started = std::chrono::steady_clock::now();
    const Finished run = Run(huge);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.errors, "--vary makes 420 cells, which is more than 64 cells")) << run.errors;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST_F(RunnerFaultsTest, ALocationIsReadStrictlyAndAnyPathTheEngineTakesHasItsFacts)
{
    const struct {
        std::string location;
        std::string message;
    } refused[] = {
        {"127.0.0.1:", "--database 127.0.0.1: names no database after its colon"},
        {":/path/blob.fdb", "--database :/path/blob.fdb names no host before its colon"},
        {"host/99999:/x.fdb", "the port 99999 is more than 65535"},
        {"host/65536:/x.fdb", "the port 65536 is more than 65535"},
        {"host/0:/x.fdb", "the port 0 is less than 1"},
        {"host/:/x.fdb", "the port needs a whole number"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.location);
        const Finished run = Run({"--database", c.location, "--create", "--count", "1"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Contains(run.errors, c.message)) << run.errors;
    }
    EXPECT_FALSE(fs::exists(File("127.0.0.1:")));

    // A name longer than the monitoring tables hold (255 characters).
    const std::string folder = File(std::string(120, 'd') + "/" + std::string(120, 'e'));
    fs::create_directories(folder);
    const std::string database = folder + "/a-database-whose-path-is-long.fdb";
    ASSERT_GT(database.size(), 255u);
    const Finished run =
        Run({"--database", database, "--create", "--count", "2", "--json", File("long.json")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Contains(run.out, "page size 8192, forced writes on")) << run.out;
    const QJsonObject facts = QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(File("long.json"))))
                                  .object()["database"]
                                  .toObject();
    EXPECT_EQ(facts["page_size"].toInt(), 8192);
    EXPECT_EQ(facts["file"].toString().toStdString(), database);
}

// A saved run as the runner writes one, with only what compare reads.
std::string SavedRunJson(const std::string& label, const std::string& times, const std::string& note,
                         const std::string& version = "1")
{
    return R"({"program":"blob-insert-bench","format_version":)" + version + R"(,"label":)" + label +
        R"(,"insert_times_us":[)" + times + R"(],"settings":{"note":")" + note + R"("}})";
}

TEST_F(RunnerFaultsTest, CompareShowsWhatAFileSaysWithoutItsControlsAndRefusesWhatIsNoRun)
{
    // A label that would set the terminal's title and clear its screen, one of wide characters.
    std::ofstream(File("hostile.json"), std::ios::binary)
        << SavedRunJson(R"("]0;owned[2J")", "100,200,300", "");
    std::ofstream(File("wide.json"), std::ios::binary)
        << SavedRunJson("\"" + std::string(60 * 3, ' ') + "\"", "110,210,310", "x");
    std::string wide = ReadFile(File("wide.json"));
    std::string label;
    for (int i = 0; i < 60; ++i)
        label += "測";
    wide.replace(wide.find(std::string(180, ' ')), 180, label);
    std::ofstream(File("wide.json"), std::ios::binary) << wide;

    const Finished compared = Run({"compare", File("hostile.json"), File("wide.json")});
    ASSERT_EQ(compared.exitCode, 0) << compared.errors;
    EXPECT_FALSE(Contains(compared.out, "\x1b")) << compared.out;
    EXPECT_FALSE(Contains(compared.out, "\x07")) << compared.out;
    EXPECT_TRUE(Contains(compared.out, "\\x1b]0;owned\\x07\\x1b[2J")) << compared.out;
    // A name wider than its column has a line of its own, cut to 100 columns (fifty wide characters,
    // none cut in two), and the figures go on under the column.
    std::string fifty;
    for (int i = 0; i < 50; ++i)
        fifty += "測";
    EXPECT_TRUE(Contains(compared.out, "\n" + fifty + "\n" + std::string(40, ' ') + "       3 "))
        << compared.out;
    EXPECT_TRUE(Contains(compared.out, "  settings.note: \"\" | x\n")) << compared.out;
    // A fact one file lacks is none there, not a value made up for it.
    std::string bare = ReadFile(File("wide.json"));
    bare.replace(bare.find(R"(,"settings":{"note":"x"})"), std::string(R"(,"settings":{"note":"x"})").size(), "");
    std::ofstream(File("bare.json"), std::ios::binary) << bare;
    const Finished lacking = Run({"compare", File("wide.json"), File("bare.json")});
    ASSERT_EQ(lacking.exitCode, 0) << lacking.errors;
    EXPECT_TRUE(Contains(lacking.out, "  settings.note: x | (none)\n")) << lacking.out;

    const struct {
        std::string times;
        std::string version;
        std::string message;
    } refused[] = {
        {R"("x")", "1", R"(insert_times_us holds "x", which is no insert's time)"},
        {"0", "1", "insert_times_us holds 0, which is no insert's time"},
        {"-5", "1", "insert_times_us holds -5, which is no insert's time"},
        {"1.5", "1", "insert_times_us holds 1.5, which is no insert's time"},
        {"100", "4294967296", "written by a newer blob-insert-bench (format version 4294967296)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        std::ofstream(File("bad.json"), std::ios::binary) << SavedRunJson(R"("bad")", c.times, "", c.version);
        const Finished run = Run({"compare", File("hostile.json"), File("bad.json")});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Contains(run.errors, c.message)) << run.errors;
    }
    // Format version 2 keeps a time a transaction, with its rows.
    const struct {
        std::string units;
        std::string message;
    } refusedUnits[] = {
        {R"("unit_times_us":[100,200],"unit_rows":[1])",
         "unit_rows holds 1 counts for 2 times in unit_times_us"},
        {R"("unit_times_us":[100],"unit_rows":[0])", "unit_rows holds 0, which is no count of rows"},
        {R"("unit_times_us":[0],"unit_rows":[1])", "unit_times_us holds 0, which is no transaction's time"},
    };
    // A run of a few transactions of many rows each: its rows counted, a median ratio and no interval.
    std::ofstream(File("units.json"), std::ios::binary)
        << R"({"program":"blob-insert-bench","format_version":2,"label":"units","unit_times_us":[1000,1200,1100],)"
           R"("unit_rows":[10,10,10]})";
    const Finished units = Run({"compare", File("hostile.json"), File("units.json")});
    ASSERT_EQ(units.exitCode, 0) << units.errors;
    EXPECT_TRUE(Contains(units.out, " 30        110 ")) << units.out;
    EXPECT_TRUE(
        Contains(units.out, "units: 1.82× faster, too few transactions for an interval (3; it takes 20)"))
        << units.out;
    for (const auto& c : refusedUnits) {
        SCOPED_TRACE(c.message);
        std::ofstream(File("bad.json"), std::ios::binary)
            << R"({"program":"blob-insert-bench","format_version":2,"label":"bad",)" + c.units + "}";
        const Finished run = Run({"compare", File("hostile.json"), File("bad.json")});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Contains(run.errors, c.message)) << run.errors;
    }
}

TEST_F(RunnerFaultsTest, CompareOfAMillionInsertsTakesSeconds)
{
    for (const char* name : {"a.json", "b.json"}) {
        std::string times;
        times.reserve(8 * 1000000);
        for (int i = 0; i < 1000000; ++i)
            times +=
                std::to_string(2000 + (std::int64_t{i} * 7919) % 3000 + (name[0] == 'b' ? 100 : 0)) + ",";
        times.pop_back();
        std::ofstream(File(name), std::ios::binary)
            << SavedRunJson(std::string("\"") + name + "\"", times, "");
    }
    const auto started = std::chrono::steady_clock::now();
    const Finished run = Run({"compare", File("a.json"), File("b.json")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Contains(run.out, " 1000000 ")) << run.out;
    // Drawing every insert anew for each of the 2000 resamples took 72 s here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

}  // namespace
