/*
 * Everything that can fail on the command line's account comes first: the runs are read and the
 * plot's path is tried before a line is printed, so a bad file leaves standard output empty. The
 * table follows, then the plot.
 */
#include "runner/cli/CompareCommand.h"

#include "platform/OutputFile.h"
#include "platform/Terminal.h"
#include "runner/cli/ErrorEnding.h"
#include "runner/cli/ExitStatus.h"
#include "runner/compare/ComparePlot.h"
#include "runner/compare/CompareRuns.h"
#include "runner/compare/SavedRun.h"
#include "runner/identity/ProgramName.h"
#include "runner/report/Outputs.h"

#include <iostream>

int CompareCommand(const CommandLine& options)
{
    std::vector<SavedRun> runs;
    try {
        for (const std::string& file : options.CompareFiles)
            for (SavedRun& run : ReadSavedRuns(file))
                runs.push_back(std::move(run));
        if (!options.PlotFile.empty())
            OutputFile(options.PlotFile).CheckWritable();
    } catch (...) {
        return EndWithCurrentError();
    }
    const bool terminal = Terminal::StandardOutputIsTerminal() && Terminal::TakesColour();
    for (const std::string& line : CompareLines(runs, terminal ? "\x1b[1m" : "", terminal ? "\x1b[0m" : ""))
        std::cout << line << '\n';
    if (!options.PlotFile.empty()) {
        // Caught here, since EndWithCurrentError would call an OutputFileError a bad command line;
        // by now the table is out and the status is Failed.
        try {
            OutputFile(options.PlotFile).Write(PngBytes(DrawComparePlot(runs)));
        } catch (const OutputFileError& error) {
            std::cerr << MessagePrefix << error.Message() << '\n';
            return ExitStatus::Failed;
        }
    }
    // The flush brings out a write error that buffering held back.
    return std::cout.flush() ? ExitStatus::Committed : ExitStatus::Failed;
}
