#pragma once

#include "platform/Exception.h"
#include "runner/experiment/Experiment.h"
#include "runner/experiment/ExperimentPlan.h"
#include "runner/experiment/WorkerMessages.h"
#include "runner/target/DatabaseTarget.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A worker that refused a request, said nothing for too long, or ended; the message names it.
class WorkerError : public Exception {
public:
    WorkerError(const std::string& message, int status) : Exception(message), status_(status) { }
    // The exit status that the experiment ends with for it.
    int Status() const { return status_; }

private:
    int status_;
};

// The processes that hold an experiment's cells when its engines are varied: one for each engine,
// holding all of that engine's cells, the program started again in its runtime's environment (the
// environment's BLOB_INSERT_BENCH_WORKER makes it a worker), handed its plan as its first message and
// spoken to over a socket; it reads no command line. Each is in a process group of
// its own, so that the terminal's Ctrl+C reaches only the experiment, which passes a stop on to it
// over the pipe, and is killed when the experiment's process ends. A worker that ends before it was
// told to, by a signal or otherwise, has failed, whatever it said before. A worker that says nothing for
// SilenceLimit (it says it is alive twice a second, whatever it does) is taken as stuck and killed.
class EngineWorkers {
public:
    static constexpr std::chrono::seconds SilenceLimit{10};

    // Starts the workers of plan's engines, each handed the plan and setUp, and waits until each has
    // taken them. Raises EngineError for an engine that names nothing usable, WorkerError when a
    // worker cannot be started, refuses its plan or speaks another version of the messages.
    EngineWorkers(const ExperimentPlan& plan, const CellsSetUp& setUp, const std::atomic<bool>& stop);
    // Kills every worker still running.
    ~EngineWorkers();
    EngineWorkers(const EngineWorkers&) = delete;
    EngineWorkers& operator=(const EngineWorkers&) = delete;

    // Has the cell's worker make its database at target, with its engine, and the cell's payload;
    // the blob bytes of the cell's rows. Raises WorkerError.
    std::size_t Make(std::size_t cell, const DatabaseTarget& target);
    // Has every worker connect its cells' clients. Raises WorkerError.
    void Connect();
    // The cell's turn, in its worker; a worker that fails is named by Failure() and holds no more
    // turns.
    void RunBlock(std::size_t cell);
    // Ends every worker still running: what each cell did, none for the cells of a worker that failed.
    std::vector<CellOutcome> Finish();
    // Why a worker failed, with its exit status or signal; empty while none has.
    const std::string& Failure() const { return failure_; }
    // Whether the cell's worker failed, its cell then without an outcome.
    bool CellFailed(std::size_t cell);

private:
    struct Worker {
        EngineChoice Choice;
        std::optional<FirebirdRuntime> Runtime;
        std::string Engine;
        int Pid = -1;
        // The socket that both ways go through: the worker's standard input and output.
        int Channel = -1;
        std::string Pending;
        bool StopPassedOn = false;
        bool Gone = false;
        bool Failed = false;
    };

    void Start(Worker& worker, const CellsSetUp& setUp);
    // Reads the worker's answer to its plan; raises WorkerError unless it took it, in this version.
    void AwaitPlanTaken(Worker& worker);
    void KillAll() noexcept;
    void Send(Worker& worker, const std::string& line);
    bool Holds(const Worker& worker, std::size_t cell) const;
    // Keeps the records that a worker sent of one of its cells' clients.
    void TakeRecords(Worker& worker, WorkerAnswer& answer);
    // Sends request and waits for the answer that is not "alive" nor records; raises WorkerError, the
    // worker then gone, when it fails or says "failed".
    WorkerAnswer Ask(Worker& worker, const WorkerRequest& request);
    std::string ReadLine(Worker& worker);
    // The worker that ended by itself, reaped and named with how it ended; the one killed, because
    // what it did (why) leaves it of no use; each marks it gone and raises WorkerError.
    [[noreturn]] void Ended(Worker& worker);
    [[noreturn]] void Killed(Worker& worker, const std::string& why);
    [[noreturn]] void Lost(Worker& worker, const std::string& what);
    Worker& Of(std::size_t cell);

    const ExperimentPlan& plan_;
    const std::atomic<bool>& stop_;
    std::vector<Worker> workers_;
    // Each cell's clients' records as they come, until their outcomes do.
    std::vector<std::vector<std::vector<InsertRecord>>> records_;
    std::string failure_;
};
