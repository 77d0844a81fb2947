#include "runner/cli/WorkerCommand.h"

#include "platform/Picture.h"
#include "platform/SignalWatch.h"
#include "run/BuiltInPictures.h"
#include "runner/cli/ErrorEnding.h"
#include "runner/cli/ExitStatus.h"
#include "runner/cli/OptionsError.h"
#include "runner/engine/EngineInUse.h"
#include "runner/experiment/CellDatabases.h"
#include "runner/experiment/Experiment.h"
#include "runner/experiment/WorkerMessages.h"
#include "runner/load/Payload.h"
#include "runner/target/TargetCreation.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The answers and the sign of life share standard output, a line at a time.
class Answers {
public:
    Answers()
        : alive_([this](std::stop_token stop) {
              std::unique_lock lock(mutex_);
              while (!stop.stop_requested()) {
                  WriteMessage(std::cout, EncodeWorkerAnswer({WorkerAnswer::Kind::Alive}));
                  wake_.wait_for(lock, stop, std::chrono::milliseconds(500), [] { return false; });
              }
          })
    {
    }

    void Say(const WorkerAnswer& answer) { Say(EncodeWorkerAnswer(answer)); }
    void Say(const std::string& line)
    {
        const std::lock_guard lock(mutex_);
        WriteMessage(std::cout, line);
    }

private:
    std::mutex mutex_;
    std::condition_variable_any wake_;
    // Last, so that it stops before what it uses goes.
    std::jthread alive_;
};

WorkerAnswer Failed(const ErrorEnding& ending)
{
    WorkerAnswer answer{WorkerAnswer::Kind::Failed};
    answer.Failure = ending.Message;
    answer.Status = ending.Status;
    return answer;
}

// The library loaded is the one of the engine that the plan names, as the experiment found it.
void CheckEngine(const WorkerPlan& plan)
{
    try {
        EngineStartedOn(plan.Engine, plan.Runtime);
    } catch (const EngineError& error) {
        throw OptionsError("--vary engine=" + error.Of().Text() + ": " + error.Message());
    }
}

// The experiment's first message, the plan, read and its engine checked; the answer to it, which says
// this worker's version of the messages, takes it or says why not. None when it is not taken.
std::optional<WorkerPlan> TakePlan()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    WorkerAnswer answer{WorkerAnswer::Kind::PlanTaken};
    std::optional<WorkerPlan> plan;
    try {
        plan = DecodeWorkerPlan(line);
        CheckEngine(*plan);
    } catch (...) {
        plan.reset();
        answer = Failed(EndingOfCurrentError());
    }
    answer.Version = WorkerMessagesVersion;
    WriteMessage(std::cout, EncodeWorkerAnswer(answer));
    return plan;
}

// The experiment's requests, read as they come: a stop is taken at once, even while a block runs;
// the rest wait for their turn, none for a line that is no request. None once the experiment's end
// of the pipe is closed.
class Requests {
public:
    // stop must live as long as the process.
    explicit Requests(std::atomic<bool>& stop)
    {
        // Detached, and so the owner of what it fills: it waits on standard input until the process ends.
        std::thread([queue = queue_, &stop] {
            for (std::string line; std::getline(std::cin, line);) {
                const std::optional<WorkerRequest> request = DecodeWorkerRequest(line);
                if (request && request->What == WorkerRequest::Kind::Stop) {
                    stop = true;
                    continue;
                }
                const std::lock_guard lock(queue->mutex);
                queue->waiting.push_back(request);
                queue->arrived.notify_one();
            }
            // The experiment is gone: what its cells were doing is of no use.
            stop = true;
            const std::lock_guard lock(queue->mutex);
            queue->closed = true;
            queue->arrived.notify_one();
        }).detach();
    }

    // The next line, the request that it is; none once the pipe is closed, or when over says so
    // while none waits.
    std::optional<std::optional<WorkerRequest>> Next(const std::function<bool()>& over)
    {
        std::unique_lock lock(queue_->mutex);
        while (!queue_->closed && queue_->waiting.empty() && !over())
            queue_->arrived.wait_for(lock, std::chrono::milliseconds(100));
        if (queue_->waiting.empty() || over())
            return std::nullopt;
        std::optional<WorkerRequest> request = std::move(queue_->waiting.front());
        queue_->waiting.pop_front();
        return request;
    }

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<std::optional<WorkerRequest>> waiting;
        bool closed = false;
    };
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

// Sends a cell's client records, RecordsPerMessage at a time.
void SendRecords(Answers& answers, std::size_t cell, std::size_t client, const std::vector<InsertRecord>& records)
{
    for (std::size_t from = 0; from < records.size(); from += RecordsPerMessage) {
        const std::size_t count = std::min(RecordsPerMessage, records.size() - from);
        answers.Say(EncodeRecordsAnswer(cell, client, std::span(records).subspan(from, count)));
    }
}

}  // namespace

