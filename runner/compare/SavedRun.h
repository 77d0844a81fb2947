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

// A run as its JSON file keeps it, for setting runs side by side.
struct SavedRun : SavedFigures {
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
