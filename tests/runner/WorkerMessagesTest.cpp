// What an experiment and its workers say to each other: every message comes back as it went, a
// message of another version is refused, and nothing that is refused is quoted.
#include "runner/experiment/WorkerMessages.h"
#include "platform/ProgramPath.h"
#include "runner/experiment/EngineWorkers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Goes into the full plan's connection and into some of the broken lines, so that the text of a
// refusal can be searched for it.
const std::string Password = "pa55-word";

// Each struct's members, for comparing what came back with what went.
auto Tie(const TEngineCounters& c)
{
    // A tuple of references: it is good only as long as the counters it was made from.
    return std::tie(c.Reads, c.Writes, c.Fetches, c.Marks, c.Inserts);
}

// Keeps absent counters apart from counters that are all zero. The tuple holds values here and not
// references, and the call below picks the overload for the plain struct, so it does not call
// itself.
std::optional<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>>
Tie(const std::optional<TEngineCounters>& c)
{
    if (!c)
        return std::nullopt;
    return Tie(*c);
}

auto Tie(const InsertRecord& r)
{
    // std::tie takes only lvalues, and the nested Tie gives a temporary, so this tuple is built by
    // value.
    return std::tuple(r.Client, r.Index, r.Id, r.StartUs, r.StartedAtUs, r.ElapsedMSec, r.TotalUs, r.RowTimed,
                      r.DrawIdUs, r.SendRowUs, r.CommitUs, r.Result, r.Conflict, r.WarmUp, r.LagUs,
                      Tie(r.Engine), r.Unit, r.UnitRows, r.UnitUs);
}

auto Tie(const ServerFacts& f)
{
    return std::tie(f.EngineVersion, f.PageSize, f.ForcedWrites, f.PageBuffers, f.OdsVersion, f.SweepInterval,
                    f.Pages, f.DatabaseFile, f.RemoteProtocol);
}

auto Tie(const EngineChoice& e)
{
    return std::tie(e.What, e.Major, e.Folder);
}

auto Tie(const WritingMode& w)
{
    return std::tie(w.RowsPerTransaction, w.Blobs.Type, w.Blobs.SegmentBytes, w.Batch, w.WriterAsked);
}

auto Tie(const ExperimentCell& c)
{
    // The cell's own members are copied, but the nested tuples still refer into the cell, which
    // must therefore outlive the result.
    return std::tuple(c.Name, c.Values, c.PageSize, c.ForcedWrites, c.BlobSizes, c.Clients, c.OnServer,
                      Tie(c.Engine), Tie(c.Writing));
}

// Flattens a plan into one comparable tuple. A field that is not listed here or in the overloads
// it calls is not compared, so a codec that dropped it would go unnoticed: a new field has to be
// added here too.
auto Tie(const WorkerPlan& p)
{
    // Stays empty when the plan has no runtime, so that such a plan differs from one whose runtime
    // has empty paths.
    std::optional<std::tuple<std::string, std::string, std::string, std::string, bool>> runtime;
    if (p.Runtime)
        runtime = std::tuple(p.Runtime->Root, p.Runtime->LibraryFolder, p.Runtime->ClientLibrary,
                             p.Runtime->EnginePlugin, p.Runtime->ReachesServers);
    // decltype only names the type of a cell's tuple; the call inside it is never evaluated.
    std::vector<decltype(Tie(ExperimentCell{}))> cells;
    for (const ExperimentCell& cell : p.Plan.Cells)
        cells.push_back(Tie(cell));
    const DatabaseTarget& t = p.SetUp.Target;
    const TargetCreation& c = p.SetUp.Creation;
    // The engine's tuple and those in cells refer into p. A plan that is a temporary lasts until
    // the end of the full expression, which is long enough for a comparison made in it.
    return std::tuple(Tie(p.Engine), runtime, cells, p.Plan.Blocks, p.Plan.BlockRows, p.Plan.Folder,
                      p.Plan.Keep, p.Plan.Server, p.Plan.ServerFolder, t.Connection.Server,
                      t.Connection.DBFile, t.Connection.UserID, t.Connection.Passwd, t.SettingsFile,
                      c.Database.PageSize, c.Database.ForcedWrites, c.Database.PageBuffers, c.Recreate,
                      p.SetUp.Payload.BlobFiles, p.SetUp.Payload.BlobSizes, p.SetUp.Payload.Seed,
                      p.SetUp.Pause);
}

