#pragma once

#include "runner/experiment/Experiment.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

// What an experiment and the workers that hold its cells of one engine say to each other: one JSON
// object a line. The experiment asks "make" (a cell's database), "connect" (every cell's clients),
// "block" (a cell's turn) and "end", and says "stop" when it is asked to stop, at any time; a worker
// answers each ("made", "ready", "done", "outcomes") or says why it failed ("failed", with the exit
// status that fits), and says "alive" every now and then, so that its silence means it is stuck.
// Before "done" and "outcomes" it sends the records made since it last did, a client's at a time,
// in "records" of at most RecordsPerMessage each, and keeps none: an experiment of millions of
// inserts never has them all in one line, nor in a worker.

// The environment variable that makes the program an experiment's worker, naming its engine.
inline constexpr const char* WorkerVariable = "BLOB_INSERT_BENCH_WORKER";

inline constexpr std::size_t RecordsPerMessage = 2000;

// Records as a "records" message carries them, and back, appended to records.
QJsonArray RecordsJson(std::span<const InsertRecord> records);
void AppendRecordsFrom(const QJsonArray& array, std::vector<InsertRecord>& records);

// A cell's outcome as the line carries it, and back: all but its clients' records.
QJsonObject CellOutcomeJson(const CellOutcome& outcome);
CellOutcome CellOutcomeFromJson(const QJsonObject& object);

// One line that a worker said, read and checked, for the experiment to act on; anything else is no
// answer. A record's numbers are checked as far as they can be without the plan: a client and unit
// rows that count from 1 and 0, an index from 0.
struct WorkerAnswer {
    enum class Kind { Alive, Made, Ready, Records, Done, Outcomes, Failed };
    Kind What = Kind::Alive;
    // The cell that it made (with its rows' blob bytes), whose records these are, or whose turn is done.
    std::size_t Cell = 0;
    std::size_t BytesPerRow = 0;
    // The records' client, from 0.
    std::size_t Client = 0;
    std::vector<InsertRecord> Records;
    // Each cell's outcome, by the cell's place in the experiment.
    std::vector<std::pair<std::size_t, CellOutcome>> Outcomes;
    // Why it failed, and the exit status that fits.
    std::string Failure;
    int Status = 1;
};
std::optional<WorkerAnswer> DecodeWorkerAnswer(const std::string& line);

// Writes object as one line, flushed; false when it could not be written.
bool WriteMessage(std::ostream& out, const QJsonObject& object);
// A line as an object; none for a line that is not one.
std::optional<QJsonObject> ParseMessage(const std::string& line);
