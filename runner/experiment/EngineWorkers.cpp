#include "runner/experiment/EngineWorkers.h"

#include "platform/ProgramPath.h"
#include "runner/engine/FirebirdRuntime.h"
#include "runner/experiment/WorkerMessages.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The exit statuses the experiment ends with: a worker that failed is the experiment's failure.
constexpr int Failed = 1;

std::string HowItEnded(int status)
{
    if (WIFEXITED(status))
        return "ended with exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
            strsignal(WTERMSIG(status)) + ")";
    return "ended";
}

}  // namespace

EngineWorkers::EngineWorkers(const ExperimentPlan& plan, const std::vector<std::string>& arguments,
                             const std::atomic<bool>& stop)
    : plan_(plan), stop_(stop)
{
    // A worker that died is seen at the end of its pipe, not by a signal that would end this process.
    std::signal(SIGPIPE, SIG_IGN);
    for (const ExperimentCell& cell : plan.Cells) {
        const std::string engine = cell.Engine.Text();
        bool known = false;
        for (const Worker& worker : workers_)
            known = known || worker.Engine == engine;
        if (!known) {
            // A runtime that cannot be used is refused here, before a worker would start on it.
            FindRuntime(cell.Engine);
            workers_.push_back(Worker{engine});
        }
    }
    for (Worker& worker : workers_)
        Start(worker, arguments);
}

EngineWorkers::~EngineWorkers()
{
    for (Worker& worker : workers_) {
        if (worker.Gone)
            continue;
        ::kill(-worker.Pid, SIGKILL);
        ::waitpid(worker.Pid, nullptr, 0);
        ::close(worker.ToWorker);
        ::close(worker.FromWorker);
    }
}