// The values differ nearly throughout, so that two fields exchanged on the way would show. They
// also fit together: 300, 2500 and 1100 us add up to the total of 3900. StartedAtUs is too large
// for 32 bits, so narrowing it would show as well.
InsertRecord EverythingSet()
{
    InsertRecord r;
    r.Client = 2;
    r.Index = 41;
    r.Id = 7001;
    r.StartUs = 123456;
    r.StartedAtUs = 1700000000123456;
    r.ElapsedMSec = 4;
    r.TotalUs = 3900;
    r.RowTimed = false;
    r.DrawIdUs = 300;
    r.SendRowUs = 2500;
    r.CommitUs = 1100;
    r.Result = InsertResult::RolledBack;
    r.Conflict = true;
    r.WarmUp = true;
    r.LagUs = 17;
    r.Engine = TEngineCounters{3, 5, 120, 9, 1};
    r.Unit = 11;
    r.UnitRows = 4;
    r.UnitUs = 15000;
    return r;
}

// Leaves the optional members and the remaining ones at their defaults, and sets only what an
// insert that raised still has. Its unit has 0 rows, which must come back as 0.
InsertRecord NothingSet()
{
    InsertRecord r;
    r.Client = 1;
    r.Index = 0;
    r.StartUs = 10;
    r.StartedAtUs = 1700000000000010;
    r.TotalUs = 5000;
    r.Result = InsertResult::Raised;
    r.UnitRows = 0;
    return r;
}

TEST(WorkerMessagesTest, RecordsAndOutcomesComeBackAsTheyWent)
{
    const struct {
        std::string what;
        InsertRecord record;
    } cases[] = {{"every optional field set", EverythingSet()}, {"none set", NothingSet()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two records are sent and the second is compared, which shows that the list is read past
        // its first element.
        const std::vector<InsertRecord> sent{c.record, c.record};
        // The answer's cell and client are arguments of their own. In the first case the record
        // says client 2 and the answer client 1, so the one cannot stand in for the other
        // unnoticed.
        const std::optional<WorkerAnswer> back = DecodeWorkerAnswer(EncodeRecordsAnswer(3, 1, sent));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->What, WorkerAnswer::Kind::Records);
        EXPECT_EQ(back->Cell, 3u);
        EXPECT_EQ(back->Client, 1u);
        ASSERT_EQ(back->Records.size(), 2u);
        EXPECT_EQ(Tie(back->Records[1]), Tie(c.record));
    }

    ClientOutcome client;
    client.Connected = true;
    client.FactsError = "none";
    client.Facts = ServerFacts{"5.0.4", 8192, true, 2048, "13.1", 20000, 345, "/data/c.fdb", "TCPv4"};
    client.EngineAtStart = TEngineCounters{1, 2, 3, 4, 0};
    client.EngineReadings = 6;
    client.EngineSampleCost = TEngineCounters{0, 0, 3, 0, 0};
    // The second block has no reading. It must come back as an empty place and not be dropped, or
    // the readings after it would belong to the wrong blocks.
    client.EngineAtBlocks = {TEngineCounters{1, 2, 3, 4, 0}, std::nullopt};
    WorkerAnswer outcomes{WorkerAnswer::Kind::Outcomes};
    // The number is the cell's, and its outcome holds two clients: the one filled in above and one
    // with nothing set.
    outcomes.Outcomes.emplace_back(2, CellOutcome{{client, ClientOutcome{}}});
    const std::string line = EncodeWorkerAnswer(outcomes);
    // The saved run's name for the database's version.
    EXPECT_NE(line.find("\"server_version\":\"5.0.4\""), std::string::npos) << line;
    const std::optional<WorkerAnswer> back = DecodeWorkerAnswer(line);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Outcomes.size(), 1u);
    EXPECT_EQ(back->Outcomes[0].first, 2u);
    const std::vector<ClientOutcome>& clients = back->Outcomes[0].second.Clients;
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_TRUE(clients[0].Connected);
    EXPECT_EQ(clients[0].FactsError, "none");
    ASSERT_TRUE(clients[0].Facts);
    EXPECT_EQ(Tie(*clients[0].Facts), Tie(*client.Facts));
    EXPECT_EQ(Tie(clients[0].EngineAtStart), Tie(client.EngineAtStart));
    // Was never set above, so it must come back absent and not as zeros.
    EXPECT_FALSE(clients[0].EngineAtEnd);
    EXPECT_EQ(clients[0].EngineReadings, 6);
    EXPECT_EQ(Tie(clients[0].EngineSampleCost), Tie(client.EngineSampleCost));
    ASSERT_EQ(clients[0].EngineAtBlocks.size(), 2u);
    EXPECT_EQ(Tie(clients[0].EngineAtBlocks[0]), Tie(client.EngineAtBlocks[0]));
    EXPECT_FALSE(clients[0].EngineAtBlocks[1]);
    EXPECT_FALSE(clients[1].Connected);
    EXPECT_FALSE(clients[1].Facts);
}

