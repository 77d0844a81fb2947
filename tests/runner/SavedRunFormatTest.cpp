// The saved-run format's one codec: what the runner writes, and wrote before, reads back into its
// model and is written again byte for byte; files of format version 1 still read; and an
// experiment's cells are the same runs whether compare reads them from the file or the plot takes
// them from the results.
#include "runner/report/SavedRunFormat.h"
#include "runner/compare/SavedRun.h"
#include "runner/experiment/ExperimentReport.h"
#include "tests/support/RunnerProgramFixture.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

// Keeps the units in their saved order, so comparing the result with an expected vector checks how
// many units there are, their order and the rows of each at once.
std::vector<std::int32_t> RowsOf(const SavedFigures& figures)
{
    std::vector<std::int32_t> rows;
    for (const UnitTime& unit : figures.Units)
        rows.push_back(unit.Rows);
    return rows;
}

TEST_F(RunnerProgramTest, WhatTheRunnerSavesReadsBackIntoTheModelAndIsWrittenAgainByteForByte)
{
    // A batch needs Firebird 4 or 5: its case runs where the suite runs on one of them.
    const Lines batch = {"--batch", "10", "--count", "25"};
    // The inner vectors of rows stand for sets of figures: a single run has one, an experiment one
    // for each cell in the order of its cells. 25 rows at 10 a transaction make {10, 10, 5}; two
    // clients of 6 inserts make 12 units of one row; 2 blocks of 20 rows make 40 rows a cell,
    // which is 40 units of one row or 4 of 10.
    const struct {
        const char* what;
        Lines arguments;
        bool experiment;
        // Each committed unit's rows, of the run or of every cell.
        std::vector<std::vector<std::int32_t>> rows;
        // Whether the figures must carry page writes for each insert at all; the value itself
        // varies from run to run and is not checked.
        bool pageWrites;
    } cases[] = {
        {"a row a transaction, with a label, every insert's counters and the disk probe",
         {"--count", "12", "--label", "one", "--engine-stats", "every", "--disk-probe"},
         false,
         {std::vector<std::int32_t>(12, 1)},
         true},
        {"10 rows a transaction, the last of 5",
         {"--count", "25", "--rows-per-transaction", "10"},
         false,
         {{10, 10, 5}},
         true},
        {"a short last batch", batch, false, {{10, 10, 5}}, true},
        {"two clients at a rate",
         {"--count", "6", "--clients", "2", "--rate", "200"},
         false,
         {std::vector<std::int32_t>(12, 1)},
         true},
        {"nothing committed: no figures, no page writes", {"--count", "0"}, false, {{}}, false},
        {"an experiment of a row and of 10 rows a transaction",
         {"--vary", "rows-per-transaction=1,10", "--blocks", "2", "--block-rows", "20"},
         true,
         {std::vector<std::int32_t>(40, 1), {10, 10, 10, 10}},
         true},
    };
    for (const auto& c : cases) {
        // The batch case is recognised by its arguments, so they must stay the same vector in the
        // table and here.
        if (c.arguments == batch && TheEngineUnderTest().System())
            continue;
        SCOPED_TRACE(c.what);
        Lines arguments = c.arguments;
        arguments.insert(arguments.end(), {"--quiet", "--json", "saved.json"});
        const Finished run = Run(arguments);
        // Every case writes to the same file name, so a failed run must stop the test here: what a
        // former case left there could be read in its place.
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const std::string written = ReadFile(File("saved.json"));

        const SavedDocument document = ReadSavedDocument(QByteArray::fromStdString(written));
        // Asserted, not expected: the std::get below throws when the document holds the other
        // alternative.
        ASSERT_EQ(std::holds_alternative<SavedExperiment>(document), c.experiment);
        // Points into document, which outlives the vector; nothing is copied.
        std::vector<const SavedFigures*> figures;
        if (const auto* single = std::get_if<SavedSingleRun>(&document)) {
            EXPECT_EQ(SavedRunJson(*single), written);
            figures.push_back(&single->Figures);
        } else {
            const SavedExperiment& experiment = std::get<SavedExperiment>(document);
            EXPECT_EQ(SavedRunJson(experiment), written);
            for (const SavedCell& cell : experiment.Cells)
                figures.push_back(&cell.Figures);
            // The blocks' quartiles stand beside each ratio, and the baseline has neither.
            for (const SavedCell& cell : experiment.Cells)
                EXPECT_EQ(cell.BlockRatioQuartiles.has_value(), cell.RatioToBaseline.has_value());
            // The loop above would also pass if every cell lacked both values. The last cell is
            // not the baseline, so it has to have them.
            EXPECT_TRUE(experiment.Cells.back().BlockRatioQuartiles.has_value());
        }
        // The loop indexes both vectors by i, so a difference in size has to end the test first.
        ASSERT_EQ(figures.size(), c.rows.size());
        for (std::size_t i = 0; i < figures.size(); ++i) {
            EXPECT_EQ(RowsOf(*figures[i]), c.rows[i]);
            EXPECT_EQ(figures[i]->PageWritesPerInsert.has_value(), c.pageWrites);
        }
    }
}

