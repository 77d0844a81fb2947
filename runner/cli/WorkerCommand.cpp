#include "runner/cli/WorkerCommand.h"

#include "platform/Picture.h"
#include "run/BuiltInPictures.h"
#include "runner/cli/ErrorEnding.h"
#include "runner/cli/ExitStatus.h"
#include "runner/experiment/CellDatabases.h"
#include "runner/experiment/Experiment.h"
#include "runner/experiment/WorkerMessages.h"
#include "runner/load/Payload.h"
#include "runner/target/TargetCreation.h"

#include <QJsonArray>

#include <chrono>
#include <condition_variable>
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
    for (std::string line; std::getline(std::cin, line);) {
        const std::optional<QJsonObject> request = ParseMessage(line);
        try {
            if (!request) {
                answers.Say(Failed(ExitStatus::Failed, "not a request: " + line.substr(0, 200)));
            } else if (request->contains("make")) {
                const auto index = static_cast<std::size_t>((*request)["make"].toInt());
                if (!base) {
                    LoadBuiltInPictures(bitmap, jpeg);
                    base = ResolveTarget(RequestedTarget(options));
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
                    if (indices[i] == index && clients)
                        clients->RunBlock(i);
                answers.Say(QJsonObject{{"done", static_cast<int>(index)}});
            } else if (request->contains("end")) {
                stop = true;
                QJsonArray outcomes;
                if (clients) {
                    const std::vector<CellOutcome> made = clients->Finish();
                    for (std::size_t i = 0; i < made.size(); ++i)
                        outcomes.append(QJsonObject{{"cell", static_cast<int>(indices[i])},
                                                    {"outcome", CellOutcomeJson(made[i])}});
                }
                answers.Say(QJsonObject{{"outcomes", outcomes}});
                return ExitStatus::Committed;
            }
        } catch (...) {
            const ErrorEnding ending = EndingOfCurrentError();
            answers.Say(Failed(ending.Status, ending.Message));
        }
    }
    return ExitStatus::Failed;
}
