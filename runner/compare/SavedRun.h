#pragma once

#include "platform/Exception.h"
#include "runner/report/SavedRunFormat.h"
#include "runner/stats/Inference.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What compare sets side by side of a run or a cell: the percentiles, the mean, the rate inside the
// insert calls and, where the file keeps a row's bytes, the megabytes a second come from the times;
// the others are the file's own.
struct ComparedFigures {
    // A row's time by each committed unit (its time over its rows), warm-up left out, and the rows
    // of those units.
    std::vector<std::int64_t> TimesUs;
    std::int64_t Rows = 0;
    // The rest are of the committed units, 0 (none) without any.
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

// A run as its JSON file keeps it, for setting runs side by side.
struct SavedRun : ComparedFigures {
    std::string File;
    // The run's --label, else its file's name.
    std::string Name;
    // What the run was made on and with, by its place in the document ("database.page_size").
    std::map<std::string, std::string> SetUp;
    // For a cell of an experiment: the experiment's file, and its ratio to the baseline cell, made
    // block by block from the blocks' medians the file keeps (none for the baseline, nor for a cell
    // without a block of both).
    std::string Experiment;
    std::optional<::BlockRatio> BlockRatio;
};

// A file that is no saved run to compare; the message says why.
class SavedRunError : public Exception {
public:
    using Exception::Exception;
};

// The run of file, or the cells of the experiment it holds, each a run, with the figures that its
// times give made from them. Raises SavedRunError when file cannot be read, is not a JSON document
// of the runner's that holds every insert's time, or holds a figure that no run makes.
std::vector<SavedRun> ReadSavedRuns(const std::string& file);

// The same for a file's content, read already; file names it in messages and its runs.
std::vector<SavedRun> ParseSavedRuns(const QByteArray& content, const std::string& file);

// The runs of a document, as compare takes them from file.
std::vector<SavedRun> SavedRunsOf(const SavedSingleRun& run, const std::string& file);
// The cells of an experiment, each with its ratio to the first, the baseline, made again from the
// blocks' medians as the experiment made it: the ratio, its interval and coverage the document
// says are not taken on trust.
std::vector<SavedRun> SavedRunsOf(const SavedExperiment& experiment, const std::string& file);
