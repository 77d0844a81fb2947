// The runner program, as its user runs it: which Firebird runs (--engine), what the run says of it, and
// databases that another Firebird made.
#include "platform/db/OnDiskStructure.h"
#include "runner/experiment/WorkerMessages.h"
#include "runner/load/MemoryBudget.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/RunnerProgramFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string Runtimes = FIREBIRD_RUNTIMES_DIR;
const std::string Runtime4 = Runtimes + "/4.0.7/firebird/embedded/runtime";
const std::string Runtime5 = Runtimes + "/5.0.4/firebird/embedded/runtime";

QJsonObject ReadJson(const std::string& path)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(path))).object();
}

std::string Text(const QJsonValue& value)
{
    return value.toString().toStdString();
}

// The line of the summary that starts with start.
std::string LineStarting(const std::string& text, const std::string& start)
{
    for (const std::string& line : SplitLines(text))
        if (line.rfind(start, 0) == 0)
            return line;
    return {};
}

// What a process was started with: its arguments, or its environment.
std::string ProcessFile(const fs::path& process, const char* name)
{
    std::string text = ReadFile((process / name).string());
    std::replace(text.begin(), text.end(), '\0', '\n');
    return text;
}

// The processes whose command line holds marker (the path of a test's copy of the program, which an
// experiment starts its workers from too) and whose environment makes them the worker of engine; with
// engine empty, any process whose command line holds marker.
std::vector<pid_t> ProcessesOf(const std::string& marker, const std::string& engine = {})
{
    std::vector<pid_t> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (!Contains(ProcessFile(entry.path(), "cmdline"), marker))
            continue;
        if (engine.empty() ||
            Contains("\n" + ProcessFile(entry.path(), "environ"),
                     "\nBLOB_INSERT_BENCH_WORKER=" + engine + "\n"))
            found.push_back(std::stoi(name));
    }
    return found;
}

// What the program said when started as an experiment's worker of engine over a socket of this
// process's, as an experiment starts one, and handed lines, after which the socket is shut: its answers
// but its signs of life, as read and as decoded, and its exit status.
struct WorkerSaid {
    std::vector<std::string> lines;
    std::vector<WorkerAnswer> answers;
    int status = -1;
};