int WorkerCommand(std::atomic<bool>& stop)
{
    const std::optional<WorkerPlan> taken = TakePlan();
    if (!taken)
        return ExitStatus::Failed;
    const ExperimentPlan& plan = taken->Plan;
    const CellsSetUp& setUp = taken->SetUp;
    Answers answers;
    TPicture bitmap;
    TPicture jpeg;
    bool picturesLoaded = false;
    std::vector<PreparedCell> cells;
    std::vector<std::size_t> indices;
    std::unique_ptr<CellClients> clients;
    Requests requests(stop);
    // The experiment stops its workers over the pipe, never by a signal: one that reaches a worker is
    // its failure. Its clients end after their current inserts and leave the engine, so that no
    // lock of the engine's stays held by a process that is gone, and then the worker ends by the
    // signal, with no answer to the request under way: the experiment cannot take what its cells did
    // for a finished run.
    const auto signalled = [] { return SignalWatch::Received() != 0; };
    const auto endBySignal = [&] {
        if (clients)
            clients->Finish();
        clients.reset();
        SignalWatch::EndProcessBy(SignalWatch::Received());
    };
    while (const std::optional<std::optional<WorkerRequest>> next = requests.Next(signalled)) {
        try {
            // What the line held is not said again: the plan before it held the password.
            if (!*next) {
                answers.Say(Failed({ExitStatus::Failed, "the experiment sent what is no request"}));
                continue;
            }
            const WorkerRequest& request = **next;
            switch (request.What) {
            case WorkerRequest::Kind::Make: {
                if (!picturesLoaded)
                    LoadBuiltInPictures(bitmap, jpeg);
                picturesLoaded = true;
                if (request.Cell >= plan.Cells.size())
                    throw WorkerMessageError("the plan has no cell " + std::to_string(request.Cell + 1));
                const ExperimentCell& cell = plan.Cells[request.Cell];
                DatabaseTarget target = setUp.Target;
                target.Connection.Server = request.Server;
                target.Connection.DBFile = request.File;
                CreateTargetDatabase(target, CellCreation(cell, setUp.Creation));
                PayloadRequest payload = setUp.Payload;
                payload.BlobSizes = cell.BlobSizes;
                std::unique_ptr<InsertPayload> rows = MakePayload(payload, bitmap, jpeg).Rows;
                const std::size_t bytesPerRow = rows->BytesPerRow();
                cells.push_back({&cell, target, std::move(rows), bytesPerRow});
                indices.push_back(request.Cell);
                WorkerAnswer made{WorkerAnswer::Kind::Made};
                made.Cell = request.Cell;
                made.BytesPerRow = bytesPerRow;
                answers.Say(made);
                break;
            }
            case WorkerRequest::Kind::Connect:
                clients = std::make_unique<CellClients>(plan, cells, setUp.Pause, stop);
                answers.Say(WorkerAnswer{WorkerAnswer::Kind::Ready});
                break;
            case WorkerRequest::Kind::Block: {
                for (std::size_t i = 0; i < indices.size(); ++i)
                    if (indices[i] == request.Cell && clients) {
                        clients->RunBlock(i);
                        if (signalled())
                            endBySignal();
                        const std::vector<std::vector<InsertRecord>> records = clients->TakeRecords(i);
                        for (std::size_t client = 0; client < records.size(); ++client)
                            SendRecords(answers, request.Cell, client, records[client]);
                    }
                WorkerAnswer done{WorkerAnswer::Kind::Done};
                done.Cell = request.Cell;
                answers.Say(done);
                break;
            }
            case WorkerRequest::Kind::End: {
                stop = true;
                WorkerAnswer outcomes{WorkerAnswer::Kind::Outcomes};
                if (clients) {
                    std::vector<CellOutcome> made = clients->Finish();
                    for (std::size_t i = 0; i < made.size(); ++i) {
                        for (std::size_t client = 0; client < made[i].Clients.size(); ++client) {
                            SendRecords(answers, indices[i], client, made[i].Clients[client].Records);
                            made[i].Clients[client].Records.clear();
                        }
                        outcomes.Outcomes.emplace_back(indices[i], std::move(made[i]));
                    }
                }
                answers.Say(outcomes);
                return ExitStatus::Committed;
            }
            case WorkerRequest::Kind::Stop: break;
            }
        } catch (...) {
            answers.Say(Failed(EndingOfCurrentError()));
        }
    }
    if (signalled())
        endBySignal();
    return ExitStatus::Failed;
}
