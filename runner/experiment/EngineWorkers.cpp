/*
 * Runs one child process for each distinct engine of the plan and speaks with it in lines over a
 * socket, one request at a time. The constructor starts the workers and waits for each to accept
 * its plan; Make, Connect, RunBlock and Finish then go through Ask, which sends a request and
 * reads lines until one is a real answer. Records that arrive meanwhile are gathered in records_
 * and joined to the outcomes in Finish. A worker that breaks off or breaks the rules ends in Lost,
 * which marks it gone, keeps the reason in failure_ and raises WorkerError.
 */
#include "runner/experiment/EngineWorkers.h"

#include "platform/ProgramPath.h"
#include "runner/engine/FirebirdRuntime.h"
#include "runner/experiment/WorkerMessages.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The exit statuses the experiment ends with: a worker that failed is the experiment's failure.
constexpr int Failed = 1;

// Gives the end of the sentence that Lost begins, as in "the worker of engine=… (process 4711) was
// killed by signal 9 (Killed)".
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

EngineWorkers::EngineWorkers(const ExperimentPlan& plan, const CellsSetUp& setUp,
                             const std::atomic<bool>& stop)
    : plan_(plan), stop_(stop), records_(plan.Cells.size())
{
    // A worker that died is seen at the end of its pipe, not by a signal that would end this process.
    std::signal(SIGPIPE, SIG_IGN);
    // Engines are told apart by their text: cells with engines A, B, A give two workers, in the
    // order A, B.
    for (const ExperimentCell& cell : plan.Cells) {
        const std::string engine = cell.Engine.Text();
        bool known = false;
        for (const Worker& worker : workers_)
            known = known || worker.Engine == engine;
        // A runtime that cannot be used is refused here, before a worker would start on it; the worker
        // takes it as found here.
        if (!known)
            workers_.push_back(Worker{cell.Engine, FindRuntime(cell.Engine), engine});
    }
    try {
        // All are started before the first is waited for, so that they come up side by side.
        for (Worker& worker : workers_)
            Start(worker, setUp);
        for (Worker& worker : workers_)
            AwaitPlanTaken(worker);
    } catch (...) {
        // The destructor does not run for an object whose constructor raised, so the workers
        // already started must be ended here.
        KillAll();
        throw;
    }
}

EngineWorkers::~EngineWorkers()
{
    KillAll();
}

void EngineWorkers::KillAll() noexcept
{
    // A worker that never got as far as its fork still has Pid -1, and negating that would send
    // the signal to process 1. One already gone has been reaped, so its number may belong to
    // another process by now.
    for (Worker& worker : workers_) {
        if (worker.Gone || worker.Pid < 0)
            continue;
        ::kill(-worker.Pid, SIGKILL);
        ::waitpid(worker.Pid, nullptr, 0);
        ::close(worker.Channel);
        worker.Gone = true;
    }
}