WorkerSaid RunAsWorker(const std::string& program, const std::string& engine, const Lines& lines)
{
    WorkerSaid said;
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        ADD_FAILURE() << "no socket pair";
        return said;
    }
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    environment.push_back(std::string(WorkerVariable) + "=" + engine);
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(channel[1], STDIN_FILENO);
        ::dup2(channel[1], STDOUT_FILENO);
        ::execve(path.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(channel[1]);
    for (const std::string& line : lines) {
        const std::string sent = line + "\n";
        // A worker that refused its plan is gone, and takes no more.
        if (::send(channel[0], sent.data(), sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sent.size()))
            break;
    }
    ::shutdown(channel[0], SHUT_WR);
    std::string text;
    char buffer[65536];
    pollfd from{channel[0], POLLIN, 0};
    while (::poll(&from, 1, Generously) > 0) {
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    said.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (const std::string& line : SplitLines(text)) {
        const std::optional<WorkerAnswer> answer = DecodeWorkerAnswer(line);
        EXPECT_TRUE(answer) << line;
        if (answer && answer->What != WorkerAnswer::Kind::Alive) {
            said.lines.push_back(line);
            said.answers.push_back(*answer);
        }
    }
    return said;
}

class RunnerEngineChoiceTest : public RunnerProgramTest {
protected:
    // A fresh database made by engine, with a few rows.
    std::string MadeBy(const std::string& engine)
    {
        const std::string file = File("made-by-" + engine + ".fdb");
        const Finished run =
            Run({"--engine", engine, "--database", file, "--create", "--count", "2", "--quiet"});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        return file;
    }
};

TEST_F(RunnerEngineChoiceTest, EachEngineMakesAndMeasuresItsOwnDatabaseAndTheRunSaysWhichRan)
{
    const struct {
        std::string engine;
        std::string pageSize;
        std::string version;
        std::string ods;
        std::string runtime;
    } engines[] = {{"3", "16384", "3.0.", "12.0", ""},
                   {"4", "32768", "4.0.", "13.0", Runtimes + "/4.0.7/firebird/embedded/runtime"},
                   {"5", "32768", "5.0.", "13.1", Runtime5},
                   {Runtime5, "32768", "5.0.", "13.1", Runtime5}};
    for (const auto& e : engines) {
        SCOPED_TRACE(e.engine);
        const std::string file = File("e" + std::to_string(&e - engines) + ".fdb");
        const Finished run =
            Run({"--engine", e.engine, "--database", file, "--create", "--page-size", e.pageSize, "--count",
                 "5", "--json", "e.json", "--plot", "e.png", "--quiet"});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const QJsonObject json = ReadJson(File("e.json"));
        const QJsonObject database = json["database"].toObject();
        EXPECT_EQ(Text(database["server_version"]).rfind(e.version, 0), 0u)
            << Text(database["server_version"]);
        EXPECT_EQ(database["page_size"].toInt(), std::stoi(e.pageSize));
        EXPECT_EQ(Text(database["ods_version"]), e.ods);
        EXPECT_TRUE(Contains(Text(json["client_library"]), "Firebird " + e.version.substr(0, 3)));
        const QJsonObject firebird = json["firebird"].toObject();
        EXPECT_EQ(Text(firebird["choice"]), e.runtime.empty() ? "system" : e.engine);
        EXPECT_EQ(Text(firebird["runtime"]), e.runtime);
        const std::string library = Text(firebird["client_library_file"]);
        EXPECT_EQ(library.rfind(e.runtime.empty() ? "/usr/lib/" : e.runtime + "/libfbclient.so.2", 0), 0u)
            << library;
        // The file's own header page says the same.
        const std::optional<OnDiskStructure> ods = ReadOnDiskStructure(file);
        ASSERT_TRUE(ods);
        EXPECT_EQ(ods->Text(), e.ods);
        const std::string line = LineStarting(run.out, "engine: ");
        EXPECT_TRUE(
            Contains(line, e.runtime.empty() ? "the system's Firebird" : "the runtime in " + e.runtime))
            << run.out;
        EXPECT_TRUE(Contains(line, ", ODS " + e.ods)) << line;
        EXPECT_TRUE(Contains(run.out, "Firebird " + e.version)) << run.out;
    }

    // Firebird 3 makes no page above 16384, and says so before it is asked.
    const Finished tooLarge =
        Run({"--engine", "3", "--database", File("large.fdb"), "--create", "--page-size", "32768"});
    EXPECT_EQ(tooLarge.exitCode, 2);
    EXPECT_TRUE(Contains(tooLarge.errors, "makes page sizes up to 16384, not 32768")) << tooLarge.errors;
}

TEST_F(RunnerEngineChoiceTest, ADatabaseOfAnotherEnginesMakingIsRefusedWithTheEngineThatOpensIt)
{
    const std::string by5 = MadeBy("5");
    const std::string by4 = MadeBy("4");
    const std::string by3 = MadeBy("3");
    const struct {
        std::string engine;
        std::string file;
        std::string firebirdSays;
        std::string weSay;
    } cases[] = {
        {"3", by5, "found 13.1, support 12.",
         by5 + " was made by Firebird 5 (ODS 13.1): --engine 5 opens it"},
        {"4", by5, "found 13.1, support 13.0",
         by5 + " was made by Firebird 5 (ODS 13.1): --engine 5 opens it"},
        {"5", by3, "found 12.0, support 13.1",
         by3 + " was made by Firebird 3 (ODS 12.0): --engine 3 opens it"},
        {"3", by4, "found 13.0, support 12.",
         by4 + " was made by Firebird 4 (ODS 13.0): --engine 4 or --engine 5 opens it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine + " on " + c.file);
        const Finished run = Run({"--engine", c.engine, "--database", c.file, "--count", "1", "--quiet"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Contains(run.errors, "unsupported on-disk structure")) << run.errors;
        EXPECT_TRUE(Contains(run.errors, c.firebirdSays)) << run.errors;
        EXPECT_TRUE(Contains(run.errors, c.weSay)) << run.errors;
    }
    // Firebird 5 opens Firebird 4's files, as they are.
    EXPECT_EQ(Run({"--engine", "5", "--database", by4, "--count", "1", "--quiet"}).exitCode, 0);
    EXPECT_EQ(ReadOnDiskStructure(by4)->Text(), "13.0");

    // --recreate cannot drop what its engine cannot open, and leaves it as it is.
    const auto sizeBefore = fs::file_size(by5);
    const Finished recreate = Run({"--engine", "3", "--database", by5, "--recreate", "--count", "1"});
    EXPECT_EQ(recreate.exitCode, 2);
    EXPECT_TRUE(Contains(recreate.errors, "was left as it is")) << recreate.errors;
    EXPECT_TRUE(Contains(recreate.errors, "--engine 5 opens it")) << recreate.errors;
    EXPECT_EQ(fs::file_size(by5), sizeBefore);
    EXPECT_EQ(ReadOnDiskStructure(by5)->Text(), "13.1");
}

TEST_F(RunnerEngineChoiceTest, AnEngineThatNamesNothingUsableExitsWith2SayingWhatIsMissing)
{
    const TempDir made;
    const auto runtimeWith = [&](const std::string& name, const std::string& libraryFolder) {
        const fs::path folder = fs::path(made.Path()) / name;
        fs::create_directories(folder / libraryFolder);
        fs::copy_file(Runtime5 + "/libfbclient.so.2", folder / libraryFolder / "libfbclient.so.2");
        return folder.string();
    };
    const std::string empty = made.File("empty");
    fs::create_directory(empty);
    // A client alone, as a client-only installation lays it out.
    const std::string clientOnly = runtimeWith("client-only", "lib");
    // The same library, marked for another machine (e_machine, two bytes at 18).
    const std::string otherMachine = runtimeWith("other-machine", "");
    {
        std::fstream library(otherMachine + "/libfbclient.so.2",
                             std::ios::in | std::ios::out | std::ios::binary);
        library.seekp(18);
        library.write("\x03\x00", 2);
    }
    const std::string open = runtimeWith("open-to-all", "");
    fs::permissions(open, fs::perms::all);
    // A firebird.conf that leaves the remote provider out.
    const std::string noRemote = runtimeWith("no-remote", "");
    std::ofstream(noRemote + "/firebird.conf") << "# no servers\nProviders = Engine13\n";

    const std::string file = File("never.fdb");
    ExpectRefused(
        {
            {{"--engine", "6", "--database", file}, "--engine 6: Firebird 6 is not installed in " + Runtimes},
            {{"--engine", "2", "--database", file},
             "--engine is 3, 4, 5 or a Firebird runtime's folder, not 2"},
            {{"--engine", made.File("none"), "--database", file},
             "--engine " + made.File("none") + ": no such folder"},
            {{"--engine", empty, "--database", file},
             "--engine " + empty + ": no Firebird client library in it"},
            {{"--engine", "/dev/null", "--database", file},
             "--engine /dev/null: a character device, not the folder of a Firebird runtime"},
            {{"--engine", otherMachine, "--database", file},
             "libfbclient.so.2 is a library for another kind of machine than this program's"},
            {{"--engine", clientOnly, "--database", file},
             clientOnly +
                 " holds no engine plugin (plugins/libEngine13.so): a client alone reaches servers only"},
            {{"--engine", open, "--database", file},
             "--engine " + open + ": " + open + " is writable by others"},
            {{"--engine", noRemote, "--database", "127.0.0.1:/nowhere/never.fdb"},
             noRemote + "/firebird.conf leaves the Remote provider out of Providers: it reaches no server"},
        },
        2, [&] { EXPECT_FALSE(fs::exists(file)); });
}

TEST_F(RunnerEngineChoiceTest, ARuntimeThatAnotherUserCouldChangeOrTheLoaderCannotLoadIsRefusedNamingWhy)
{
    // One copy of a runtime, ours and closed to others as an installation is; each case spoils one
    // thing of it and puts it back from the original.
    const TempDir made;
    const fs::path runtime = fs::path(made.Path()) / "runtime";
    const auto copy = [](const fs::path& from, const fs::path& to) {
        fs::copy(from, to, fs::copy_options::recursive);
        const auto close = [](const fs::path& path) {
            const bool runs = fs::is_directory(path) ||
                (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
            fs::permissions(path, runs ? fs::perms(0755) : fs::perms(0644));
        };
        close(to);
        if (fs::is_directory(to))
            for (const auto& entry : fs::recursive_directory_iterator(to))
                close(entry.path());
    };
    copy(Runtime5, runtime);
    const auto restore = [&](const std::string& relative) {
        fs::remove_all(runtime / relative);
        if (fs::exists(fs::path(Runtime5) / relative))
            copy(fs::path(Runtime5) / relative, runtime / relative);
    };
    // As installations lay their libraries out: the soname a link to the file of the full version.
    fs::remove(runtime / "libtomcrypt.so.1");
    fs::create_symlink("libtomcrypt.so.1.0.1", runtime / "libtomcrypt.so.1");

    // Libraries made here: one that is not Firebird's, and one that asks for a library that is nowhere.
    const auto build = [&](const std::string& name, const std::string& more) {
        const std::string library = made.File(name);
        const std::string command = "gcc -shared -fPIC -o '" + library + "' " + more + " -x c /dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return library;
    };
    const std::string absent = build("libbench-absent.so.1", "-Wl,-soname,libbench-absent.so.1");
    const std::string notFirebirds = build("not-firebirds.so", "");
    const std::string needsAbsent = build("needs-absent.so", "-Wl,--no-as-needed '" + absent + "'");
    fs::remove(absent);
    const auto placeClient = [&](const std::string& library) {
        fs::copy_file(library, runtime / "libfbclient.so.2", fs::copy_options::overwrite_existing);
        fs::permissions(runtime / "libfbclient.so.2", fs::perms(0755));
    };
    const auto mode = [&](const std::string& relative, int bits) {
        return [=] { fs::permissions(runtime / relative, fs::perms(bits)); };
    };
    const auto link = [&](const std::string& relative, const std::string& target) {
        return [=] {
            fs::remove_all(runtime / relative);
            fs::create_symlink(target, runtime / relative);
        };
    };
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // A name in /tmp that nobody has taken yet, and anyone could.
    const std::string inTmp = "/tmp/" + fs::path(made.Path()).filename().string() + "-libSrp.so";
    const std::string root = runtime.string() + "/";

    const struct {
        std::string touched;
        std::function<void()> spoil;
        std::string said;
    } cases[] = {
        {"firebird.conf", mode("firebird.conf", 0666), root + "firebird.conf is writable by others"},
        {"plugins.conf", mode("plugins.conf", 0664), root + "plugins.conf is writable by group "},
        {"intl", mode("intl", 0777), root + "intl is writable by others"},
        {"plugins/libSrp.so", mode("plugins/libSrp.so", 0757),
         root + "plugins/libSrp.so is writable by others"},
        {"plugins/udr/x.so",
         [&] {
             fs::copy_file(Runtime5 + "/plugins/udr/libudf_compat.so", runtime / "plugins/udr/x.so");
             fs::permissions(runtime / "plugins/udr/x.so", fs::perms(0666));
         },
         root + "plugins/udr/x.so is writable by others"},
        {"firebird.msg",
         [&] { ASSERT_EQ(::chown((runtime / "firebird.msg").c_str(), nobody->pw_uid, -1), 0); },
         root + "firebird.msg belongs to user " + std::to_string(nobody->pw_uid)},
        // The loader takes any library beside the client, through the link that names it.
        {"libtomcrypt.so.1.0.1", mode("libtomcrypt.so.1.0.1", 0757),
         root + "libtomcrypt.so.1 leads to " + root + "libtomcrypt.so.1.0.1, and " + root +
             "libtomcrypt.so.1.0.1 is writable by others"},
        {"plugins/libSrp.so", link("plugins/libSrp.so", inTmp),
         root + "plugins/libSrp.so leads to " + inTmp + ", and /tmp is writable by others"},
        {"intl", link("intl", "/tmp"), root + "intl leads to /tmp, and /tmp is writable by others"},
        {"libfbclient.so.2", [&] { std::ofstream(runtime / "libfbclient.so.2") << "not a library\n"; },
         root + "libfbclient.so.2 is not a shared library"},
        {"libfbclient.so.2", [&] { placeClient(notFirebirds); },
         "its client library cannot be loaded: symbol lookup error: blob-insert-bench: undefined symbol: "},
        {"libfbclient.so.2", [&] { placeClient(needsAbsent); },
         "its client library cannot be loaded: libbench-absent.so.1: cannot open shared object file: No such "
         "file or directory"},
    };
    const std::string file = File("never.fdb");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        c.spoil();
        const Finished run = Run({"--engine", runtime.string(), "--database", file, "--count", "1"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(Contains(run.errors, "--engine " + runtime.string() + ": " + c.said)) << run.errors;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(file));
        restore(c.touched);
    }
    EXPECT_FALSE(fs::exists(inTmp));

    // Put back, the copy runs, on its own client.
    const Finished run = Run({"--engine", runtime.string(), "--database", file, "--create", "--count", "2",
                              "--json", "r.json", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Text(ReadJson(File("r.json"))["firebird"].toObject()["client_library_file"]),
              root + "libfbclient.so.2");
}

TEST_F(RunnerEngineChoiceTest, TheEnvironmentsFirebirdServesTheSystemsEngineAndIsSetAsideForAnother)
{
    const std::string systemRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
    for (const std::string engine : {"3", "5"}) {
        SCOPED_TRACE(engine);
        const std::string file = File("env-" + engine + ".fdb");
        const Finished run =
            Run({"--engine", engine, "--database", file, "--create", "--count", "2", "--json", "env.json"},
                {{"FIREBIRD", systemRoot}});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const QJsonObject firebird = ReadJson(File("env.json"))["firebird"].toObject();
        EXPECT_EQ(Text(firebird["firebird_variable"]), systemRoot);
        const bool system = engine == "3";
        EXPECT_EQ(firebird["firebird_variable_used"].toBool(), system);
        EXPECT_TRUE(Contains(LineStarting(run.out, "engine: "),
                             system ? ", FIREBIRD=" + systemRoot + " from the environment"
                                    : ", the environment's FIREBIRD=" + systemRoot + " set aside"))
            << run.out;
        EXPECT_EQ(ReadOnDiskStructure(file)->Text(), system ? "12.0" : "13.1");
    }
}

TEST_F(RunnerEngineChoiceTest, ALibraryPathToAnotherFirebirdIsRefusedForTheSystemsAndPassedOverForAnEngine)
{
    // Firebird 4's client loads only with the set-up's libtommath.so.0 on the path too. With FIREBIRD
    // naming the runtime as well, the other client finds its engine and would make the run on it.
    const std::string compat = Runtimes + "/compat";
    const struct {
        std::string libraryPath;
        std::string firebird;
        std::string major;
        std::string client;
    } others[] = {{Runtime4 + ":" + compat, Runtime4, "4", Runtime4 + "/libfbclient.so.2"},
                  {Runtime5, Runtime5, "5", Runtime5 + "/libfbclient.so.2"},
                  {Runtime5, "", "5", Runtime5 + "/libfbclient.so.2"}};
    const Lines experiment{"--blocks", "1", "--block-rows", "2", "--dir", File("cells")};
    const auto withExperiment = [&](Lines arguments) {
        arguments.insert(arguments.end(), experiment.begin(), experiment.end());
        return arguments;
    };
    const struct {
        std::string what;
        Lines arguments;
        std::map<std::string, std::string> environment;
    } runs[] = {
        {"a single run", {"--database", File("single.fdb"), "--create", "--count", "2"}, {}},
        {"an experiment across engines", withExperiment({"--vary", "engine=3,5"}), {}},
        {"an experiment on the system's", withExperiment({"--vary", "page-size=4096,8192"}), {}},
        // A worker is what an experiment starts over a socket of its own: the variable alone is an
        // ordinary run's, refused as one.
        {"a worker's variable", withExperiment({"--vary", "engine=3,5"}), {{"BLOB_INSERT_BENCH_WORKER", "3"}}},
    };
    for (const auto& other : others)
        for (const auto& run : runs) {
            SCOPED_TRACE(run.what + " with LD_LIBRARY_PATH=" + other.libraryPath +
                         " FIREBIRD=" + other.firebird);
            std::map<std::string, std::string> environment = run.environment;
            environment["LD_LIBRARY_PATH"] = other.libraryPath;
            if (!other.firebird.empty())
                environment["FIREBIRD"] = other.firebird;
            QProcess process;
            Start(process, run.arguments, environment);
            // A run that took the variable for a worker's would wait for requests.
            process.closeWriteChannel();
            const Finished refused = Finish(process, std::chrono::milliseconds(Generously));
            EXPECT_EQ(refused.exitCode, 2);
            EXPECT_TRUE(Contains(refused.errors, "--engine 3: the program loaded " + other.client + " (LI-V"))
                << refused.errors;
            EXPECT_TRUE(Contains(refused.errors,
                                 "Firebird " + other.major + "'s client, not the system's Firebird 3's"))
                << refused.errors;
            EXPECT_EQ(refused.out, "");
            EXPECT_FALSE(fs::exists(File("single.fdb")));
            EXPECT_FALSE(fs::exists(File("cells")));
        }

    // The engine's restart puts its runtime before the environment's path; a path that holds no
    // client leaves the system's its own.
    const struct {
        std::string engine;
        std::string libraryPath;
        std::string ods;
        std::string client;
    } runsOn[] = {{"5", Runtime4 + ":" + compat, "13.1", Runtime5 + "/libfbclient.so.2"},
                  {"4", Runtime5, "13.0", Runtime4 + "/libfbclient.so.2"},
                  {"3", compat, "12.0", "/usr/lib/"}};
    for (const auto& on : runsOn) {
        SCOPED_TRACE("--engine " + on.engine + " with LD_LIBRARY_PATH=" + on.libraryPath);
        const std::string file = File("on-" + on.engine + ".fdb");
        const Finished run =
            Run({"--engine", on.engine, "--database", file, "--create", "--count", "2", "--json", "on.json"},
                {{"LD_LIBRARY_PATH", on.libraryPath}});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(ReadOnDiskStructure(file)->Text(), on.ods);
        const std::string library =
            Text(ReadJson(File("on.json"))["firebird"].toObject()["client_library_file"]);
        EXPECT_EQ(library.rfind(on.client, 0), 0u) << library;
    }
}

TEST_F(RunnerEngineChoiceTest, AnExperimentAcrossEnginesRunsEachEnginesCellsInAProcessOfItsOwn)
{
    const std::string cells = File("cells");
    const Finished run =
        Run({"--vary", "engine=3,5", "--vary", "page-size=8192,16384", "--blocks", "3", "--block-rows", "4",
             "--dir", cells, "--keep", "--json", "e.json", "--plot", "e.png"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Lines out = SplitLines(run.out);
    ASSERT_GE(out.size(), 6u) << run.out;
    EXPECT_EQ(out[0], "--- 4 cells, 3 blocks of 4 rows a client, interleaved ---");
    for (std::size_t i = 0; i < 4; ++i) {
        const char* names[] = {"engine=3 page-size=8192 ", "engine=3 page-size=16384 ",
                               "engine=5 page-size=8192 ", "engine=5 page-size=16384 "};
        EXPECT_EQ(out[2 + i].rfind(names[i], 0), 0u) << run.out;
        EXPECT_TRUE(Contains(out[2 + i], "     12 ")) << out[2 + i];
    }
    // Each cell's database was made by its own engine, with its page size.
    std::map<std::string, std::string> odsByCell;
    for (const auto& entry : fs::directory_iterator(cells)) {
        const std::string name = entry.path().filename().string();
        const std::optional<OnDiskStructure> ods = ReadOnDiskStructure(entry.path().string());
        ASSERT_TRUE(ods) << name;
        odsByCell[name.substr(name.find("-cell") + 1)] = ods->Text();
    }
    EXPECT_EQ(odsByCell,
              (std::map<std::string, std::string>{{"cell1-engine=3_page-size=8192.fdb", "12.0"},
                                                  {"cell2-engine=3_page-size=16384.fdb", "12.0"},
                                                  {"cell3-engine=5_page-size=8192.fdb", "13.1"},
                                                  {"cell4-engine=5_page-size=16384.fdb", "13.1"}}));
    const Finished compared = Run({"compare", File("e.json")});
    EXPECT_EQ(compared.exitCode, 0) << compared.errors;
    EXPECT_TRUE(Contains(compared.out, "cell.engine: 3 | 3 | 5 | 5")) << compared.out;
    EXPECT_TRUE(Contains(compared.out, "database.ods_version: 12.0 | 12.0 | 13.1 | 13.1")) << compared.out;
    EXPECT_TRUE(ProcessesOf(program_).empty());

    // A cell that its engine cannot make, and an engine that is not there, exit 2 before a row is made;
    // what was made is gone. The engine is named as the command line gave it.
    ExpectRefused(
        {{{"--vary", "engine=3,5", "--page-size", "32768", "--blocks", "1", "--dir", File("refused")},
          "makes page sizes up to 16384, not 32768"},
         {{"--vary", "engine=3,6", "--blocks", "1", "--dir", File("refused")},
          "blob-insert-bench: --vary engine=6: Firebird 6 is not installed in " + Runtimes},
         {{"--vary", "engine=5," + File("none"), "--blocks", "1", "--dir", File("refused")},
          "blob-insert-bench: --vary engine=" + File("none") + ": no such folder"}},
        2, [&] { EXPECT_TRUE(Listing(File("refused")).empty()); });
}

TEST_F(RunnerEngineChoiceTest, AWorkerTakesItsPlanFromItsChannelAloneAndNeverSaysWhatItWasSent)
{
    const std::string password = "w0rker-pa55";
    WorkerPlan plan;
    plan.Plan.Cells.resize(2);
    plan.SetUp.Target.Connection = {"", "", "SYSDBA", password};
    const std::string planLine = EncodeWorkerPlan(plan);
    const std::string version = "\"version\":" + std::to_string(WorkerMessagesVersion);
    ASSERT_TRUE(Contains(planLine, version)) << planLine;
    std::string otherVersion = planLine;
    otherVersion.replace(otherVersion.find(version), version.size(), "\"version\":1");
    // The system's library, where the plan names Firebird 5 as the experiment found it.
    WorkerPlan onFive = plan;
    onFive.Engine = {EngineChoice::Kind::Installed, 5, ""};
    onFive.Runtime = FirebirdRuntime{Runtime5, Runtime5, Runtime5 + "/libfbclient.so.2", "", true};
    const std::string garbage = "{\"message\":\"make\",\"password\":\"" + password + "\"}";

    const struct {
        std::string what;
        Lines sent;
        std::vector<std::pair<WorkerAnswer::Kind, std::string>> answers;
    } cases[] = {
        {"no plan", {garbage}, {{WorkerAnswer::Kind::Failed, "the experiment's first message is no plan"}}},
        {"a plan of another version",
         {otherVersion},
         {{WorkerAnswer::Kind::Failed,
           "the experiment's plan is of version 1 of the worker messages, not " +
               std::to_string(WorkerMessagesVersion)}}},
        {"another engine than the plan's",
         {EncodeWorkerPlan(onFive)},
         {{WorkerAnswer::Kind::Failed, "--vary engine=5: the program loaded /usr/lib/"}}},
        {"the plan, then what is no request",
         {planLine, garbage, EncodeWorkerRequest({WorkerRequest::Kind::Make, 2, "", File("c.fdb")}),
          EncodeWorkerRequest({WorkerRequest::Kind::End})},
         {{WorkerAnswer::Kind::PlanTaken, ""},
          {WorkerAnswer::Kind::Failed, "the experiment sent what is no request"},
          {WorkerAnswer::Kind::Failed, "the plan has no cell 3"},
          {WorkerAnswer::Kind::Outcomes, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WorkerSaid said = RunAsWorker(program_, "3", c.sent);
        EXPECT_EQ(said.status, c.answers.back().first == WorkerAnswer::Kind::Outcomes ? 0 : 1);
        ASSERT_EQ(said.answers.size(), c.answers.size());
        // The first answer says the worker's version of the messages, whether it takes the plan or not.
        EXPECT_EQ(said.answers.front().Version, WorkerMessagesVersion);
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            EXPECT_EQ(said.answers[i].What, c.answers[i].first) << said.lines[i];
            EXPECT_EQ(said.answers[i].Failure.rfind(c.answers[i].second, 0), 0u) << said.lines[i];
            EXPECT_FALSE(Contains(said.lines[i], password)) << said.lines[i];
        }
    }
    EXPECT_FALSE(fs::exists(File("c.fdb")));
}

TEST_F(RunnerEngineChoiceTest, CtrlCEndsAnExperimentAcrossEnginesInOrder)
{
    ASSERT_EQ(Run({"--vary", "engine=3,5", "--blocks", "4", "--block-rows", "10", "--json", "whole.json"}).exitCode,
              0);
    const QJsonArray whole = ReadJson(File("whole.json"))["cells"].toArray();
    const std::string cells = File("cells");
    std::vector<std::string> command{program_, "--vary", "engine=3,5", "--blocks", "500",   "--block-rows",
                                     "10",     "--dir",  cells,        "--json",   "e.json"};
    PseudoTerminal terminal(command, folder_.Path(), {{"ISC_USER", "SYSDBA"}, {"ISC_PASSWORD", "x"}});
    ASSERT_TRUE(terminal.WaitFor("the first block took", std::chrono::milliseconds(Generously)))
        << terminal.Output();
    // The terminal's Ctrl+C reaches the experiment alone, which ends its workers in order.
    const std::vector<pid_t> workers = ProcessesOf(program_, "5");
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_EQ(::getpgid(workers.front()), workers.front());
    terminal.Type("\x03");
    const std::optional<int> status = terminal.WaitForEnd(std::chrono::milliseconds(Generously));
    ASSERT_TRUE(status.has_value()) << terminal.Output();
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << terminal.Output();
    EXPECT_TRUE(Contains(terminal.Output(), "interleaved, interrupted ---")) << terminal.Output();
    const QJsonObject saved = ReadJson(File("e.json"));
    EXPECT_TRUE(saved["interrupted"].toBool());
    // The engine counters cover the blocks counted, not the one that the stop cut short.
    for (const int cell : {0, 1}) {
        const QJsonValue writes = saved["cells"].toArray()[cell].toObject()["page_writes_per_insert"];
        ASSERT_TRUE(writes.isDouble()) << cell;
        EXPECT_NEAR(writes.toDouble(), whole[cell]["page_writes_per_insert"].toDouble(), 0.5) << cell;
    }
    EXPECT_TRUE(Listing(cells).empty());
    EXPECT_TRUE(ProcessesOf(program_).empty());
}

// The workers, which hold the cells' databases, end before the clean-up removes them.
TEST_F(RunnerEngineChoiceTest, ASecondSignalDuringTheCleanUpOfAnExperimentAcrossEnginesLeavesNothing)
{
    ExpectASecondSignalLeavesNothing({"--vary", "engine=3,5", "--blocks", "10000", "--block-rows", "10"}, 2);
}

TEST_F(RunnerEngineChoiceTest, AWorkerThatDiesOrFallsSilentEndsTheExperimentInOrderAndIsNamed)
{
    // The other cells' page writes a row, over an experiment that nothing broke off.
    ASSERT_EQ(Run({"--vary", "engine=3,4,5", "--blocks", "4", "--block-rows", "10", "--json", "whole.json"})
                  .exitCode,
              0);
    const QJsonArray whole = ReadJson(File("whole.json"))["cells"].toArray();
    // A signal is a worker's failure, whatever it says after it: the experiment stops a worker over
    // the pipe, never by a signal.
    const struct {
        int signal;
        std::string said;
    } cases[] = {{SIGKILL, "was killed by signal 9 (Killed)"},
                 {SIGTERM, "was killed by signal 15 (Terminated)"},
                 {SIGINT, "was killed by signal 2 (Interrupt)"},
                 {SIGSTOP, "said nothing for 10 s, and was killed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const std::string cells = File("cells-" + std::to_string(c.signal));
        const std::string json = "e-" + std::to_string(c.signal) + ".json";
        QProcess process;
        Start(process, {"--vary", "engine=3,4,5", "--blocks", "500", "--block-rows", "10", "--dir", cells,
                        "--json", json});
        // Once the blocks have begun.
        std::string early;
        process.setReadChannel(QProcess::StandardError);
        while (!Contains(early, "the first block took") && process.waitForReadyRead(Generously))
            early += process.readAllStandardError().toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::vector<pid_t> workers = ProcessesOf(program_, "4");
        ASSERT_EQ(workers.size(), 1u) << early;
        ::kill(workers.front(), c.signal);
        const Finished run = Finish(process, std::chrono::milliseconds(Generously));
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        const std::string failure =
            "the worker of engine=4 (process " + std::to_string(workers.front()) + ") " + c.said;
        EXPECT_TRUE(Contains(early + run.errors, failure)) << early << run.errors;
        // What the other engines' cells measured is kept: the blocks before the failure.
        const Lines out = SplitLines(run.out);
        ASSERT_GE(out.size(), 6u) << run.out;
        EXPECT_EQ(out[0].rfind("--- 3 cells, ", 0), 0u) << run.out;
        EXPECT_FALSE(Contains(out[0], "interrupted")) << run.out;
        EXPECT_EQ(out[2].rfind("engine=3 ", 0), 0u) << run.out;
        EXPECT_FALSE(Contains(out[2], "engine=3       0 ")) << run.out;
        EXPECT_EQ(out[3].rfind("engine=4       0 ", 0), 0u) << run.out;
        EXPECT_TRUE(Contains(run.out, "engine=4: no figures, its worker failed")) << run.out;
        const QJsonObject saved = ReadJson(File(json));
        EXPECT_FALSE(saved["interrupted"].toBool());
        EXPECT_EQ(Text(saved["failure"]), failure);
        const QJsonArray figures = saved["cells"].toArray();
        ASSERT_EQ(figures.size(), 3);
        EXPECT_EQ(Text(figures[1]["failure"]), failure);
        // The survivors' engine counters cover the blocks counted, as an unbroken run's do.
        for (const int cell : {0, 2}) {
            ASSERT_TRUE(figures[cell]["page_writes_per_insert"].isDouble()) << cell;
            EXPECT_NEAR(figures[cell]["page_writes_per_insert"].toDouble(),
                        whole[cell]["page_writes_per_insert"].toDouble(), 0.5)
                << cell;
        }
        EXPECT_TRUE(Listing(cells).empty());
        EXPECT_TRUE(ProcessesOf(program_).empty());
    }
}

TEST_F(RunnerEngineChoiceTest, AnExperimentAcrossEnginesHoldsItsRecordsOnceAndItsWorkersABlocksAtMost)
{
    // 200,000 quick inserts a cell: empty blobs, in batches.
    constexpr std::uint64_t Blocks = 20;
    constexpr std::uint64_t BlockRows = 10000;
    const std::string cells = File("cells");
    QProcess process;
    Start(process, {"--vary", "engine=4,5", "--batch", "1000", "--blob-size", "0", "--blocks",
                    std::to_string(Blocks), "--block-rows", std::to_string(BlockRows), "--dir", cells, "--quiet"});
    // Each worker's peak as long as it lives: a lower bound of its true one.
    std::map<pid_t, std::uint64_t> workerPeaks;
    while (!process.waitForFinished(20))
        for (const char* engine : {"4", "5"})
            for (const pid_t worker : ProcessesOf(program_, engine)) {
                const std::string status = ReadFile("/proc/" + std::to_string(worker) + "/status");
                const std::size_t at = status.find("VmHWM:");
                if (at != std::string::npos)
                    workerPeaks[worker] = std::max<std::uint64_t>(workerPeaks[worker],
                                                                  std::stoull(status.substr(at + 6)) * 1024);
            }
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(workerPeaks.size(), 2u);
    // A worker holds its cell's client, payload and a block's records at most.
    for (const auto& [worker, peak] : workerPeaks)
        EXPECT_LE(peak, MemoryBudget::BytesOfTheProcess + MemoryBudget::BytesPerClient +
                      BlockRows * MemoryBudget::BytesPerInsert)
            << worker;
    // The largest of the experiment's processes (they are all waited for): the experiment itself,
    // within what its budget counts for it.
    rusage children{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LE(static_cast<std::uint64_t>(children.ru_maxrss) * 1024,
              MemoryBudget::BytesOfTheProcess + 2 * Blocks * BlockRows * MemoryBudget::BytesPerInsert);
}

TEST_F(RunnerEngineChoiceTest, AnExperimentsServerCellsOfAnotherEngineGoThroughItsClientLibrary)
{
    const std::optional<TestServer> server = TestServer::FromEnvironment();
    if (!server)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    const Finished run = Run({"--vary", "engine=3,5", "--vary", "mode=embedded,server", "--server",
                              server->server, "--server-dir", server->folder, "--blocks", "2", "--block-rows",
                              "3", "--dir", File("cells"), "--json", "e.json"},
                             {{"ISC_USER", server->user}, {"ISC_PASSWORD", server->password}});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Contains(run.out, "engine=5 mode=server ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "there the\nengine is the client library's")) << run.out;
    // The server's own Firebird is the one that this machine's server runs.
    const QJsonArray cells = ReadJson(File("e.json"))["cells"].toArray();
    ASSERT_EQ(cells.size(), 4);
    EXPECT_EQ(Text(cells[3]["cell"]["engine"]), "5");
    EXPECT_EQ(Text(cells[3]["database"]["server_version"]).rfind("3.0.", 0), 0u);
    EXPECT_EQ(Text(cells[2]["database"]["server_version"]).rfind("5.0.", 0), 0u);
    for (const std::string& file : Listing(server->folder))
        EXPECT_EQ(file.find("-cell"), std::string::npos) << file;
}

}  // namespace
