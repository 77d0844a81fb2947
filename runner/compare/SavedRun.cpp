/*
 * Reads a saved file and turns it into the runs that the comparison works on. The content is
 * parsed into either a single run or an experiment, and the matching overload of SavedRunsOf
 * builds one run or one for each cell. Both go through RunOf, which recomputes the figures from
 * the saved unit times and settles the name. Failures to open or parse leave as SavedRunError with
 * the file's name in the message.
 */
#include "runner/compare/SavedRun.h"

#include "runner/stats/Percentiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <numeric>

namespace {

// What the times give is taken from them, by RunStatistics' rules, not from what the file says
// of them.
ComparedFigures FiguresOf(const SavedFigures& saved)
{
    ComparedFigures figures;
    double insideUs = 0;
    // Each unit adds one time per row to the list but its whole time to the sum, so the rate below
    // covers all the rows.
    for (const UnitTime& unit : saved.Units) {
        figures.TimesUs.push_back(RowTimeUs(unit.Us, unit.Rows));
        figures.Rows += unit.Rows;
        insideUs += static_cast<double>(unit.Us);
    }
    // Without units the figures keep their initial values, and the percentiles and divisions below
    // are never reached.
    if (figures.TimesUs.empty())
        return figures;
    // A sorted copy, so that TimesUs keeps the order of the file.
    std::vector<std::int64_t> sorted = figures.TimesUs;
    std::sort(sorted.begin(), sorted.end());
    figures.P50 = NearestRankPercentile(sorted, 50);
    figures.P90 = NearestRankPercentile(sorted, 90);
    figures.P99 = NearestRankPercentile(sorted, 99);
    figures.Mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) / static_cast<double>(sorted.size());
    // 200 rows in units that took 4,000,000 us together give 50 rows a second; time between the
    // units is not in it.
    figures.RowsPerSecond = static_cast<double>(figures.Rows) / (insideUs / 1e6);
    figures.RowsPerWallSecond = saved.Rates.RowsPerWallSecond;
    // Files of experiments in format version 1 kept the rate, not the bytes of a row.
    figures.MegabytesPerSecond = saved.Rates.BlobBytesPerRow
        ? figures.RowsPerSecond * static_cast<double>(*saved.Rates.BlobBytesPerRow) / 1e6
        : saved.Rates.BlobMegabytesPerSecond;
    figures.DrawIdP50 = saved.DrawId.P50.value_or(0);
    figures.SendRowP50 = saved.SendRow.P50.value_or(0);
    figures.CommitP50 = saved.Commit.P50.value_or(0);
    figures.PageWritesPerInsert = saved.PageWritesPerInsert;
    return figures;
}

SavedRun RunOf(const SavedFigures& saved, const std::string& file)
{
    SavedRun run;
    // Assigns only the base part of the run, so the fields that SavedRun adds are set separately,
    // here and by the callers.
    static_cast<ComparedFigures&>(run) = FiguresOf(saved);
    run.File = file;
    run.Name =
        saved.Label.empty() ? QFileInfo(QString::fromStdString(file)).fileName().toStdString() : saved.Label;
    return run;
}

}  // namespace

std::vector<SavedRun> SavedRunsOf(const SavedSingleRun& saved, const std::string& file)
{
    // Experiment is left unset, which is how CompareLines tells a separate run from a cell.
    std::vector<SavedRun> runs{RunOf(saved.Figures, file)};
    runs.back().SetUp = saved.SetUp;
    return runs;
}

std::vector<SavedRun> SavedRunsOf(const SavedExperiment& experiment, const std::string& file)
{
    std::vector<SavedRun> runs;
    for (const SavedCell& cell : experiment.Cells) {
        runs.push_back(RunOf(cell.Figures, file));
        // Files from before the correction over an experiment's cells asked for 95% each, and did
        // not say.
        const double confidence =
            cell.RatioToBaseline ? cell.RatioToBaseline->Confidence.value_or(0.95) : 0.95;
        // The first cell is the baseline and gets no ratio to itself. It is recognised by its
        // address, so the loop must go over references, not copies.
        if (&cell != &experiment.Cells.front())
            runs.back().BlockRatio =
                RatioOverBlocks(experiment.Cells.front().BlockMediansUs, cell.BlockMediansUs, confidence);
        // The file stands for the experiment: cells read under the same path count as run
        // together.
        runs.back().Experiment = file;
        runs.back().SetUp = cell.SetUp;
    }
    return runs;
}

std::vector<SavedRun> ReadSavedRuns(const std::string& file)
{
    QFile input(QString::fromStdString(file));
    // A FIFO or a device could block or never end.
    if (QFileInfo(input).exists() && !QFileInfo(input).isFile())
        throw SavedRunError("cannot compare " + file + ": it is not a regular file");
    if (!input.open(QIODevice::ReadOnly))
        throw SavedRunError("cannot compare " + file + ": " + input.errorString().toStdString());
    return ParseSavedRuns(input.readAll(), file);
}

std::vector<SavedRun> ParseSavedRuns(const QByteArray& content, const std::string& file)
{
    try {
        const SavedDocument document = ReadSavedDocument(content);
        // The type held by the document picks the overload, and both give a list, so callers need
        // not know which kind of file it was.
        return std::visit([&](const auto& saved) { return SavedRunsOf(saved, file); }, document);
    } catch (const SavedFormatError& invalid) {
        throw SavedRunError("cannot compare " + file + ": " + invalid.Message());
    }
}
