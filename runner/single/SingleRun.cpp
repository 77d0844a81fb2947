#include "runner/single/SingleRun.h"

#include "platform/Exception.h"
#include "platform/Terminal.h"
#include "runner/identity/ProgramName.h"
#include "runner/load/IntervalReport.h"
#include "runner/load/LoadProgress.h"
#include "runner/load/ProgressTicker.h"
#include "runner/report/RunHeader.h"
#include "runner/report/SummaryLines.h"
#include "runner/single/RunSurroundings.h"
#include "runner/target/DatabaseSurvey.h"
#include "runner/write/WritingChecks.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

namespace {

void Describe(const DatabaseTarget& target, const PayloadDescription& payload,
              const std::vector<ClientOutcome>& clients, const SingleRunRequest& request, RunDescription& run)
{
    run.Label = request.Label;
    run.Load = request.Load;
    run.Writing = request.Writing;
    run.Server = target.Connection.Server;
    run.DBFile = target.Connection.DBFile;
    run.UserID = target.Connection.UserID;
    run.SettingsFile = target.SettingsFile;
    if (request.Creation) {
        const TDatabaseCreation& asked = request.Creation->Database;
        run.Created = RunDescription::Creation{asked.PageSize, asked.ForcedWrites, asked.PageBuffers};
    }
    run.Payload = payload;
    run.LogFile = ProgramLogFile();
    run.EngineSampleEvery = request.EngineSampleEvery;
    run.EngineSampleCost = clients.front().EngineSampleCost;
    run.Facts = clients.front().Facts;
    run.FactsError = clients.front().FactsError;
    for (const ClientOutcome& client : clients)
        run.ClientReports.push_back(client.SummaryLines);
}

bool AllCommitted(const std::vector<InsertRecord>& records)
{
    return std::all_of(records.begin(), records.end(),
                       [](const InsertRecord& record) { return record.Result == InsertResult::Inserted; });
}

// The first client that did not connect, or broke off, after saying what broke each client off; none
// when every one ran.
std::optional<std::size_t> FirstUnconnected(const std::vector<ClientOutcome>& clients)
{
    for (const ClientOutcome& client : clients)
        if (!client.Failure.empty())
            std::cerr << MessagePrefix << client.Failure << '\n';
    for (std::size_t client = 0; client < clients.size(); ++client)
        if (!clients[client].Connected || !clients[client].Failure.empty())
            return client;
    return std::nullopt;
}

// A server of Firebird 3 has no batch interface, whatever the client: --batch is refused before
// the run, as on Firebird 3 itself. A server that cannot be asked is left to the run to say so.
std::optional<std::string> BatchesRefused(const SingleRunRequest& request, const DatabaseTarget& target)
{
    if (request.Writing.Batch == 0 || target.Embedded())
        return std::nullopt;
    std::string version;
    try {
        version = SurveyDatabase(target, false).Facts.EngineVersion;
    } catch (const Exception&) {
        return std::nullopt;
    }
    // The command line has been checked against the client's engine already: what is left is the server's.
    if (WritingRefused(request.Writing, std::atoi(version.c_str()), "--batch").empty())
        return std::nullopt;
    return "--batch needs Firebird 4 or 5 as the server too: " + target.Location() + " is on Firebird " +
        version + ", whose server has no batch interface";
}

std::vector<InsertRecord> AllRecords(const std::vector<ClientOutcome>& clients)
{
    std::vector<InsertRecord> records;
    for (const ClientOutcome& client : clients)
        records.insert(records.end(), client.Records.begin(), client.Records.end());
    return records;
}

// Writes the statistics and the files; how the run ended.
SingleRun::Ending::Kind Finish(const RunDescription& run, const std::vector<InsertRecord>& records,
                               const LoadStatistics& statistics, const Outputs& outputs,
                               IntervalReport* intervals)
{
    std::ostream& report = outputs.ReportStream();
    for (const std::string& line : StatisticsLines(run, statistics))
        report << line << '\n';
    // Each file is written even when the report could not be.
    bool written = outputs.Write(records, run, statistics, std::cerr);
    if (intervals && !intervals->Finish(std::cerr))
        written = false;
    if (!report.flush()) {
        std::cerr << MessagePrefix << "could not write the report to standard output\n";
        written = false;
    }
    using Kind = SingleRun::Ending::Kind;
    if (!written)
        return Kind::NotWritten;
    if (run.Interrupted)
        return Kind::Interrupted;
    return AllCommitted(records) ? Kind::Committed : Kind::InsertFailed;
}

}  // namespace

