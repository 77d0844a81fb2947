#include "platform/Picture.h"
#include "run/BuiltInPictures.h"
#include "tests/support/DatabaseCheck.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr int Generously = 60000;

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The built window program, copied into a folder of the test's own with settings that reach a fresh
// embedded database, and run with a library that acts as its user: it clicks Start with a count and
// writes the report's lines and the message boxes' texts to standard output as they appear.
class WindowProgramTest : public testing::Test {
protected:
    WindowProgramTest()
    {
        std::filesystem::copy_file(BLOB_INSERT_TEST_PROGRAM, program_);
        std::ofstream(folder_.File("DM_BlobBDE.ini"), std::ios::binary) << SettingsFor(database_);
    }

    ~WindowProgramTest() override
    {
        if (process_ && process_->state() != QProcess::NotRunning) {
            process_->kill();
            process_->waitForFinished();
        }
    }

    // Starts the program; it clicks Start with count inserts unless count is empty.
    void Launch(std::optional<int> count)
    {
        process_ = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("LD_PRELOAD", BLOB_WINDOW_USER_LIBRARY);
        // A sanitized build's runtime must otherwise come first among the libraries.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        if (count)
            environment.insert("BLOB_TEST_START_COUNT", QString::number(*count));
        process_->setProcessEnvironment(environment);
        process_->start(QString::fromStdString(program_), {});
        ASSERT_TRUE(process_->waitForStarted());
        seen_.clear();
        partial_.clear();
    }

    // Reads the program's output until a line starts with prefix; false when the program ended first
    // or nothing came within a minute.
    bool WaitFor(const std::string& prefix)
    {
        for (;;) {
            for (const std::string& line : seen_)
                if (StartsWith(line, prefix))
                    return true;
            if (process_->state() == QProcess::NotRunning || !process_->waitForReadyRead(Generously))
                return ReadRest(), std::any_of(seen_.begin(), seen_.end(), [&](const std::string& line) {
                           return StartsWith(line, prefix);
                       });
            Read();
        }
    }

    void Signal(int number) const { ASSERT_EQ(::kill(static_cast<pid_t>(process_->processId()), number), 0); }

    struct Ended {
        bool normally = false;
        int status = -1;
        std::chrono::milliseconds took{};
    };

    Ended WaitForEnd()
    {
        const auto started = std::chrono::steady_clock::now();
        const bool finished = process_->waitForFinished(Generously);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        ReadRest();
        EXPECT_TRUE(finished) << "the program did not end";
        return {process_->exitStatus() == QProcess::NormalExit, process_->exitCode(), took};
    }

    // The report lines seen so far, without their prefix.
    Lines Report() const
    {
        Lines report;
        for (const std::string& line : seen_)
            if (StartsWith(line, "report: "))
                report.push_back(line.substr(8));
        return report;
    }

    // What the program wrote to standard error, and the output lines seen, for a failure's message.
    std::string Errors() const
    {
        return process_->readAllStandardError().toStdString() + testing::PrintToString(seen_);
    }

    void ExpectEveryRowWhole() const
    {
        TPicture bitmap;
        TPicture jpeg;
        LoadBuiltInPictures(bitmap, jpeg);
        const Bytes bmp = BlobBytesOf(bitmap);
        const Bytes jpg = BlobBytesOf(jpeg);
        for (const StoredRow& row : ReadRows(database_))
            EXPECT_TRUE(row.Blobs == (std::vector<Bytes>{bmp, jpg, jpg, jpg})) << "row " << row.Id;
    }

    std::size_t Inserted() const
    {
        const Lines report = Report();
        return static_cast<std::size_t>(
            std::count_if(report.begin(), report.end(), [](const std::string& line) {
                return line.find("回目Insert時間") != std::string::npos;
            }));
    }

    const TempDir folder_;
    const std::string program_ = folder_.File("BlobInsertTest");
    const TestDatabase database_ = TestDatabase::Embedded();

private:
    void Read()
    {
        partial_ += process_->readAllStandardOutput().toStdString();
        for (std::size_t end; (end = partial_.find('\n')) != std::string::npos; partial_.erase(0, end + 1))
            seen_.push_back(partial_.substr(0, end));
    }
    void ReadRest()
    {
        Read();
        if (!partial_.empty())
            seen_.push_back(std::exchange(partial_, {}));
    }

    std::unique_ptr<QProcess> process_;
    Lines seen_;
    std::string partial_;
};

