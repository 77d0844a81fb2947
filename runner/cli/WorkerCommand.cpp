#include "runner/cli/WorkerCommand.h"

#include "platform/Picture.h"
#include "platform/SignalWatch.h"
#include "run/BuiltInPictures.h"
#include "runner/cli/ErrorEnding.h"
#include "runner/cli/ExitStatus.h"
#include "runner/experiment/CellDatabases.h"
#include "runner/experiment/Experiment.h"
#include "runner/experiment/WorkerMessages.h"
#include "runner/load/Payload.h"
#include "runner/target/TargetCreation.h"

#include <QJsonArray>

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
                  WriteMessage(std::cout, QJsonObject{{"alive", true}});
                  wake_.wait_for(lock, stop, std::chrono::milliseconds(500), [] { return false; });
              }
          })
    {
    }

    void Say(const QJsonObject& answer)
    {
        const std::lock_guard lock(mutex_);
        WriteMessage(std::cout, answer);
    }

private:
    std::mutex mutex_;
    std::condition_variable_any wake_;
    // Last, so that it stops before what it uses goes.
    std::jthread alive_;
};

QJsonObject Failed(int status, const std::string& message)
{
    return QJsonObject{{"failed", QString::fromStdString(message)}, {"status", status}};
}

// The experiment's requests, read as they come: a stop is taken at once, even while a block runs;
// the rest wait for their turn. None once the experiment's end of the pipe is closed.
class Requests {
public:
    // stop must live as long as the process.
    explicit Requests(std::atomic<bool>& stop)
    {
        // Detached, and so the owner of what it fills: it waits on standard input until the process ends.
        std::thread([queue = queue_, &stop] {
            for (std::string line; std::getline(std::cin, line);) {
                const std::optional<QJsonObject> request = ParseMessage(line);
                if (request && request->contains("stop")) {
                    stop = true;
                    continue;
                }
                const std::lock_guard lock(queue->mutex);
                queue->waiting.push_back(line);
                queue->arrived.notify_one();
            }
            // The experiment is gone: what its cells were doing is of no use.
            stop = true;
            const std::lock_guard lock(queue->mutex);
            queue->closed = true;
            queue->arrived.notify_one();
        }).detach();
    }

    // The next request; none once the pipe is closed, or when over says so while none waits.
    std::optional<std::string> Next(const std::function<bool()>& over)
    {
        std::unique_lock lock(queue_->mutex);
        while (!queue_->closed && queue_->waiting.empty() && !over())
            queue_->arrived.wait_for(lock, std::chrono::milliseconds(100));
        if (queue_->waiting.empty() || over())
            return std::nullopt;
        std::string line = std::move(queue_->waiting.front());
        queue_->waiting.pop_front();
        return line;
    }

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<std::string> waiting;
        bool closed = false;
    };
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

// Sends a cell's client records, RecordsPerMessage at a time.
void SendRecords(Answers& answers, std::size_t cell, std::size_t client, const std::vector<InsertRecord>& records)
{
    for (std::size_t from = 0; from < records.size(); from += RecordsPerMessage) {
        const std::size_t count = std::min(RecordsPerMessage, records.size() - from);
        answers.Say(QJsonObject{{"records", RecordsJson(std::span(records).subspan(from, count))},
                                {"cell", static_cast<int>(cell)},
                                {"client", static_cast<int>(client)}});
    }
}

}  // namespace

int WorkerCommand(const CommandLine& options, std::atomic<bool>& stop)
{
    const ExperimentPlan& plan = options.Experiment;
    Answers answers;
    TPicture bitmap;
    TPicture jpeg;
    std::vector<PreparedCell> cells;
    std::vector<std::size_t> indices;
    std::unique_ptr<CellClients> clients;
    std::optional<DatabaseTarget> base;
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
    while (const std::optional<std::string> next = requests.Next(signalled)) {
        const std::string& line = *next;
        const std::optional<QJsonObject> request = ParseMessage(line);
        try {
            if (!request) {
                answers.Say(Failed(ExitStatus::Failed, "not a request: " + line.substr(0, 200)));
            } else if (request->contains("make")) {
                const auto index = static_cast<std::size_t>((*request)["make"].toInt());
                if (!base) {
                    LoadBuiltInPictures(bitmap, jpeg);
                    base = ResolveTarget(CellsTarget(options));
                }
                const ExperimentCell& cell = plan.Cells.at(index);
                DatabaseTarget target = *base;
                target.Connection.Server = (*request)["server"].toString().toStdString();
                target.Connection.DBFile = (*request)["file"].toString().toStdString();
                CreateTargetDatabase(target, CellCreation(cell, RequestedCreation(options)));
                PayloadRequest payload = RequestedPayload(options);
                payload.BlobSizes = cell.BlobSizes;
                std::unique_ptr<InsertPayload> rows = MakePayload(payload, bitmap, jpeg).Rows;
                const std::size_t bytesPerRow = rows->BytesPerRow();
                cells.push_back({&cell, target, std::move(rows), bytesPerRow});
                indices.push_back(index);
                answers.Say(QJsonObject{{"made", static_cast<int>(index)},
                                        {"bytes_per_row", static_cast<qint64>(bytesPerRow)}});
            } else if (request->contains("connect")) {
                clients = std::make_unique<CellClients>(plan, cells, options.Load.Pause, stop);
                answers.Say(QJsonObject{{"ready", true}});
            } else if (request->contains("block")) {
                const auto index = static_cast<std::size_t>((*request)["block"].toInt());
                for (std::size_t i = 0; i < indices.size(); ++i)
                    if (indices[i] == index && clients) {
                        clients->RunBlock(i);
                        if (signalled())
                            endBySignal();
                        const std::vector<std::vector<InsertRecord>> records = clients->TakeRecords(i);
                        for (std::size_t client = 0; client < records.size(); ++client)
                            SendRecords(answers, index, client, records[client]);
                    }
                answers.Say(QJsonObject{{"done", static_cast<int>(index)}});
            } else if (request->contains("end")) {
                stop = true;
                QJsonArray outcomes;
                if (clients) {
                    const std::vector<CellOutcome> made = clients->Finish();
                    for (std::size_t i = 0; i < made.size(); ++i) {
                        for (std::size_t client = 0; client < made[i].Clients.size(); ++client)
                            SendRecords(answers, indices[i], client, made[i].Clients[client].Records);
                        outcomes.append(QJsonObject{{"cell", static_cast<int>(indices[i])},
                                                    {"outcome", CellOutcomeJson(made[i])}});
                    }
                }
                answers.Say(QJsonObject{{"outcomes", outcomes}});
                return ExitStatus::Committed;
            }
        } catch (...) {
            const ErrorEnding ending = EndingOfCurrentError();
            answers.Say(Failed(ending.Status, ending.Message));
        }
    }
    if (signalled())
        endBySignal();
    return ExitStatus::Failed;
}