SingleRun::SingleRun(SingleRunRequest request, std::atomic<bool>& insertsBegun)
    : request_(std::move(request)), insertsBegun_(insertsBegun)
{
}

SingleRun::~SingleRun()
{
    // Rows inserted are the run's result whatever ended it; before the first insert, what the run
    // made and could not use is dropped with its parts.
    if (insertsBegun_.load())
        parts_.made.Keep();
}

SingleRun::Ending SingleRun::Conduct(const Outputs& outputs, bool progress, const std::atomic<bool>& stop,
                                     RunDescription run)
{
    const LoadShape& load = request_.Load;
    PoolOutputs poolOutputs;
    PrepareRun(request_, run.Engine, outputs, poolOutputs.Anchor, parts_);
    poolOutputs.Report = request_.WindowLines ? &outputs.ReportStream() : nullptr;
    poolOutputs.Quiet = request_.Quiet;
    poolOutputs.Progress = progress && load.Clients == 1 ? &std::cerr : nullptr;
    poolOutputs.ReportSharesTerminal = outputs.TakeStandardOutput() ? Terminal::StandardErrorIsTerminal()
                                                                    : Terminal::StandardOutputIsTerminal();
    poolOutputs.Errors = &std::cerr;
    poolOutputs.InsertsBegun = &insertsBegun_;
    poolOutputs.Intervals = parts_.intervals.get();
    poolOutputs.EngineSampleEvery = request_.EngineSampleEvery;
    poolOutputs.MaxRecordsPerClient = parts_.MaxRecordsPerClient;

    // Once the database has said what it is: the header, and for several clients their progress line,
    // which the ticker alone writes.
    std::atomic<std::int64_t> measured{0};
    std::unique_ptr<ProgressTicker> ticker;
    const bool severalOnTerminal = progress && load.Clients > 1;
    poolOutputs.Measured = severalOnTerminal ? &measured : nullptr;
    poolOutputs.FirstConnected = [&](const std::optional<ServerFacts>& facts) {
        if (request_.Quiet)
            return;
        std::cerr << MessagePrefix << RunHeader(load, request_.Writing.UnitRows(), facts, parts_.target) << std::endl;
        if (severalOnTerminal)
            ticker = std::make_unique<ProgressTicker>(std::cerr, LoadProgress(load, measured));
    };

    LookAround(request_, parts_.target, run);
    if (std::optional<std::string> refusal = BatchesRefused(request_, parts_.target))
        return {Ending::Kind::Refused, std::move(*refusal), std::nullopt};
    std::vector<ClientOutcome> clients =
        RunClients(parts_.target.Connection, *parts_.payload.Rows, request_.Writing, load, stop, poolOutputs);
    ticker.reset();
    if (const std::optional<std::size_t> unconnected = FirstUnconnected(clients))
        return {Ending::Kind::NotConnected, {}, std::move(clients[*unconnected])};
    // Every client did what it was asked, a run of no inserts too: the database is the run's result.
    parts_.made.Keep();

    const std::vector<InsertRecord> records = AllRecords(clients);
    const LoadStatistics statistics = ComputeLoadStatistics(records, parts_.payload.Rows->BytesPerRow(),
                                                            load.Clients, EngineOverTheRun(clients));
    LookBack(request_, parts_.target, run);
    Describe(parts_.target, parts_.payload.Description, clients, request_, run);
    run.Interrupted = stop.load();
    return {Finish(run, records, statistics, outputs, parts_.intervals.get()), {}, std::nullopt};
}