void EngineWorkers::Start(Worker& worker, const CellsSetUp& setUp)
{
    // A socket pair, not pipes: the worker knows it by its peer, this process, and so knows itself a
    // worker; the variable alone makes none.
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        throw WorkerError(std::string("cannot start a worker: ") + std::strerror(errno), Failed);
    // Everything the child needs is made before the fork: after it, only calls that are safe there.
    // Its name alone: the worker takes everything else from its plan.
    std::string program = ProgramFilePath();
    char* argv[] = {program.data(), nullptr};
    std::vector<std::string> environmentTexts =
        ProgramEnvironment(worker.Runtime, {{WorkerVariable, worker.Engine}});
    std::vector<char*> envp;
    for (std::string& text : environmentTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    // Taken before the fork, for the child to compare with.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw WorkerError(std::string("cannot start a worker: ") + std::strerror(errno), Failed);
    // Both processes call setpgid, so that the group exists whichever of them runs first; the
    // kills by -Pid depend on it. A program that cannot be executed shows up later as a worker
    // that ended with exit status 127.
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl; one that died before it is
        // noticed by the changed parent id.
        if (::getppid() != parent)
            ::_exit(1);
        // An ignored signal stays ignored across execve, so the default is put back for the
        // worker.
        std::signal(SIGPIPE, SIG_DFL);
        ::dup2(channel[1], STDIN_FILENO);
        ::dup2(channel[1], STDOUT_FILENO);
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    ::close(channel[1]);
    // Both are set before the plan is sent, since a failing Send reaps and closes the worker by
    // them.
    worker.Pid = pid;
    worker.Channel = channel[0];
    Send(worker, EncodeWorkerPlan({worker.Choice, worker.Runtime, plan_, setUp}));
}

void EngineWorkers::AwaitPlanTaken(Worker& worker)
{
    const std::optional<WorkerAnswer> answer = DecodeWorkerAnswer(ReadLine(worker));
    if (!answer)
        Killed(worker, "said what is no answer to its plan");
    // Looked at before the kind of answer, so that a worker of another version is reported as that
    // even if it says it failed. An answer without a version differs from any number and is
    // refused too.
    if (answer->Version != WorkerMessagesVersion)
        Killed(worker,
               "speaks " +
                   (answer->Version ? "version " + std::to_string(*answer->Version)
                                    : std::string("no version")) +
                   " of the worker messages, not " + std::to_string(WorkerMessagesVersion));
    if (answer->What == WorkerAnswer::Kind::Failed)
        throw WorkerError(answer->Failure, answer->Status);
    if (answer->What != WorkerAnswer::Kind::PlanTaken)
        Killed(worker, "said what is no answer to its plan");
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
    worker.Failed = true;
    // Keeps the channel from being closed twice: its number may since have been given to another
    // file.
    if (!worker.Gone) {
        worker.Gone = true;
        ::close(worker.Channel);
    }
    // Holds the latest loss only; Ask raises it again for a worker that is already gone.
    failure_ =
        "the worker of engine=" + worker.Engine + " (process " + std::to_string(worker.Pid) + ") " + what;
    throw WorkerError(failure_, Failed);
}

std::string EngineWorkers::ReadLine(Worker& worker)
{
    auto heard = std::chrono::steady_clock::now();
    for (;;) {
        // One read can bring several lines or part of one: from "a\nb" the call returns "a" and
        // leaves "b" pending until its newline comes.
        if (const std::size_t end = worker.Pending.find('\n'); end != std::string::npos) {
            std::string line = worker.Pending.substr(0, end);
            worker.Pending.erase(0, end + 1);
            return line;
        }
        if (stop_.load() && !worker.StopPassedOn) {
            // Set before Send, so that the stop is passed on once at most.
            worker.StopPassedOn = true;
            Send(worker, EncodeWorkerRequest({WorkerRequest::Kind::Stop}));
        }
        // The wait is cut to 100 ms so that a stop is noticed soon even when the worker is quiet.
        pollfd from{worker.Channel, POLLIN, 0};
        const int ready = ::poll(&from, 1, 100);
        if (ready < 0 && errno != EINTR)
            Killed(worker, std::string("could not be heard (") + std::strerror(errno) + ")");
        // Nothing came, or a signal interrupted the wait; either way the silence is measured, from
        // the last bytes read or from the start of this call.
        if (ready <= 0) {
            if (std::chrono::steady_clock::now() - heard > SilenceLimit)
                Killed(worker, "said nothing for " + std::to_string(SilenceLimit.count()) + " s");
            continue;
        }
        char bytes[65536];
        const ssize_t got = ::read(worker.Channel, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means that the worker's end is closed; whatever it wrote before that has been read
        // by then.
        if (got <= 0)
            Ended(worker);
        worker.Pending.append(bytes, static_cast<std::size_t>(got));
        heard = std::chrono::steady_clock::now();
    }
}

void EngineWorkers::Send(Worker& worker, const std::string& message)
{
    const std::string line = message + "\n";
    // The socket may take only part of a line, so sending goes on from where it stopped.
    for (std::size_t sent = 0; sent < line.size();) {
        const ssize_t written = ::send(worker.Channel, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            Ended(worker);
        sent += static_cast<std::size_t>(written);
    }
}

bool EngineWorkers::Holds(const Worker& worker, std::size_t cell) const
{
    // The number may come from a worker's message, so its range is checked before it is used as an
    // index.
    return cell < plan_.Cells.size() && plan_.Cells[cell].Engine.Text() == worker.Engine;
}

void EngineWorkers::TakeRecords(Worker& worker, WorkerAnswer& answer)
{
    // Widened before multiplying, so that the product is not cut to int. With 50 blocks of 100
    // rows, made is 5000 and the highest index accepted is 4999.
    const auto made = static_cast<std::int64_t>(plan_.Blocks) * plan_.BlockRows;
    if (!Holds(worker, answer.Cell) || answer.Client >= static_cast<std::size_t>(plan_.Cells[answer.Cell].Clients) ||
        !std::all_of(answer.Records.begin(), answer.Records.end(), [&](const InsertRecord& record) {
            // The answer counts clients from 0 and the records count them from 1: client 0 may
            // send only records marked 1.
            return record.Index < made && record.Client == static_cast<int>(answer.Client) + 1;
        }))
        Killed(worker, "sent records that no cell of its made");
    std::vector<std::vector<InsertRecord>>& clients = records_[answer.Cell];
    // Sizes the list at the cell's first records; later calls leave it and what it holds
    // unchanged.
    clients.resize(static_cast<std::size_t>(plan_.Cells[answer.Cell].Clients));
    std::vector<InsertRecord>& records = clients[answer.Client];
    records.insert(records.end(), answer.Records.begin(), answer.Records.end());
}

WorkerAnswer EngineWorkers::Ask(Worker& worker, const WorkerRequest& request)
{
    if (worker.Gone)
        throw WorkerError(failure_, Failed);
    Send(worker, EncodeWorkerRequest(request));
    for (;;) {
        std::optional<WorkerAnswer> answer = DecodeWorkerAnswer(ReadLine(worker));
        if (!answer)
            Killed(worker, "said what is no answer");
        // Here continue goes on with the surrounding loop: signs of life and records are taken in
        // and the wait for the answer resumes.
        switch (answer->What) {
        case WorkerAnswer::Kind::Alive: continue;
        case WorkerAnswer::Kind::Records: TakeRecords(worker, *answer); continue;
        case WorkerAnswer::Kind::Failed: throw WorkerError(answer->Failure, answer->Status);
        default: return std::move(*answer);
        }
    }
}

EngineWorkers::Worker& EngineWorkers::Of(std::size_t cell)
{
    // Compares the same text that the constructor made the workers from. The cell must be a valid
    // index of the plan.
    const std::string engine = plan_.Cells[cell].Engine.Text();
    for (Worker& worker : workers_)
        if (worker.Engine == engine)
            return worker;
    throw WorkerError("no worker holds cell " + std::to_string(cell + 1), Failed);
}

std::size_t EngineWorkers::Make(std::size_t cell, const DatabaseTarget& target)
{
    const WorkerAnswer made =
        Ask(Of(cell), {WorkerRequest::Kind::Make, cell, target.Connection.Server, target.Connection.DBFile});
    return made.BytesPerRow;
}

bool EngineWorkers::CellFailed(std::size_t cell)
{
    return Of(cell).Failed;
}

void EngineWorkers::Connect()
{
    // One worker after another: the next is asked only when the one before has answered.
    for (Worker& worker : workers_)
        Ask(worker, {WorkerRequest::Kind::Connect});
}

void EngineWorkers::RunBlock(std::size_t cell)
{
    Worker& worker = Of(cell);
    if (worker.Gone)
        return;
    try {
        Ask(worker, {WorkerRequest::Kind::Block, cell});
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
            WorkerAnswer answer = Ask(worker, {WorkerRequest::Kind::End});
            for (auto& [index, outcome] : answer.Outcomes) {
                // Also keeps both accesses by index below within their ranges.
                if (!Holds(worker, index))
                    continue;
                outcomes[index] = std::move(outcome);
                std::vector<std::vector<InsertRecord>>& records = records_[index];
                // Records sent along the way replace those in the outcome. Both bounds are needed,
                // as the list is empty for a cell that sent none.
                for (std::size_t client = 0;
                     client < outcomes[index].Clients.size() && client < records.size(); ++client)
                    outcomes[index].Clients[client].Records = std::move(records[client]);
            }
            ::close(worker.Channel);
            // Marked so that KillAll neither signals nor closes it again.
            worker.Gone = true;
            ::waitpid(worker.Pid, nullptr, 0);
        } catch (const WorkerError&) {
            // Failure() says which; its cells come back without outcomes.
        }
    }
    return outcomes;
}