// The program ends at a signal whether or not a run was going, with 128 + the signal's number.
TEST_F(WindowProgramTest, ASignalEndsTheProgramBeforeDuringAndAfterARunAndTheNextStartWorks)
{
    // Before any run: nothing to stop, the window closes.
    Launch(std::nullopt);
    std::this_thread::sleep_for(500ms);
    Signal(SIGHUP);
    Ended ended = WaitForEnd();
    EXPECT_TRUE(ended.normally);
    EXPECT_EQ(ended.status, 128 + SIGHUP);

    // During a run: Firebird's own handler never sees it; the run ends after its current insert,
    // writes its summary and closes the connection.
    Launch(1000000);
    ASSERT_TRUE(WaitFor("report: 3回目Insert時間")) << Errors();
    Signal(SIGTERM);
    ended = WaitForEnd();
    EXPECT_TRUE(ended.normally);
    EXPECT_EQ(ended.status, 128 + SIGTERM) << Errors();
    EXPECT_LT(ended.took, 10s);
    const Lines report = Report();
    ASSERT_GE(report.size(), 4u);
    EXPECT_EQ(report[report.size() - 4], "--- 終了 ---");
    EXPECT_TRUE(StartsWith(report[report.size() - 3], "--- 1000000回 Insert の平均 : \t"));
    const std::size_t made = Inserted();
    EXPECT_EQ(ReadIds(database_).size(), made);
    ExpectEveryRowWhole();

    // After a run: the program still works and still ends at a signal.
    Launch(3);
    ASSERT_TRUE(WaitFor("report: --- 3回 Insert の最小")) << Errors();
    EXPECT_EQ(Inserted(), 3u);
    Signal(SIGINT);
    ended = WaitForEnd();
    EXPECT_TRUE(ended.normally);
    EXPECT_EQ(ended.status, 128 + SIGINT);
    EXPECT_EQ(ReadIds(database_).size(), made + 3);
    ExpectEveryRowWhole();
}

TEST_F(WindowProgramTest, ASignalClosesAnOpenMessageBoxAndASecondOneEndsTheProgramAtOnce)
{
    database_.Execute("SET TERM ^;\n"
                      "CREATE EXCEPTION E_REFUSED 'even rows refused'^\n"
                      "CREATE TRIGGER T_BLOB_REFUSE FOR T_BLOB BEFORE INSERT AS\n"
                      "BEGIN IF (MOD(NEW.ID, 2) = 0) THEN EXCEPTION E_REFUSED; END^\n"
                      "SET TERM ;^\n");
    // The second row of each run is refused: its message box waits for OK.
    Launch(5);
    ASSERT_TRUE(WaitFor("box: ")) << Errors();
    Signal(SIGTERM);
    Ended ended = WaitForEnd();
    EXPECT_TRUE(ended.normally);
    EXPECT_EQ(ended.status, 128 + SIGTERM);
    const Lines report = Report();
    // The refused insert's line and the failure line, then the summary: no further insert was made.
    ASSERT_EQ(report.size(), 7u) << testing::PrintToString(report);
    EXPECT_EQ(report[2], "Blobのインサートに失敗");
    EXPECT_EQ(report[3], "--- 終了 ---");
    EXPECT_EQ(ReadIds(database_), (std::set<std::int32_t>{1}));
}

TEST_F(WindowProgramTest, ASecondSignalEndsTheProgramAtOnce)
{
    // The second row's commit is held for three seconds, so a stop after that insert takes as long.
    database_.Execute(SlowCommitOf(2));
    Launch(5);
    // The first insert's line is out; half a second later the second insert's commit is under way.
    ASSERT_TRUE(WaitFor("report: 0回目Insert時間")) << Errors();
    std::this_thread::sleep_for(500ms);
    Signal(SIGTERM);
    std::this_thread::sleep_for(300ms);
    Signal(SIGTERM);
    const Ended ended = WaitForEnd();
    EXPECT_FALSE(ended.normally) << "ended by itself with " << ended.status;
    EXPECT_LT(ended.took, 2s);
    ExpectEveryRowWhole();
}

TEST_F(WindowProgramTest, AFailingLogWriteInStartIsShownAndTheProgramGoesOn)
{
    // Valid settings that reach no database, and a folder in the log's place: the Start's log line
    // cannot be written.
    std::ofstream(folder_.File("DM_BlobBDE.ini"), std::ios::binary)
        << "[DATABASE]\nSERVER=\nDBFILE=" << folder_.File("missing/blob.fdb")
        << "\nUserID=SYSDBA\nPasswd=x\n";
    std::filesystem::create_directory(folder_.File("BlobInsertTest.log"));
    Launch(3);
    ASSERT_TRUE(WaitFor("box: ")) << Errors();
    EXPECT_TRUE(WaitFor("box: File access denied")) << Errors();
    // Still alive, and still ending as asked.
    std::this_thread::sleep_for(200ms);
    Signal(SIGTERM);
    const Ended ended = WaitForEnd();
    EXPECT_TRUE(ended.normally);
    EXPECT_EQ(ended.status, 128 + SIGTERM) << Errors();
}

}  // namespace
