#include "lib/LIB_VIRNO_UTILS.h"

#include "platform/EInOutError.h"
#include "platform/LocalClock.h"
#include "platform/LockedTextFile.h"
#include "platform/ProgramPath.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

const LocalDateTime Moment{2024, 3, 5, 19, 8, 9};
const std::string Stamp = "20240305 19:08:09--";
const std::string OldLines = "20240101 00:00:00--older line\r\n20240102 00:00:00--old line\r\n";

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The outcome of a call as text: "ok", or the input/output error's number and message.
std::string Outcome(const std::function<void()>& call)
{
    try {
        call();
        return "ok";
    } catch (const EInOutError& error) {
        return std::to_string(error.ErrorCode()) + " " + error.Message();
    }
}

// Another process that locks the file as a writer, and keeps the lock until the test lets go. Then,
// still holding it, the process appends its own line and closes the file.
class LockHolder {
public:
    LockHolder(const std::string& path, const std::string& line)
    {
        int toChild[2];
        int toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            int status = 1;
            try {
                LockedTextFile file(path);
                char command = 0;
                if (::write(toParent[1], "L", 1) == 1) {
                    // A pause command lets go a moment after it arrives; a closed pipe lets go at once.
                    if (::read(toChild[0], &command, 1) == 1 && command == 'p')
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    file.Write(line);
                    file.Close();
                    status = 0;
                }
            } catch (...) {
            }
            ::_exit(status);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        toChild_ = toChild[1];
        fromChild_ = toParent[0];
    }
    ~LockHolder()
    {
        if (toChild_ >= 0)
            Finish();
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool WaitUntilLocked() const
    {
        char signal = 0;
        return ::read(fromChild_, &signal, 1) == 1 && signal == 'L';
    }
    // The lock goes a moment later, while the test is already waiting for it.
    void LetGoSoon() const { ASSERT_EQ(::write(toChild_, "p", 1), 1); }
    // Lets go now (unless asked before) and returns whether the holder wrote its line and ended well.
    bool Finish()
    {
        ::close(toChild_);
        ::close(fromChild_);
        toChild_ = fromChild_ = -1;
        int status = 0;
        return ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_;
    int toChild_ = -1;
    int fromChild_ = -1;
};

class LIB_VIRNO_UTILS_Test : public testing::Test {
protected:
    void SetUp() override
    {
        // Open to everyone, so that a child running as nobody can create files in it.
        fs::permissions(dir_.Path(), fs::perms::all);
        SetLocalClockForTesting([] { return Moment; });
    }
    void TearDown() override { SetLocalClockForTesting({}); }

    const TempDir dir_;
};

TEST_F(LIB_VIRNO_UTILS_Test, AppendsToTheFileWhateverStateItIsIn)
{
    const std::string line = Stamp + "new line\r\n";
    struct Case {
        const char* name;
        std::optional<std::string> before;  // no file when empty
        fs::perms mode;
        const char* fileName;
        std::string outcome;
        std::optional<std::string> after;  // no file when empty
    };
    const Case cases[] = {
        {"no file yet", std::nullopt, fs::perms::none, "new.log", "ok", line},
        {"existing lines kept", OldLines, fs::perms::all, "lines.log", "ok", OldLines + line},
        {"read-only file", OldLines, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
         "readonly.log", "5 File access denied", OldLines},
        {"write-only file kept", OldLines,
         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, "writeonly.log", "ok",
         OldLines + line},
        {"folder missing", std::nullopt, fs::perms::none, "missing/new.log", "3 Invalid filename",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir_.File(c.fileName);
        if (c.before) {
            WriteFile(path, *c.before);
            fs::permissions(path, c.mode);
        }
        // Root passes every permission check, so the call runs as nobody.
        EXPECT_EQ(RunUnprivileged([&] { return Outcome([&] { WriteLogFile(path, "new line"); }); }),
                  c.outcome);
        if (c.after) {
            // The write-only file must become readable for the check, also when the test is no root.
            fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
            EXPECT_EQ(ReadFile(path), *c.after);
        } else {
            EXPECT_FALSE(fs::exists(path));
        }
    }
}

TEST_F(LIB_VIRNO_UTILS_Test, SecondWriterWaitsForTheLock)
{
    const auto path = dir_.File("shared.log");
    LockHolder holder(path, "holder's line\r\n");
    ASSERT_TRUE(holder.WaitUntilLocked());
    holder.LetGoSoon();

    EXPECT_EQ(Outcome([&] { WriteLogFile(path, "waiter's line"); }), "ok");
    EXPECT_TRUE(holder.Finish());
    // The holder wrote its line only after the call had begun, so the call's line coming second shows
    // that the call waited for the lock.
    EXPECT_EQ(ReadFile(path), "holder's line\r\n" + Stamp + "waiter's line\r\n");
}

TEST_F(LIB_VIRNO_UTILS_Test, SecondWriterGivesUpWhenTheLockIsHeldLonger)
{
    const auto path = dir_.File("shared.log");
    LockHolder holder(path, "holder's line\r\n");
    ASSERT_TRUE(holder.WaitUntilLocked());

    // The holder lets go only when told after the call has returned, so the lock outlasts any wait.
    EXPECT_EQ(Outcome([&] { WriteLogFile(path, "waiter's line"); }), "32 I/O error 32");
    EXPECT_TRUE(holder.Finish());
    EXPECT_EQ(ReadFile(path), "holder's line\r\n");
}

TEST_F(LIB_VIRNO_UTILS_Test, FormatsTheLine)
{
    struct Case {
        const char* name;
        LocalDateTime time;
        std::string msg;
        std::string expected;
    };
    const Case cases[] = {
        {"empty message", Moment, "", "20240305 19:08:09--\r\n"},
        {"CR LF in the message continues unstamped", Moment, "first\r\nsecond",
         "20240305 19:08:09--first\r\nsecond\r\n"},
        {"just after midnight", {2024, 1, 1, 0, 0, 1}, "m", "20240101 00:00:01--m\r\n"},
        {"1 p.m.", {2024, 7, 15, 13, 0, 0}, "m", "20240715 13:00:00--m\r\n"},
        {"single digits zero-padded", {2024, 3, 5, 7, 8, 9}, "m", "20240305 07:08:09--m\r\n"},
        {"last second of a year", {2023, 12, 31, 23, 59, 59}, "m", "20231231 23:59:59--m\r\n"},
        {"message bytes unchanged", Moment, "接続失敗 %d %s \\ \t\0\xff--"s,
         "20240305 19:08:09--接続失敗 %d %s \\ \t\0\xff--\r\n"s},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir_.File("line" + std::to_string(index++) + ".log");
        SetLocalClockForTesting([&] { return c.time; });
        WriteLogFile(path, c.msg);
        const auto content = ReadFile(path);
        EXPECT_EQ(content, c.expected);
        EXPECT_EQ(content.find("--"), 17u);
    }
}

TEST_F(LIB_VIRNO_UTILS_Test, ReadsTheClockOnlyOnceTheFileIsOpen)
{
    const auto path = dir_.File("new.log");
    std::vector<bool> fileExisted;
    SetLocalClockForTesting([&] {
        fileExisted.push_back(FileExists(path));
        return Moment;
    });
    WriteLogFile(path, "m");
    EXPECT_EQ(fileExisted, std::vector<bool>{true});

    fileExisted.clear();
    EXPECT_THROW(WriteLogFile(dir_.File("missing/new.log"), "m"), EInOutError);
    EXPECT_TRUE(fileExisted.empty());
}

// A time zone nine hours off UTC with no daylight saving, so that a stamp in UTC would show.
TEST_F(LIB_VIRNO_UTILS_Test, StampsTheLocalTimeOfTheSystemClock)
{
    SetLocalClockForTesting({});
    const char* const oldZone = std::getenv("TZ");
    const std::optional<std::string> savedZone = oldZone ? std::optional<std::string>(oldZone) : std::nullopt;
    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    const auto localStamp = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y%m%d %H:%M:%S", &local);
        return std::string(text);
    };

    const auto path = dir_.File("real.log");
    const auto before = localStamp();
    WriteLogFile(path, "m");
    const auto after = localStamp();

    if (savedZone)
        ::setenv("TZ", savedZone->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();

    const auto content = ReadFile(path);
    ASSERT_EQ(content.size(), 17u + 5u) << content;
    // The stamps have a fixed width, so their text order is their time order.
    const auto stamp = content.substr(0, 17);
    EXPECT_LE(before, stamp);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(content.substr(17), "--m\r\n");
}

TEST_F(LIB_VIRNO_UTILS_Test, ErrorNumbersCarryTheirTexts)
{
    struct Case {
        int errorCode;
        const char* text;
    };
    const Case cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {32, "I/O error 32"},
        {0, "I/O error 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorCode);
        const EInOutError error(c.errorCode);
        EXPECT_EQ(error.ErrorCode(), c.errorCode);
        EXPECT_EQ(error.Message(), c.text);
    }
}

TEST_F(LIB_VIRNO_UTILS_Test, OperatingSystemErrorsMapOntoTheErrorNumbers)
{
    struct Case {
        int errnoValue;
        int errorCode;
        std::string text;
    };
    const Case cases[] = {
        {ENOENT, 3, "Invalid filename"},
        {ENOTDIR, 3, "Invalid filename"},
        {ENAMETOOLONG, 3, "Invalid filename"},
        {EACCES, 5, "File access denied"},
        {EPERM, 5, "File access denied"},
        {EROFS, 5, "File access denied"},
        {EISDIR, 5, "File access denied"},
        {EMFILE, 4, "Too many open files"},
        {ENFILE, 4, "Too many open files"},
        {ENOSPC, 101, "Disk full"},
        {EDQUOT, 101, "Disk full"},
        {EWOULDBLOCK, 32, "I/O error 32"},
        {EFBIG, EFBIG, "I/O error " + std::to_string(EFBIG)},
        // EIO has the number of "File access denied" but is no refusal, so it keeps the generic text.
        {EIO, EIO, "I/O error " + std::to_string(EIO)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errnoValue);
        const auto error = EInOutError::FromErrno(c.errnoValue);
        EXPECT_EQ(error.ErrorCode(), c.errorCode);
        EXPECT_EQ(error.Message(), c.text);
    }
}

TEST_F(LIB_VIRNO_UTILS_Test, EmptyFileNameLogsWhereWriteLogDoes)
{
    // Beside this test executable, named after it; removed again on every way out.
    struct RemovedOnExit {
        ~RemovedOnExit()
        {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
        const std::string path = ChangeFileExt(ProgramFilePath(), ".log");
    } defaultLog;
    ASSERT_EQ(fs::path(defaultLog.path).filename(), "LIB_VIRNO_UTILS_Test.log");
    fs::remove(defaultLog.path);

    WriteLogFile("", "from WriteLogFile");
    WriteLog("from WriteLog");
    EXPECT_EQ(ReadFile(defaultLog.path), Stamp + "from WriteLogFile\r\n" + Stamp + "from WriteLog\r\n");
}

}  // namespace