// Files that the runner wrote before its format had one codec, of every shape a run's document takes
// (tests/fixtures/README.md): the codec keeps every key of theirs, and writes it as they have it.
TEST(SavedRunFormat, FilesOfFormatVersion2ThatTheRunnerWroteAreWrittenAgainByteForByte)
{
    // The macro is a string literal, joined to the path at compile time, so the fixtures are read
    // from the source tree whatever the working directory is.
    const std::string folder = BLOB_SOURCE_DIR "/tests/fixtures/saved-runs/";
    for (const char* name : {"run-config-sampled-probe.json", "run-batch-clients-rate.json", "run-timed.json",
                             "run-nothing-committed.json", "experiment-engines.json"}) {
        SCOPED_TRACE(name);
        const std::string saved = ReadFile(folder + name);
        // Stops on an empty fixture, so that a failure further down is about the codec and not
        // about the file.
        ASSERT_FALSE(saved.empty());
        const SavedDocument document = ReadSavedDocument(QByteArray::fromStdString(saved));
        // The generic lambda is instantiated for each alternative of the variant, so overload
        // resolution picks the SavedRunJson that belongs to the document at hand.
        EXPECT_EQ(std::visit([](const auto& read) { return SavedRunJson(read); }, document), saved);
    }
}

// These documents are written by hand and are only read: nothing here asks that version 1 be
// written again. Both go through ParseSavedRuns, which gives one entry for a single run and one
// for each cell of an experiment.
TEST(SavedRunFormat, FilesOfFormatVersion1StillRead)
{
    // A run that kept a time an insert and an experiment whose cells kept their rate and their page
    // writes where version 1 did.
    const QByteArray run = R"({"program": "blob-insert-bench", "format_version": 1, "label": "old",
        "insert_times_us": [300, 100, 200], "throughput": {"rows_per_wall_second": 7.5},
        "engine": {"per_insert_over_the_run": {"writes": 4.5}}, "settings": {"count": 3}})";
    const std::vector<SavedRun> runs = ParseSavedRuns(run, "old.json");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Name, "old");
    // The times keep the file's order, while the median is that of the sorted times: 300, 100, 200
    // gives 200.
    EXPECT_EQ(runs[0].TimesUs, (std::vector<std::int64_t>{300, 100, 200}));
    EXPECT_EQ(runs[0].P50, 200);
    EXPECT_DOUBLE_EQ(runs[0].RowsPerWallSecond, 7.5);
    EXPECT_EQ(runs[0].PageWritesPerInsert, 4.5);
    // Nested settings come out under dotted names with their values as text, so the number 3 is
    // read as "3".
    EXPECT_EQ(runs[0].SetUp.at("settings.count"), "3");

    const QByteArray experiment = R"({"program": "blob-insert-bench", "format_version": 1,
        "kind": "experiment", "machine": {"host": "h"}, "cells": [
        {"label": "a", "cell": {"x": "1"}, "insert_times_us": [100, 100], "block_medians_us": [100, 100],
         "throughput": {"blob_megabytes_per_second": 2.5},
         "engine": {"sampled": {"writes": {"median": 3}}}},
        {"label": "b", "cell": {"x": "2"}, "insert_times_us": [50, 50], "block_medians_us": [50, 50],
         "ratio_to_baseline": {"ratio": 0.5, "blocks": 2}}]})";
    const std::vector<SavedRun> cells = ParseSavedRuns(experiment, "old-experiment.json");
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_DOUBLE_EQ(cells[0].MegabytesPerSecond, 2.5);
    // In a cell the page writes are taken from the median of the sampled writes, here 3, and not
    // from the place that the single run above has them in.
    EXPECT_EQ(cells[0].PageWritesPerInsert, 3.0);
    EXPECT_EQ(cells[1].SetUp.at("cell.x"), "2");
    // The machine is written once for the whole experiment, yet it is found in the cell's own
    // set-up.
    EXPECT_EQ(cells[1].SetUp.at("machine.host"), "h");
    ASSERT_TRUE(cells[1].BlockRatio.has_value());
    EXPECT_DOUBLE_EQ(cells[1].BlockRatio->Ratio, 0.5);
    // Asked of 95%, as every experiment then was.
    EXPECT_DOUBLE_EQ(cells[1].BlockRatio->Confidence, 0.95);
}

