#include "platform/Exception.h"
#include "platform/Picture.h"
#include "tests/reliability/OutputCapture.h"
#include "tests/reliability/ServerProcess.h"
#include "tests/support/DatabaseCheck.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WindowProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <thread>

namespace {

using Lines = std::vector<std::string>;

constexpr int Count = 300;
// The server dies after this many inserts of the run have returned.
constexpr int KillAfter = 100;
constexpr int InsertsAfterRestart = 5;

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// What one run's InsertBlob calls gave, told apart by the report and by the message boxes shown
// between two pumps: a call that returned got its insert line; one that returned False showed its
// message box first, one that returned True none.
struct CallResults {
    std::set<int> returnedTrue;
    std::set<int> returnedFalse;
    // A call that raised: its line is missing, and whether its commit reached the disk is unknown.
    std::optional<int> raised;
};

CallResults ResultsOf(const Lines& report, const std::vector<std::size_t>& messagesAtPump,
                      std::size_t messagesAtEnd)
{
    CallResults results;
    int returned = 0;
    for (const std::string& line : report)
        if (StartsWith(line, std::to_string(returned) + "回目Insert時間"))
            ++returned;
    for (int call = 0; call < returned; ++call) {
        const std::size_t before = call == 0 ? 0 : messagesAtPump[static_cast<std::size_t>(call - 1)];
        const std::size_t after = static_cast<std::size_t>(call) < messagesAtPump.size()
            ? messagesAtPump[static_cast<std::size_t>(call)]
            : messagesAtEnd;
        (after == before ? results.returnedTrue : results.returnedFalse).insert(call);
    }
    if (returned < Count)
        results.raised = returned;
    return results;
}

// The real window against a database on the test command's loopback server, which the test kills
// with SIGKILL in the middle of a run and brings back afterwards.
class ServerKillTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        std::optional<ServerProcess> server = ServerProcess::FromEnvironment(whyNot);
        if (!server)
            GTEST_SKIP() << whyNot;
        server_.emplace(std::move(*server));
        std::optional<TestDatabase> database = TestDatabase::OnServer();
        if (!database)
            GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
        program_.emplace(std::move(*database));
    }

    const TestDatabase& Database() const { return program_->Database(); }

    // Runs Count inserts and kills the server delay after the pump that follows insert
    // KillAfter - 1, at once when delay is zero.
    CallResults RunAndKillTheServer(std::chrono::microseconds delay)
    {
        std::vector<std::size_t> messagesAtPump;
        std::jthread killer;
        program_->OnPump([&](int) {
            messagesAtPump.push_back(program_->Messages().Texts().size());
            if (messagesAtPump.size() != KillAfter)
                return;
            if (delay.count() == 0)
                server_->Kill();
            else
                killer = std::jthread([this, delay] {
                    std::this_thread::sleep_for(delay);
                    server_->Kill();
                });
        });
        program_->StartRun(Count);
        program_->OnPump({});
        if (killer.joinable())
            killer.join();
        return ResultsOf(program_->Report(), messagesAtPump, program_->Messages().Texts().size());
    }

    std::vector<StoredRow> StoredRows() const { return ReadRows(Database()); }

    std::optional<ServerProcess> server_;
    std::optional<WindowProgram> program_;
};

// Every row holds the four pictures whole, byte for byte.
void ExpectWholeRows(const std::vector<StoredRow>& rows, const Bytes& bmp, const Bytes& jpeg)
{
    for (const StoredRow& row : rows)
        EXPECT_TRUE(row.Blobs == (std::vector<Bytes>{bmp, jpeg, jpeg, jpeg})) << "row " << row.Id;
}

std::set<std::int32_t> IdsOf(const std::vector<StoredRow>& rows)
{
    std::set<std::int32_t> ids;
    for (const StoredRow& row : rows)
        ids.insert(row.Id);
    return ids;
}

