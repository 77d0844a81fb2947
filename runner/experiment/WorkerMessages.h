#pragma once

#include "runner/experiment/Experiment.h"

#include <QJsonObject>

#include <optional>
#include <ostream>

// What an experiment and the workers that hold its cells of one engine say to each other: one JSON
// object a line. The experiment asks "make" (a cell's database), "connect" (every cell's clients),
// "block" (a cell's turn) and "end"; a worker answers each ("made", "ready", "done", "outcomes") or
// says why it failed ("failed", with the exit status that fits), and says "alive" every now and then,
// so that its silence means it is stuck.

// The environment variable that makes the program an experiment's worker, naming its engine.
inline constexpr const char* WorkerVariable = "BLOB_INSERT_BENCH_WORKER";

// A cell's outcome, every record of it, as the line carries it, and back.
QJsonObject CellOutcomeJson(const CellOutcome& outcome);
CellOutcome CellOutcomeFromJson(const QJsonObject& object);

// Writes object as one line, flushed; false when it could not be written.
bool WriteMessage(std::ostream& out, const QJsonObject& object);
// A line as an object; none for a line that is not one.
std::optional<QJsonObject> ParseMessage(const std::string& line);