// Sets fields away from their defaults, since a field lost on the way would otherwise compare
// equal. The refusal test searches the encoded line for "blocks":12, so Blocks here and the text
// there must change together.
WorkerPlan FullPlan()
{
    WorkerPlan plan;
    plan.Engine = {EngineChoice::Kind::Folder, 0, "/opt/fb5"};
    plan.Runtime = FirebirdRuntime{"/opt/fb5", "/opt/fb5/lib", "/opt/fb5/lib/libfbclient.so.2",
                                   "/opt/fb5/plugins/libEngine13.so", false};
    ExperimentCell cell;
    cell.Name = "engine=/opt/fb5 page-size=16384";
    cell.Values = {{"engine", "/opt/fb5"}, {"page-size", "16384"}};
    cell.PageSize = 16384;
    cell.ForcedWrites = false;
    cell.BlobSizes = {0, 1048576};
    cell.Clients = 3;
    cell.OnServer = true;
    cell.Engine = plan.Engine;
    cell.Writing.RowsPerTransaction = 10;
    cell.Writing.Blobs = {TBlobType::Stream, 4096};
    cell.Writing.Batch = 100;
    cell.Writing.WriterAsked = Writer::Runner;
    ExperimentCell other;
    other.Name = "engine=3";
    other.Values = {{"engine", "3"}};
    // The cell with only a name and values goes before the full one, so the two also show that the
    // cells' order is kept.
    plan.Plan.Cells = {other, cell};
    plan.Plan.Blocks = 12;
    plan.Plan.BlockRows = 7;
    plan.Plan.Folder = "/data/cells";
    plan.Plan.Keep = true;
    plan.Plan.Server = "db.example/3051";
    plan.Plan.ServerFolder = "/srv/fb";
    plan.SetUp.Target.Connection = {"db.example/3051", "/srv/fb/x.fdb", "BENCH", Password};
    plan.SetUp.Target.SettingsFile = "/etc/bench.ini";
    plan.SetUp.Creation = {{4096, false, 512}, true};
    plan.SetUp.Payload = {{"/data/a.jpg", "/data/b.bmp"}, {10, 20}, 99};
    plan.SetUp.Pause = std::chrono::microseconds(2500);
    return plan;
}