void EngineWorkers::Start(Worker& worker, const std::vector<std::string>& arguments)
{
    int toWorker[2];
    int fromWorker[2];
    if (::pipe2(toWorker, O_CLOEXEC) != 0 || ::pipe2(fromWorker, O_CLOEXEC) != 0)
        throw WorkerError(std::string("cannot start a worker: ") + std::strerror(errno), Failed);
    // Everything the child needs is made before the fork: after it, only calls that are safe there.
    const std::string program = ProgramFilePath();
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argumentTexts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentTexts;
    for (char** variable = environ; *variable; ++variable)
        if (std::string(*variable).rfind(std::string(WorkerVariable) + "=", 0) != 0)
            environmentTexts.emplace_back(*variable);
    environmentTexts.push_back(std::string(WorkerVariable) + "=" + worker.Engine);
    std::vector<char*> envp;
    for (std::string& text : environmentTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw WorkerError(std::string("cannot start a worker: ") + std::strerror(errno), Failed);
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
        std::signal(SIGPIPE, SIG_DFL);
        ::dup2(toWorker[0], STDIN_FILENO);
        ::dup2(fromWorker[1], STDOUT_FILENO);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    ::close(toWorker[0]);
    ::close(fromWorker[1]);
    worker.Pid = pid;
    worker.ToWorker = toWorker[1];
    worker.FromWorker = fromWorker[0];
}

void EngineWorkers::Ended(Worker& worker)
{
    int status = 0;
    ::waitpid(worker.Pid, &status, 0);
    Lost(worker, HowItEnded(status));
}

void EngineWorkers::Killed(Worker& worker, const std::string& why)
{
    ::kill(-worker.Pid, SIGKILL);
    ::waitpid(worker.Pid, nullptr, 0);
    Lost(worker, why + ", and was killed");
}

void EngineWorkers::Lost(Worker& worker, const std::string& what)
{
    if (!worker.Gone) {
        worker.Gone = true;
        ::close(worker.ToWorker);
        ::close(worker.FromWorker);
    }
    failure_ =
        "the worker of engine=" + worker.Engine + " (process " + std::to_string(worker.Pid) + ") " + what;
    throw WorkerError(failure_, Failed);
}

std::string EngineWorkers::ReadLine(Worker& worker)
{
    auto heard = std::chrono::steady_clock::now();
    for (;;) {
        if (const std::size_t end = worker.Pending.find('\n'); end != std::string::npos) {
            std::string line = worker.Pending.substr(0, end);
            worker.Pending.erase(0, end + 1);
            return line;
        }
        if (stop_.load() && !worker.StopPassedOn) {
            worker.StopPassedOn = true;
            ::kill(worker.Pid, SIGTERM);
        }
        pollfd from{worker.FromWorker, POLLIN, 0};
        const int ready = ::poll(&from, 1, 100);
        if (ready < 0 && errno != EINTR)
            Killed(worker, std::string("could not be heard (") + std::strerror(errno) + ")");
        if (ready <= 0) {
            if (std::chrono::steady_clock::now() - heard > SilenceLimit)
                Killed(worker, "said nothing for " + std::to_string(SilenceLimit.count()) + " s");
            continue;
        }
        char bytes[65536];
        const ssize_t got = ::read(worker.FromWorker, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            Ended(worker);
        worker.Pending.append(bytes, static_cast<std::size_t>(got));
        heard = std::chrono::steady_clock::now();
    }
}

QJsonObject EngineWorkers::Ask(Worker& worker, const QJsonObject& request)
{
    if (worker.Gone)
        throw WorkerError(failure_, Failed);
    std::string line = QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString() + "\n";
    for (std::size_t sent = 0; sent < line.size();) {
        const ssize_t written = ::write(worker.ToWorker, line.data() + sent, line.size() - sent);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            Ended(worker);
        sent += static_cast<std::size_t>(written);
    }
    for (;;) {
        const std::string answer = ReadLine(worker);
        const std::optional<QJsonObject> message = ParseMessage(answer);
        if (!message)
            Killed(worker, "said what is no message (" + answer.substr(0, 200) + ")");
        if (message->contains("alive"))
            continue;
        if (message->contains("failed"))
            throw WorkerError((*message)["failed"].toString().toStdString(),
                              (*message)["status"].toInt(Failed));
        return *message;
    }
}

EngineWorkers::Worker& EngineWorkers::Of(std::size_t cell)
{
    const std::string engine = plan_.Cells[cell].Engine.Text();
    for (Worker& worker : workers_)
        if (worker.Engine == engine)
            return worker;
    throw WorkerError("no worker holds cell " + std::to_string(cell + 1), Failed);
}

std::size_t EngineWorkers::Make(std::size_t cell, const DatabaseTarget& target)
{
    const QJsonObject made = Ask(Of(cell),
                                 QJsonObject{{"make", static_cast<int>(cell)},
                                             {"server", QString::fromStdString(target.Connection.Server)},
                                             {"file", QString::fromStdString(target.Connection.DBFile)}});
    return static_cast<std::size_t>(made["bytes_per_row"].toInteger());
}

void EngineWorkers::Connect()
{
    for (Worker& worker : workers_)
        Ask(worker, QJsonObject{{"connect", true}});
}

void EngineWorkers::RunBlock(std::size_t cell)
{
    Worker& worker = Of(cell);
    if (worker.Gone)
        return;
    try {
        Ask(worker, QJsonObject{{"block", static_cast<int>(cell)}});
    } catch (const WorkerError&) {
        // Failure() says which and how; the worker holds no more turns.
    }
}

std::vector<CellOutcome> EngineWorkers::Finish()
{
    std::vector<CellOutcome> outcomes(plan_.Cells.size());
    for (Worker& worker : workers_) {
        if (worker.Gone)
            continue;
        try {
            const QJsonObject answer = Ask(worker, QJsonObject{{"end", true}});
            for (const QJsonValue& value : answer["outcomes"].toArray()) {
                const QJsonObject cell = value.toObject();
                const auto index = static_cast<std::size_t>(cell["cell"].toInt());
                if (index < outcomes.size())
                    outcomes[index] = CellOutcomeFromJson(cell["outcome"].toObject());
            }
            ::close(worker.ToWorker);
            ::close(worker.FromWorker);
            worker.Gone = true;
            ::waitpid(worker.Pid, nullptr, 0);
        } catch (const WorkerError&) {
            // Failure() says which; its cells come back without outcomes.
        }
    }
    return outcomes;
}
