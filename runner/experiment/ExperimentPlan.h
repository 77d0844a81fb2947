#pragma once

#include "runner/engine/EngineChoice.h"
#include "runner/write/WritingMode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One set-up of an experiment: a database of its own made for it, and the load it gets.
struct ExperimentCell {
    // Its dimensions' values as given, "page-size=8192 forced-writes=on".
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Values;
    std::int32_t PageSize = 8192;
    bool ForcedWrites = true;
    // Empty for the built-in pictures.
    std::vector<std::size_t> BlobSizes;
    int Clients = 1;
    bool OnServer = false;
    // The Firebird whose client library (and, embedded, engine) the cell runs on.
    EngineChoice Engine;
    // How its rows are written.
    WritingMode Writing;
};

// What --vary asks for: every combination of the dimensions' values, in the order given (the first
// dimension's values change slowest), the first cell being the baseline; interleaved in blocks.
struct ExperimentPlan {
    std::vector<ExperimentCell> Cells;
    int Blocks = 10;
    int BlockRows = 30;
    // Where the embedded cells' databases go; a fresh temporary folder when empty.
    std::string Folder;
    bool Keep = false;
    // host[/port] and a folder it can write to, for the server's cells.
    std::string Server;
    std::string ServerFolder;

    // The engines of the cells, each once, as --engine takes them, in the order of their first cell.
    std::vector<std::string> Engines() const
    {
        std::vector<std::string> engines;
        for (const ExperimentCell& cell : Cells)
            if (std::find(engines.begin(), engines.end(), cell.Engine.Text()) == engines.end())
                engines.push_back(cell.Engine.Text());
        return engines;
    }

    // With engine among the dimensions, each engine's cells run in a process of their own.
    bool EnginesVaried() const
    {
        return !Cells.empty() &&
            std::any_of(Cells.front().Values.begin(), Cells.front().Values.end(),
                        [](const auto& value) { return value.first == "engine"; });
    }
};