TEST(WorkerMessagesTest, APlanComesBackAsItWentAndOneOfAnotherVersionIsRefusedWithoutQuotingIt)
{
    WorkerPlan bare;
    // One cell with nothing set: the defaults have to survive the way there and back too.
    bare.Plan.Cells.resize(1);
    for (const WorkerPlan& plan : {FullPlan(), bare}) {
        SCOPED_TRACE(plan.Runtime ? "every field set" : "the system's engine, nothing set");
        // Encoding or decoding is not compared as text: the plan that comes back must equal the
        // one that went, its password included.
        EXPECT_EQ(Tie(DecodeWorkerPlan(EncodeWorkerPlan(plan))), Tie(plan));
    }

    const std::string line = EncodeWorkerPlan(FullPlan());
    const std::string version = "\"version\":" + std::to_string(WorkerMessagesVersion);
    ASSERT_NE(line.find(version), std::string::npos) << line;
    ASSERT_NE(line.find("\"blocks\":12"), std::string::npos) << line;
    // Changes the first match in a copy of the line. The part must be there, since replace throws
    // on the position that a failed find gives; the two assertions above see to that.
    const auto replaced = [&](const std::string& part, const std::string& replacement) {
        std::string changed = line;
        changed.replace(changed.find(part), part.size(), replacement);
        return changed;
    };
    const std::string ours = std::to_string(WorkerMessagesVersion);
    // Each line is broken in one way. Renaming the key to "versions" leaves well-formed JSON
    // without a version, and the password in place of 12 shows that the refusal names the field,
    // blocks, but not its value.
    const struct {
        std::string what;
        std::string line;
        std::string said;
    } refused[] = {
        {"another version", replaced(version, "\"version\":" + std::to_string(WorkerMessagesVersion + 1)),
         "the experiment's plan is of version " + std::to_string(WorkerMessagesVersion + 1) +
             " of the worker messages, not " + ours},
        {"no version", replaced(version, "\"versions\":1"),
         "the experiment's plan is of no version of the worker messages"},
        {"a field of another kind", replaced("\"blocks\":12", "\"blocks\":\"" + Password + "\""),
         "the experiment's plan has a field missing or of another kind: blocks"},
        {"no plan", "{\"password\":\"" + Password + "\"}", "the experiment's first message is no plan"},
        {"no message", Password, "the experiment's first message is no plan"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        try {
            DecodeWorkerPlan(r.line);
            ADD_FAILURE() << "taken: " << r.line;
        } catch (const WorkerMessageError& error) {
            // rfind from position 0 can match only at the start, so the message must begin with
            // the expected text and may go on after it.
            EXPECT_EQ(error.Message().rfind(r.said, 0), 0u) << error.Message();
            EXPECT_EQ(error.Message().find(Password), std::string::npos) << error.Message();
        }
    }
}

// The experiment's side: a worker that does not take its plan in this version of the messages ends
// the start of the workers, named, and is not left running.
TEST(WorkerMessagesTest, AWorkerThatAnswersItsPlanInAnotherVersionOrNotAtAllIsRefused)
{
    const TempDir folder;
    const std::string ours = std::to_string(WorkerMessagesVersion);
    // The third answer has the right version and reports a failure, whose own text must reach the
    // error. The last is a good answer with more text behind it, which makes the whole line no
    // answer.
    const struct {
        std::string answer;
        std::string said;
    } cases[] = {
        {"{\"message\":\"plan_taken\",\"version\":" + std::to_string(WorkerMessagesVersion + 1) + "}",
         "speaks version " + std::to_string(WorkerMessagesVersion + 1) + " of the worker messages, not " +
             ours + ", and was killed"},
        {"{\"message\":\"alive\"}",
         "speaks no version of the worker messages, not " + ours + ", and was killed"},
        {"{\"message\":\"failed\",\"failure\":\"no such cell\",\"status\":2,\"version\":" + ours + "}",
         "no such cell"},
        {"{\"message\":\"plan_taken\",\"version\":" + ours + "} trailing",
         "said what is no answer to its plan"},
    };
    ExperimentPlan plan;
    plan.Cells.resize(2);
    const std::atomic<bool> stop{false};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        // A worker that reads its plan, answers, and stays until it is killed.
        const std::string worker = folder.File("worker.sh");
        // The temporary stream closes the file at the end of the statement, before the script is
        // run. Single quotes keep the JSON's double quotes, so an answer must not hold a single
        // quote itself. exec puts sleep in the shell's place, so killing the worker leaves no
        // child behind.
        std::ofstream(worker) << "#!/bin/sh\nread plan\necho '" << c.answer << "'\nexec sleep 60\n";
        std::filesystem::permissions(worker, std::filesystem::perms::owner_all);
        // Puts the script in the place of the program that is started as a worker. It is set back
        // after the try block, also when the start was refused, so that no later test starts the
        // script.
        SetProgramFilePathForTesting(worker);
        try {
            // The refusal is expected from the constructor: a worker's answer to its plan is
            // awaited there and not at the first request.
            EngineWorkers workers(plan, CellsSetUp{}, stop);
            ADD_FAILURE() << "started";
        } catch (const WorkerError& error) {
            EXPECT_NE(error.Message().find(c.said), std::string::npos) << error.Message();
        }
        SetProgramFilePathForTesting({});
    }
}

TEST(WorkerMessagesTest, RequestsComeBackAsTheyWent)
{
    // The kinds that need no cell or file leave them at their defaults, and these are compared as
    // well. The second has cell 0 and an empty server, which must not be taken for missing fields.
    const WorkerRequest requests[] = {{WorkerRequest::Kind::Make, 4, "host/3051", "/srv/c4.fdb"},
                                      {WorkerRequest::Kind::Make, 0, "", "/tmp/c0.fdb"},
                                      {WorkerRequest::Kind::Connect},
                                      {WorkerRequest::Kind::Block, 2},
                                      {WorkerRequest::Kind::End},
                                      {WorkerRequest::Kind::Stop}};
    for (const WorkerRequest& request : requests) {
        const std::string line = EncodeWorkerRequest(request);
        SCOPED_TRACE(line);
        const std::optional<WorkerRequest> back = DecodeWorkerRequest(line);
        ASSERT_TRUE(back);
        EXPECT_EQ(std::tie(back->What, back->Cell, back->Server, back->File),
                  std::tie(request.What, request.Cell, request.Server, request.File));
    }
    // A line that is no request gives an empty result, where a bad plan throws. Refused are a
    // negative cell, a make without its server and file, and a plan sent as a request.
    EXPECT_FALSE(DecodeWorkerRequest("{\"message\":\"block\",\"cell\":-1}"));
    EXPECT_FALSE(DecodeWorkerRequest("{\"message\":\"make\",\"cell\":1}"));
    EXPECT_FALSE(DecodeWorkerRequest(EncodeWorkerPlan(FullPlan())));
}

}  // namespace
