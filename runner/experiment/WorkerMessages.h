#pragma once

#include "platform/Exception.h"
#include "runner/engine/EngineChoice.h"
#include "runner/engine/FirebirdRuntime.h"
#include "runner/experiment/Experiment.h"
#include "runner/experiment/ExperimentPlan.h"
#include "runner/load/PayloadRequest.h"
#include "runner/target/DatabaseTarget.h"
#include "runner/target/TargetCreation.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

// What an experiment and the workers that hold its cells of one engine say to each other: one JSON
// object a line, its "message" naming what it is and a field of its own for every fact. The
// experiment's first message is the worker's plan; the worker answers it ("plan_taken") or says why
// it cannot take it. Then the experiment asks "make" (a cell's database), "connect" (every cell's
// clients), "block" (a cell's turn) and "end", and says "stop" when it is asked to stop, at any time;
// a worker answers each ("made", "ready", "done", "outcomes") or says why it failed ("failed", with
// the exit status that fits), and says "alive" every now and then, so that its silence means it is
// stuck. Before "done" and "outcomes" it sends the records made since it last did, a client's at a
// time, in "records" of at most RecordsPerMessage each, and keeps none: an experiment of millions of
// inserts never has them all in one line, nor in a worker. Everything is encoded and decoded here.

// The environment variable that makes the program an experiment's worker; it names the engine, for
// whoever looks at the processes.
inline constexpr const char* WorkerVariable = "BLOB_INSERT_BENCH_WORKER";

inline constexpr std::size_t RecordsPerMessage = 2000;

// The version of these messages. The plan carries it and the worker's first answer says it: a worker
// started from a program file that was replaced while the experiment ran may speak another.
inline constexpr int WorkerMessagesVersion = 2;

// What every cell of a worker takes besides its own settings: the target as the experiment resolved
// it, credentials included; how the databases are made; the payload asked for, each cell with its own
// blob sizes; and the pause between inserts.
struct CellsSetUp {
    DatabaseTarget Target;
    TargetCreation Creation;
    PayloadRequest Payload;
    std::chrono::microseconds Pause{1000};
};

// The experiment's first message: the worker's engine and runtime as the experiment found them (none
// for the system's Firebird), and the experiment's plan, of whose cells it holds those of its engine.
struct WorkerPlan {
    EngineChoice Engine;
    std::optional<FirebirdRuntime> Runtime;
    ExperimentPlan Plan;
    CellsSetUp SetUp;
};

// What the experiment asks of a worker after the plan.
struct WorkerRequest {
    enum class Kind { Make, Connect, Block, End, Stop };
    Kind What = Kind::Stop;
    // The cell to make, at Server and File, or whose block to run.
    std::size_t Cell = 0;
    std::string Server;
    std::string File;
};

// One line that a worker said, read and checked, for the experiment to act on; anything else is no
// answer. A record's numbers are checked as far as they can be without the plan: a client and unit
// rows that count from 1 and 0, an index from 0.
struct WorkerAnswer {
    enum class Kind { PlanTaken, Alive, Made, Ready, Records, Done, Outcomes, Failed };
    Kind What = Kind::Alive;
    // The worker's version of these messages, which its first answer says.
    std::optional<int> Version;
    // The cell that it made (with its rows' blob bytes), whose records these are, or whose turn is done.
    std::size_t Cell = 0;
    std::size_t BytesPerRow = 0;
    // The records' client, from 0.
    std::size_t Client = 0;
    std::vector<InsertRecord> Records;
    // Each cell's outcome, by the cell's place in the experiment, all but its clients' records.
    std::vector<std::pair<std::size_t, CellOutcome>> Outcomes;
    // Why it failed, and the exit status that fits.
    std::string Failure;
    int Status = 1;
};

// A message that is not what it should be; the message names what is wrong with it, never what it
// holds, which may be a password.
class WorkerMessageError : public Exception {
public:
    using Exception::Exception;
};

std::string EncodeWorkerPlan(const WorkerPlan& plan);
// Raises WorkerMessageError for a line that is no plan, or a plan of another version.
WorkerPlan DecodeWorkerPlan(const std::string& line);

std::string EncodeWorkerRequest(const WorkerRequest& request);
std::optional<WorkerRequest> DecodeWorkerRequest(const std::string& line);

std::string EncodeWorkerAnswer(const WorkerAnswer& answer);
// The same of "records", taking them where the worker holds them.
std::string EncodeRecordsAnswer(std::size_t cell, std::size_t client, std::span<const InsertRecord> records);
std::optional<WorkerAnswer> DecodeWorkerAnswer(const std::string& line);

// Writes a message's line, flushed; false when it could not be written.
bool WriteMessage(std::ostream& out, const std::string& line);