// One result built by hand goes two ways: straight through CellsAsRuns, and through ExperimentJson
// and back through ParseSavedRuns. The two lists must then agree field by field.
TEST(SavedRunFormat, CompareReadsAnExperimentsCellsAsThePlotTakesThem)
{
    ExperimentPlan plan;
    plan.Blocks = 6;
    plan.BlockRows = 2;
    ExperimentResult result;
    result.BlocksRun = 6;
    // Fills in what follows from the units, so that a cell agrees with itself: each unit gives one
    // time a row. {150, 3} is 150 us over 3 rows, 50 us a row.
    const auto cell = [](const char* name, std::vector<UnitTime> units,
                         std::vector<std::optional<double>> medians) {
        CellResult made;
        made.Name = name;
        made.Values = {{"rows-per-transaction", name}};
        made.Units = std::move(units);
        // Walks made.Units because the parameter has been moved from by now.
        for (const UnitTime& unit : made.Units)
            made.TimesUs.push_back(RowTimeUs(unit.Us, unit.Rows));
        made.BlockMediansUs = std::move(medians);
        made.Statistics.Total.RowsPerWallSecond = 12.5;
        made.Statistics.Total.BlobBytesPerRow = 1000;
        return made;
    };
    result.Cells.push_back(cell("1", {{100, 1}, {120, 1}, {90, 1}}, {100, 100, 100, 100, 100, 100}));
    // 151 us over 2 rows does not divide evenly, so both ways must keep the same time for it. The
    // fourth block has no median here although the baseline has one.
    result.Cells.push_back(cell("3", {{150, 3}, {151, 2}}, {50, 55, 60, std::nullopt, 70, 80}));
    // Needs the medians of both cells, so it comes after both are added. The first cell is the
    // baseline and is left without a ratio.
    result.Cells[1].Ratio =
        RatioOverBlocks(result.Cells[0].BlockMediansUs, result.Cells[1].BlockMediansUs, 0.95);

    const std::vector<SavedRun> drawn = CellsAsRuns(result);
    const std::vector<SavedRun> compared =
        ParseSavedRuns(QByteArray::fromStdString(ExperimentJson(plan, result, RunDescription())), "e.json");
    ASSERT_EQ(drawn.size(), 2u);
    ASSERT_EQ(compared.size(), 2u);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(drawn[i].Name);
        EXPECT_EQ(drawn[i].Name, compared[i].Name);
        // Both sides are held against the result itself, since comparing them only with each other
        // would let a shared mistake pass.
        EXPECT_EQ(drawn[i].TimesUs, result.Cells[i].TimesUs);
        EXPECT_EQ(compared[i].TimesUs, result.Cells[i].TimesUs);
        EXPECT_EQ(drawn[i].P50, compared[i].P50);
        EXPECT_EQ(drawn[i].Rows, compared[i].Rows);
        EXPECT_DOUBLE_EQ(drawn[i].MegabytesPerSecond, compared[i].MegabytesPerSecond);
        EXPECT_DOUBLE_EQ(drawn[i].RowsPerWallSecond, compared[i].RowsPerWallSecond);
        EXPECT_EQ(drawn[i].BlockRatio.has_value(), compared[i].BlockRatio.has_value());
        // The check above does not stop the test, so both are tested again before they are
        // dereferenced.
        if (drawn[i].BlockRatio && compared[i].BlockRatio) {
            EXPECT_DOUBLE_EQ(drawn[i].BlockRatio->Ratio, compared[i].BlockRatio->Ratio);
        }
    }
    // Rows are counted and not units: 3 and 2 make 5, from two units.
    EXPECT_EQ(compared[1].Rows, 5);
}

}  // namespace
