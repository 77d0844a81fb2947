#include "lib/LIB_VIRNO_UTILS.h"
#include "platform/EInOutError.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFiles.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The message of writer's line number: lengths from a few bytes to more than one pipe or page
// buffer holds, with a filling that tells the line's number, so that a line cut or mixed with
// another's shows.
std::string MessageOf(int writer, int number)
{
    const std::size_t fill = number % 9 == 0 ? 70000 : static_cast<std::size_t>(number * 37 % 300);
    return "writer " + std::to_string(writer) + " line " + std::to_string(number) + " " +
        std::string(fill, static_cast<char>('a' + number % 26));
}

bool IsStamp(const std::string& text)
{
    if (text.size() != 17 || text[8] != ' ' || text[11] != ':' || text[14] != ':')
        return false;
    for (std::size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 13, 15, 16})
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// What a writer process reports through its pipe: lines written, and failures by error number.
struct WriterReport {
    int written = 0;
    std::map<int, int> failures;
};

TEST(LogStressTest, TwoProcessesWritingTheSameLogKeepEveryLineWhole)
{
    constexpr int Writers = 2;
    constexpr int LinesEach = 200;
    const TempDir folder;
    const std::string log = folder.File("shared.log");

    // Both writers wait at the start until the parent lets them go at once.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<std::pair<pid_t, int>> writers;
    for (int writer = 0; writer < Writers; ++writer) {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            ::close(report[0]);
            char go;
            (void)::read(start[0], &go, 1);
            WriterReport result;
            for (int number = 0; number < LinesEach; ++number) {
                try {
                    WriteLogFile(log, MessageOf(writer, number));
                    ++result.written;
                } catch (const EInOutError& error) {
                    ++result.failures[error.ErrorCode()];
                }
                // A pause between lines, as a program that logs as it goes makes them, lets the other
                // writer in: a writer that holds on to the lock all the time would keep it out.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            std::string text = std::to_string(result.written);
            for (const auto& [code, count] : result.failures)
                text += " " + std::to_string(code) + ":" + std::to_string(count);
            // _exit: the child's copies of the test's objects must not clean up what the parent uses.
            const bool sent =
                ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::_exit(sent ? 0 : 1);
        }
        ::close(report[1]);
        writers.emplace_back(child, report[0]);
    }
    ::close(start[0]);
    ::close(start[1]);

    std::vector<int> written;
    for (const auto& [child, report] : writers) {
        std::string text;
        char buffer[256];
        for (ssize_t count; (count = ::read(report, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(count));
        ::close(report);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer died: " << text;
        std::istringstream fields(text);
        int count = 0;
        fields >> count;
        written.push_back(count);
        // A writer may lose the race for the lock only as the other writer's lock refuses it.
        for (std::string failure; fields >> failure;)
            EXPECT_EQ(failure.substr(0, failure.find(':')), std::to_string(EInOutError::SharingViolation))
                << text;
    }

    const std::string content = ReadFile(log);
    ASSERT_TRUE(content.ends_with("\r\n"));
    std::map<int, std::vector<int>> numbersOf;
    std::size_t lines = 0;
    // How often the file changes from one writer's line to the other's: how much they overlapped.
    int turns = 0;
    int previousWriter = -1;
    for (std::size_t begin = 0; begin < content.size();) {
        const std::size_t end = content.find("\r\n", begin);
        const std::string line = content.substr(begin, end - begin);
        begin = end + 2;
        ++lines;
        SCOPED_TRACE("line " + std::to_string(lines) + ": " + line.substr(0, 60));
        ASSERT_GT(line.size(), 19u);
        EXPECT_TRUE(IsStamp(line.substr(0, 17)));
        ASSERT_EQ(line.substr(17, 2), "--");
        int writer = -1;
        int number = -1;
        ASSERT_EQ(std::sscanf(line.c_str() + 19, "writer %d line %d ", &writer, &number), 2);
        ASSERT_TRUE(writer >= 0 && writer < Writers && number >= 0 && number < LinesEach);
        EXPECT_EQ(line.substr(19), MessageOf(writer, number));
        numbersOf[writer].push_back(number);
        turns += previousWriter >= 0 && writer != previousWriter;
        previousWriter = writer;
    }
    // Each writer's lines are there once each, in the order it wrote them.
    for (int writer = 0; writer < Writers; ++writer) {
        const std::vector<int>& numbers = numbersOf[writer];
        EXPECT_EQ(static_cast<int>(numbers.size()), written[static_cast<std::size_t>(writer)]);
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
        EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
    }
    RecordProperty("LinesWritten", static_cast<int>(lines));
    RecordProperty("WriterTurns", turns);
}

// The outcome of one run of the built program: "exit <code>: <standard error>", "signal <number>",
// or "still running" when it did not end within a minute (it is killed then).
std::string RunProgram(const std::string& program)
{
    int errors[2];
    if (::pipe(errors) != 0)
        return "no pipe";
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, errors[0]);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(errors[1]);
    if (spawned != 0) {
        ::close(errors[0]);
        return "not started";
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ::close(errors[0]);
        return "still running";
    }
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = ::read(errors[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    ::close(errors[0]);
    if (!WIFEXITED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status)) + ": " + text;
}

// With no settings file the data module logs at once while it is constructed, so a log that cannot
// be written ends the program right there, before its window, with the failure on standard error.
// (A folder in the log's place is StartUpTest's case.)
TEST(LogStressTest, ALogThatCannotBeWrittenAtStartUpEndsTheProgramWithExitCode1AndTheReason)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& log)> prepare;
        bool unprivileged;
        std::string reason;
    };
    int holder = -1;
    const Case cases[] = {
        {"held by another writer",
         [&](const std::string& log) {
             holder = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
             ::flock(holder, LOCK_EX);
         },
         false, "Blobinserttest: I/O error 32\n"},
        {"on a full disk", [](const std::string& log) { fs::create_symlink("/dev/full", log); }, false,
         "Blobinserttest: Disk full\n"},
        {"read-only",
         [](const std::string& log) {
             std::ofstream(log) << "earlier line\r\n";
             fs::permissions(log, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         true, "Blobinserttest: File access denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir folder;
        // Nobody must reach the program in the folder for the unprivileged case.
        fs::permissions(folder.Path(),
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
        const std::string program = folder.File("BlobInsertTest");
        fs::copy_file(BLOB_INSERT_TEST_PROGRAM, program);
        c.prepare(folder.File("BlobInsertTest.log"));
        const std::string outcome =
            c.unprivileged ? RunUnprivileged([&] { return RunProgram(program); }) : RunProgram(program);
        EXPECT_EQ(outcome.substr(0, 8), "exit 1: ") << outcome;
        EXPECT_NE(outcome.find(c.reason), std::string::npos) << outcome;
        if (holder >= 0) {
            ::close(holder);
            holder = -1;
        }
    }
}

}  // namespace