TEST_F(ServerKillTest, EveryRowReportedAsInsertedSurvivesAKilledServerAndTheNextRunConnectsAgain)
{
    struct Case {
        const char* name;
        // From the pump after insert KillAfter - 1; zero kills inside that pump, between two inserts.
        std::chrono::microseconds delay;
    };
    const Case cases[] = {
        {"between two inserts", std::chrono::microseconds(0)},
        {"early in the next insert", std::chrono::microseconds(2000)},
        {"late in the next insert", std::chrono::microseconds(4500)},
    };
    const Bytes bmp = BlobBytesOf(program_->Window().IMG1Picture());
    const Bytes jpeg = BlobBytesOf(program_->Window().IMG2Picture());
    const std::string password = Database().Password();
    int insertsMade = 0;
    std::size_t rowsVerified = 0;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {
            // Each case on a database of its own, with a module that reads its settings afresh.
            program_->UseDatabase(std::move(*TestDatabase::OnServer()));
        }
        program_->ClearReport();
        program_->Folder().ClearLog();
        program_->Messages().Clear();
        const OutputCapture output;

        const CallResults results = RunAndKillTheServer(c.delay);
        // The run ended by itself, through its summary, without waiting for the server.
        const Lines report = program_->Report();
        ASSERT_GE(report.size(), 4u);
        EXPECT_EQ(report[report.size() - 4], "--- 終了 ---");
        EXPECT_TRUE(StartsWith(report.back(), "--- " + std::to_string(Count) + "回 Insert の最小 : "));
        if (results.raised) {
            EXPECT_EQ(report[report.size() - 5], "Blobのインサートに失敗");
        }
        for (int call = 0; call < KillAfter; ++call)
            EXPECT_TRUE(results.returnedTrue.contains(call)) << "call " << call;
        // With the server gone no insert succeeds any more, and at the latest the call after the one
        // that the server died in raises and ends the run.
        EXPECT_TRUE(results.raised.has_value());
        if (!results.returnedFalse.empty()) {
            EXPECT_LT(*results.returnedTrue.rbegin(), *results.returnedFalse.begin());
        }
        EXPECT_FALSE(program_->Module().DB.Connected());
        const std::size_t firstRunMessages = program_->Messages().Texts().size();
        // Closing the broken connection may fail; nothing else is logged.
        const std::string closeError = "Database Close Error! --- " + Database().Server() + ":" +
            Database().DBFile() + " --- " + Database().User();
        for (const std::string& line : program_->Folder().LogMessages())
            EXPECT_EQ(line, closeError);
        std::string log = program_->Folder().LogText();

        // While the server is down a Start fails as any failed connect does, and shows nothing.
        program_->Folder().ClearLog();
        program_->Click("BTN_Start");
        EXPECT_EQ(program_->Report(), report);
        EXPECT_EQ(program_->Messages().Texts().size(), firstRunMessages);
        const std::string openError = "Database Open Error! --- " + Database().Server() + ":" +
            Database().DBFile() + " --- " + Database().User();
        EXPECT_EQ(program_->Folder().LogMessages(), (Lines{openError, "データベースへの接続失敗"}));
        log += program_->Folder().LogText();
        program_->Folder().ClearLog();

        server_->Restart();
        // What the first run left: the row of every call that returned True, none of a call that
        // returned False, at most that of the call that raised. Call n drew ID n + 1 from the fresh
        // generator.
        const std::set<std::int32_t> ids = ReadIds(Database());
        for (int call : results.returnedTrue)
            EXPECT_TRUE(ids.contains(call + 1)) << "the row of call " << call << " is missing";
        for (int call : results.returnedFalse)
            EXPECT_FALSE(ids.contains(call + 1)) << "the rolled-back row of call " << call << " is stored";
        for (std::int32_t id : ids) {
            if (!results.returnedTrue.contains(id - 1)) {
                EXPECT_EQ(id - 1, results.raised.value_or(-1)) << "a row of no call: " << id;
            }
        }

        program_->StartRun(InsertsAfterRestart);
        const Lines all = program_->Report();
        const Lines again(all.begin() + static_cast<std::ptrdiff_t>(report.size()), all.end());
        ASSERT_EQ(again.size(), InsertsAfterRestart + 4u);
        for (std::size_t call = 0; call < InsertsAfterRestart; ++call)
            EXPECT_TRUE(StartsWith(again[call], std::to_string(call) + "回目Insert時間"));
        EXPECT_EQ(program_->Messages().Texts().size(), firstRunMessages);
        EXPECT_EQ(program_->Folder().LogText(), "");
        const std::vector<StoredRow> afterRestart = StoredRows();
        ExpectWholeRows(afterRestart, bmp, jpeg);
        EXPECT_EQ(afterRestart.size(), ids.size() + InsertsAfterRestart);
        const std::set<std::int32_t> idsAfterRestart = IdsOf(afterRestart);
        EXPECT_TRUE(std::includes(idsAfterRestart.begin(), idsAfterRestart.end(), ids.begin(), ids.end()));
        insertsMade += static_cast<int>(results.returnedTrue.size() + results.returnedFalse.size()) +
            (results.raised ? 1 : 0) + InsertsAfterRestart;
        rowsVerified += afterRestart.size();

        const ValidationReport validation =
            Validate(Database().Location(), Database().User(), Database().Password());
        EXPECT_EQ(validation.ExitStatus, 0);
        EXPECT_EQ(ErrorLines(validation), Lines{}) << validation.Output;

        for (const std::string& text : program_->Messages().Texts())
            EXPECT_EQ(text.find(password), std::string::npos) << text;
        EXPECT_EQ(log.find(password), std::string::npos);
        EXPECT_EQ(output.Text().find(password), std::string::npos);
    }
    RecordProperty("InsertsMade", insertsMade);
    RecordProperty("ServerKills", static_cast<int>(std::size(cases)));
    RecordProperty("RowsVerified", static_cast<int>(rowsVerified));
}

