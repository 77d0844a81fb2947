#pragma once

#include "platform/Exception.h"
#include "run/InsertRecord.h"
#include "runner/report/RunDescription.h"
#include "runner/stats/RunStatistics.h"
#include "runner/write/WritingMode.h"

#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A saved run's JSON as all its writers and its reader take it: a run writes one document, an
// experiment one object per cell inside its own, and compare reads either back. The parts they share
// are written and read here only.

// The version of the documents' layout, raised whenever a field changes meaning or goes. Version 2
// keeps a time a commit unit (unit_times_us, unit_rows) where version 1 kept one an insert
// (insert_times_us); both are read.
constexpr int JsonFormatVersion = 2;
constexpr int OldestJsonFormatVersion = 1;

// Above any time or figure of a run, and below the whole numbers that a double cannot hold.
constexpr double LargestSavedFigure = 9e15;

// One committed unit of a run: a transaction's whole time and its rows.
struct UnitTime {
    std::int64_t Us = 0;
    std::int32_t Rows = 1;
};

// What compare sets side by side of a run or a cell.
struct SavedFigures {
    // The run's --label or the cell's name; may be empty.
    std::string Label;
    // A row's time by each committed unit (its time over its rows), warm-up left out, and the rows
    // of those units.
    std::vector<std::int64_t> TimesUs;
    std::int64_t Rows = 0;
    // The rest are of the committed units, 0 (none) without any. The percentiles, the mean, the rate
    // inside the insert calls and, where the file keeps a row's bytes, the megabytes a second come
    // from the times; the others are the file's own.
    std::int64_t P50 = 0;
    std::int64_t P90 = 0;
    std::int64_t P99 = 0;
    double Mean = 0;
    // Inside the insert calls, and by the clock (0 where a file did not keep it).
    double RowsPerSecond = 0;
    double RowsPerWallSecond = 0;
    double MegabytesPerSecond = 0;
    // The steps' p50s: drawing the id, sending the row, the commit.
    std::int64_t DrawIdP50 = 0;
    std::int64_t SendRowP50 = 0;
    std::int64_t CommitP50 = 0;
    // By PageWritesPerInsert's rule; none when the run did not record them.
    std::optional<double> PageWritesPerInsert;
};

// The program, its build, how it was started and the machine it ran on, in the same shape at the
// head of a run's and of an experiment's document.
QJsonObject DocumentHead(const RunDescription& run);

// Puts into object the figures of a run or a cell: label, unit_times_us, unit_rows, time_us,
// throughput, steps_us and page_writes_per_insert.
void WriteFigures(const std::string& label, const LoadStatistics& statistics,
                  const std::vector<UnitTime>& units, QJsonObject& object);

// The figures of object, a run's document or a cell. Raises SavedFormatError, with what was found,
// for a time that is no insert's (not a whole number of microseconds from 1, or under half of one a
// row) and for a figure kept beside the times that is no number from 0.
SavedFigures ReadFigures(const QJsonObject& object);

// How a run's or a cell's rows were written: rows_per_transaction, batch (0 for none), blob_type,
// segment_size, and
// "writer": "window" for the window's insert, "runner" for the runner's own; for rows of
// rowBlobBytes of blobs each, stored_segment_size too where the database stores shorter segments
// than segment_size (CappedSegmentBytes). Without rowBlobBytes it says nothing of the stored segments.
QJsonObject WritingObject(const WritingMode& mode, std::optional<std::size_t> rowBlobBytes = std::nullopt);

// A figure of a saved run that no run writes; the message says what it holds.
class SavedFormatError : public Exception {
public:
    using Exception::Exception;
};

// A value as the document writes it, for messages about it.
std::string JsonText(const QJsonValue& value);

// The committed units, warm-up left out, in the order made.
std::vector<UnitTime> CommittedUnits(const std::vector<InsertRecord>& records);