// A commit whose answer never came may have been carried out or not: the call must not report it as
// rolled back, for no rollback reached the server. It raises instead, which ends a run.
TEST_F(ServerKillTest, ACommitCutOffByTheServersDeathIsNotReportedAsRolledBack)
{
    Database().Execute(SlowCommitOf(3));
    const OutputCapture output;
    TDM_BlobBDE& module = program_->Module();
    const TPicture& bitmap = program_->Window().IMG1Picture();
    const TPicture& jpeg = program_->Window().IMG2Picture();
    ASSERT_TRUE(module.InsertBlob(bitmap, jpeg, jpeg, jpeg));
    ASSERT_TRUE(module.InsertBlob(bitmap, jpeg, jpeg, jpeg));

    std::optional<bool> returned;
    {
        const std::jthread killer([&] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            server_->Kill();
        });
        try {
            returned = module.InsertBlob(bitmap, jpeg, jpeg, jpeg);
        } catch (const Exception&) {
            // The expected end: the failure passes to the caller.
        }
    }
    EXPECT_FALSE(returned.has_value()) << "InsertBlob returned " << *returned;
    EXPECT_EQ(program_->Messages().Texts(), std::vector<std::string>{});
    module.CloseDatabase();
    server_->Restart();

    // The trigger had not let the commit finish, so the row is not there; the two before it are.
    const std::vector<StoredRow> rows = StoredRows();
    EXPECT_EQ(IdsOf(rows), (std::set<std::int32_t>{1, 2}));
    ExpectWholeRows(rows, BlobBytesOf(bitmap), BlobBytesOf(jpeg));
    const ValidationReport validation =
        Validate(Database().Location(), Database().User(), Database().Password());
    EXPECT_EQ(validation.ExitStatus, 0);
    EXPECT_EQ(ErrorLines(validation), Lines{}) << validation.Output;
    EXPECT_EQ(program_->Folder().LogText().find(Database().Password()), std::string::npos);
    EXPECT_EQ(output.Text().find(Database().Password()), std::string::npos);
}

}  // namespace
