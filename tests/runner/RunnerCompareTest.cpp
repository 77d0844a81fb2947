// The runner program, as its user runs it. compare: saved runs side by side.
#include "app/Form_Main.h"
#include "datamodules/DModule_BlobBDE.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DatabaseFile.h"
#include "platform/db/Query.h"
#include "tests/support/DatabaseCheck.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RunnerProgramFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TextFiles.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the benchmark program's compare command on saved JSON files and checks the text it prints,
// its exit status and its refusals. Some files come straight from short real runs, others are such
// a file changed through Edited and WriteEdited, or an experiment built from fixed numbers whose
// verdict can be worked out by hand. Compare's output is split into lines, and rows are found by
// the name that begins them. Files have to be written before the Run that reads them, and an
// ASSERT guards steps that later ones depend on.
TEST_F(RunnerProgramTest, CompareSetsSavedRunsSideBySideAndFlagsTheFactsThatDiffer)
{
    ASSERT_EQ(Run({"--count", "40", "--quiet", "--json", "a.json", "--label", "paused"}).exitCode, 0);
    // Only the pause is set differently from the first run, which kept its default of 1 ms.
    // Without a label, this run has to be named by its file.
    ASSERT_EQ(Run({"--count", "40", "--pause", "0", "--quiet", "--json", "b.json"}).exitCode, 0);
    const Finished compared = Run({"compare", "a.json", "b.json", "--plot", "c.png"});
    ASSERT_EQ(compared.exitCode, 0) << compared.errors;
    const Lines lines = SplitLines(compared.out);
    // The heading and one row for each file; without this check lines[1] and lines[2] could be
    // read past the end.
    ASSERT_GE(lines.size(), 3u);
    // rfind from position 0 can match only at the start, so this tests for a prefix. The space
    // after the name keeps a longer name from passing.
    EXPECT_EQ(lines[1].rfind("paused ", 0), 0u) << compared.out;
    // The second, named by its file; its verdict against the baseline in words, with the ratio, its
    // interval and the test's p-value under it.
    EXPECT_EQ(lines[2].rfind("b.json ", 0), 0u) << compared.out;
    const auto against = std::find(lines.begin(), lines.end(), "Against the baseline, paused:");
    ASSERT_NE(against, lines.end()) << compared.out;
    // The two lines after the heading are read below, so they have to exist.
    ASSERT_LT(against + 2, lines.end());
    EXPECT_EQ(against[1].rfind("  b.json: ", 0), 0u) << compared.out;
    // How two real runs compare depends on the machine, so each of the three possible verdicts
    // passes and only the wording is fixed.
    EXPECT_TRUE(Contains(against[1], "× faster [") || Contains(against[1], "× slower [") ||
                Contains(against[1], "no difference to be sure of (the interval holds 1)"))
        << against[1];
    EXPECT_TRUE(Contains(against[2], ", bootstrap over separate runs' inserts, Mann-Whitney p "))
        << against[2];
    // Both rates, named as such, and the rows already in the table as a fact that differs.
    EXPECT_TRUE(Contains(compared.out, "rows/s calls  rows/s clock")) << compared.out;
    EXPECT_TRUE(Contains(compared.out, "  database_before.t_blob_rows: ")) << compared.out;
    // size() counts bytes, and "×" takes two in UTF-8, so a line that passes is at most 100
    // characters wide as well.
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), 100u) << line;
    // The baseline's value stands left of the bar, the second run's right of it.
    EXPECT_TRUE(Contains(compared.out, "  settings.load.pause_ms: 1 | 0\n")) << compared.out;
    // Both runs used the same page size, and a fact they share is not listed.
    EXPECT_FALSE(Contains(compared.out, "database.page_size")) << compared.out;
    EXPECT_TRUE(Contains(compared.out, "the machine's drift between them cannot be excluded"))
        << compared.out;
    // QImage is null when it cannot decode the file, so this asks for a real picture and not just
    // for a file of that name.
    EXPECT_FALSE(QImage(QString::fromStdString(File("c.png"))).isNull());

    // What is not a saved run of this format is refused.
    std::ofstream(File("old.json")) << R"({"program": "blob-insert-bench", "time_us": {}})";
    // Valid JSON, so the refusal has to come from what the file says and not from a parse error.
    // The temporary stream is closed at the end of the statement, before the program reads the
    // file.
    std::ofstream(File("other.json")) << R"({"name": "something else"})";
    ExpectRefused({
        {{"compare"}, "compare needs the JSON files of saved runs"},
        {{"compare", "a.json", "missing.json"}, "cannot compare missing.json"},
        {{"compare", "a.json", "old.json"},
         "written by an older blob-insert-bench, which kept no insert times"},
        {{"compare", "other.json"}, "it is not the JSON file of a blob-insert-bench run"},
        {{"compare", "a.json", "--count", "3"}, "compare takes saved runs' JSON files and --plot FILE.png"},
        {{"--label", "x", "compare", "a.json"},
         "compare takes saved runs' JSON files and --plot FILE.png, not --label"},
        {{"compare", "a.json", "--plot", "c.png", "--plot", "d.png"}, "--plot is given twice"},
    });
}

// document with the value at path ("cells.1.ratio_to_baseline.ratio", "unit_times_us.0") set as by a
// hand that edits the file.
QJsonValue Edited(const QJsonValue& document, QStringList path, const QJsonValue& value)
{
    // The end of the recursion: with no steps left, the new value takes the place of whatever
    // stood here.
    if (path.isEmpty())
        return value;
    // path is this call's own copy, so taking its first step leaves the caller's path whole.
    const QString key = path.takeFirst();
    bool isIndex = false;
    const int index = key.toInt(&isIndex);
    // A step that reads as a whole number is an array index, so a member whose name is a number
    // cannot be reached. For "unit_times_us.0" the first call takes the object's member, the
    // second the array's element 0.
    if (isIndex) {
        // A changed copy is returned and put in place by the level above, so the caller's document
        // stays as it was. The index must already exist: QJsonArray's operator[] does not append.
        QJsonArray array = document.toArray();
        array[index] = Edited(array[index], path, value);
        return array;
    }
    QJsonObject object = document.toObject();
    // A key that is not there is added, so a misspelt path makes a new member instead of failing.
    object[key] = Edited(object[key], path, value);
    return object;
}

using Edits = std::vector<std::pair<QString, QJsonValue>>;

void WriteEdited(const std::string& file, QJsonValue document, const Edits& edits)
{
    // The edits are applied in order, each to the result of the one before, on this function's own
    // copy of the document.
    for (const auto& [path, value] : edits)
        document = Edited(document, path.split('.'), value);
    std::ofstream(file, std::ios::binary) << QJsonDocument(document.toObject()).toJson().toStdString();
}

// The first row of a run's in compare's tables from line from on, without its name.
std::string Figures(const Lines& lines, const std::string& name, std::size_t from)
{
    // The space after the name keeps "b" from finding a row of "base". from may be at most
    // lines.size(), where the search finds nothing.
    const auto row = std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(),
                                  [&](const std::string& line) { return line.rfind(name + " ", 0) == 0; });
    return row == lines.end() ? "(no row of " + name + ")" : row->substr(name.size());
}

// Only the summary figures and the label are changed; the insert times stay the truth's. Rows that
// agree therefore show that compare worked the figures out from the times, and exit code 0 shows
// that these false summaries are passed over and not refused.
TEST_F(RunnerProgramTest, CompareShowsTheFiguresOfARunsTimesNotWhatItsFileSaysOfThem)
{
    ASSERT_EQ(Run({"--count", "40", "--quiet", "--json", "truth.json", "--label", "truth"}).exitCode, 0);
    const QJsonObject truth = ReadJson(File("truth.json"));
    // Its label as wide as the truth's, so that their rows line up.
    WriteEdited(File("lies.json"), truth,
                {{"label", "lying"},
                 {"time_us.p50", 1},
                 {"time_us.p90", 2},
                 {"time_us.p99", "NaN"},
                 {"time_us.mean", -123456.5},
                 {"throughput.rows_per_second", 1e300}});
    const Finished compared = Run({"compare", "truth.json", "lies.json"});
    ASSERT_EQ(compared.exitCode, 0) << compared.errors;
    const Lines lines = SplitLines(compared.out);
    // In both tables (the rates' after the first empty line) the lies' rows are the truth's, and those
    // are what the run itself said of its times.
    const auto rates = static_cast<std::size_t>(std::find(lines.begin(), lines.end(), "") - lines.begin());
    // The search for a row starts at the table's own beginning; from 0 it would find the row of
    // the medians again.
    for (const std::size_t table : {std::size_t{0}, rates})
        EXPECT_EQ(Figures(lines, "lying", table), Figures(lines, "truth", table)) << compared.out;
    // The figures below are looked for with a space on both sides, so that 12 is not found inside
    // 112 or 12.5.
    const std::string figures = Figures(lines, "truth", 0);
    for (const char* figure : {"p90", "p99"})
        EXPECT_TRUE(Contains(figures, " " + std::to_string(truth["time_us"][figure].toInteger()) + " "))
            << figure << ": " << figures;
    // Rounded to one decimal as compare prints it: 1234.56 would be looked for as 1234.6.
    const std::string mean = QString::number(truth["time_us"]["mean"].toDouble(), 'f', 1).toStdString();
    EXPECT_TRUE(Contains(figures, " " + mean + " ")) << figures;
    const std::string rowsPerSecond =
        QString::number(truth["throughput"]["rows_per_second"].toDouble(), 'f', 1).toStdString();
    EXPECT_TRUE(Contains(Figures(lines, "truth", rates), " " + rowsPerSecond + " ")) << compared.out;
}

// Three outcomes for an edited figure: a raw time, rate or block median that no run gives is
// refused, a derived ratio is ignored and worked out again, and the confidence is taken from the
// file as long as it is one.
TEST_F(RunnerProgramTest, CompareRefusesAHandEditedFigureThatNoRunMakesAndRecomputesTheRest)
{
    ASSERT_EQ(Run({"--count", "40", "--quiet", "--json", "base.json", "--label", "base"}).exitCode, 0);
    const QJsonObject run = Edited(ReadJson(File("base.json")), {"label"}, "edited").toObject();
    // Two cells over six blocks: each block's ratio is 0.5, 0.55 ... 0.8, their median 0.625, and the
    // interval of 95% the least and the largest of them, with a coverage of 1 - 2/64.
    const auto cell = [](const char* label, QJsonArray medians) {
        // unit_times_us and unit_rows run in parallel: entry i of the one is the time of the rows
        // counted in entry i of the other.
        return QJsonObject{{"label", label},
                           {"unit_times_us", QJsonArray{100, 110, 120}},
                           {"unit_rows", QJsonArray{1, 1, 1}},
                           {"block_medians_us", medians}};
    };
    QJsonObject cellB = cell("b", {50, 55, 60, 65, 70, 80});
    // These are the true results of the block medians. The cases below falsify them one or two at
    // a time, and the output has to stay the same.
    cellB["ratio_to_baseline"] = QJsonObject{{"ratio", 0.625},     {"low", 0.5},
                                             {"high", 0.8},       {"blocks", 6},
                                             {"confidence", 0.95}, {"coverage", 1 - 2.0 / 64}};
    const QJsonObject experiment{{"program", "blob-insert-bench"},
                                 {"format_version", 2},
                                 {"kind", "experiment"},
                                 {"cells", QJsonArray{cell("a", {100, 100, 100, 100, 100, 100}), cellB}}};
    // Speed is the inverse of the time ratio, so 1 / 0.625 is 1.60 and the interval's ends change
    // places: 0.800 gives 1.25 and 0.500 gives 2.00. The coverage 1 - 2/64 is 0.96875, shown as
    // 96.9%. The leading newline ties the text to the start of a line.
    const std::string ratio = "\n  b: 1.60× faster [1.25×, 2.00×]\n"
                              "    median ratio 0.625 [0.500, 0.800], over 6 blocks, coverage 96.9%, block "
                              "quartiles 0.550 to 0.700\n";

    // Two limits worked out: 1 microsecond for 3 rows is 0.33 a row, below the half that is
    // allowed. For 99%, seven blocks cover 1 - 2/128, or 98.4%, and eight cover 1 - 2/256, or
    // 99.2%, hence "it takes 8".
    const struct {
        std::string what;
        // Chooses the document to edit and the command: an experiment is compared alone, as its
        // first cell is the baseline, while a run needs base.json beside it.
        bool ofExperiment;
        Edits edits;
        // The message of its refusal; or, when empty, what compare shows of it.
        std::string refused;
        // Pieces that must each occur in the output; not looked at when a refusal is expected.
        std::vector<std::string> shown;
    } cases[] = {
        {"an empty run",
         false,
         {{"unit_times_us", QJsonArray()}, {"unit_rows", QJsonArray()}},
         "",
         {"\nedited       0  no committed inserts\n",
          "\nedited             -             -        -                   -\n",
          "  edited: no committed inserts to compare\n"}},
        {"a time of 0",
         false,
         {{"unit_times_us.0", 0}},
         "unit_times_us holds 0, which is no transaction's time",
         {}},
        {"a row under half a microsecond",
         false,
         {{"unit_times_us.0", 1}, {"unit_rows.0", 3}},
         "unit_times_us holds 1 for 3 rows, under half a microsecond a row, which no insert takes",
         {}},
        {"a time that is no number",
         false,
         {{"unit_times_us.0", "NaN"}},
         R"(unit_times_us holds "NaN", which is no transaction's time)",
         {}},
        {"a time beyond any run's",
         false,
         {{"unit_times_us.0", 1e300}},
         "unit_times_us holds 1e+300, which is no transaction's time",
         {}},
        // Of 40 rows, the largest is the p99.
        {"a time of 285 years", false, {{"unit_times_us.0", 9e15}}, "", {" 9000000000000000 "}},
        {"a negative rate",
         false,
         {{"throughput.rows_per_wall_second", -5}},
         "throughput.rows_per_wall_second holds -5, which is no count of rows a second",
         {}},
        {"a negative ratio", true, {{"cells.1.ratio_to_baseline.ratio", -0.333}}, "", {ratio}},
        {"a coverage of 7", true, {{"cells.1.ratio_to_baseline.coverage", 7.0}}, "", {ratio}},
        {"low above high",
         true,
         {{"cells.1.ratio_to_baseline.low", 0.9}, {"cells.1.ratio_to_baseline.high", 0.1}},
         "",
         {ratio}},
        {"blocks that are no whole number", true, {{"cells.1.ratio_to_baseline.blocks", 2.5}}, "", {ratio}},
        {"a ratio that is no number", true, {{"cells.1.ratio_to_baseline.ratio", "NaN"}}, "", {ratio}},
        // Six blocks are too few for 99%: the confidence asked for is the file's.
        {"a confidence of 99%",
         true,
         {{"cells.1.ratio_to_baseline.confidence", 0.99}},
         "",
         {"\n  b: 1.60× faster, too few blocks for an interval (6; it takes 8)\n"
          "    median ratio 0.625, over 6 blocks, block quartiles 0.550 to 0.700\n"}},
        {"a confidence of 7",
         true,
         {{"cells.1.ratio_to_baseline.confidence", 7}},
         "cell 2's ratio_to_baseline.confidence holds 7, which is no confidence",
         {}},
        {"a block's median of 0",
         true,
         {{"cells.0.block_medians_us.2", 0}},
         "cell 1's block_medians_us holds 0, which is no block's median time in microseconds",
         {}},
        {"a block's median that is no number",
         true,
         {{"cells.1.block_medians_us.2", "NaN"}},
         R"(cell 2's block_medians_us holds "NaN", which is no block's median)",
         {}},
        {"a block fewer than the baseline's",
         true,
         {{"cells.1.block_medians_us", QJsonArray{50, 55, 60, 65, 70}}},
         "cell 2's block_medians_us holds 5 blocks, the baseline's 6",
         {}},
    };
    std::vector<Refused> refused;
    // The index gives each case a file of its own. The refused ones are read only after the loop,
    // so a shared name would leave them the last case's contents.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string file = "edited" + std::to_string(i) + ".json";
        // WriteEdited changes a copy, so no case sees the edits of another.
        WriteEdited(File(file), cases[i].ofExperiment ? experiment : run, cases[i].edits);
        const Lines arguments =
            cases[i].ofExperiment ? Lines{"compare", file} : Lines{"compare", "base.json", file};
        if (!cases[i].refused.empty()) {
            refused.push_back({arguments, "cannot compare " + file + ": " + cases[i].refused});
            continue;
        }
        const Finished compared = Run(arguments);
        EXPECT_EQ(compared.exitCode, 0) << compared.errors;
        for (const std::string& shown : cases[i].shown)
            EXPECT_TRUE(Contains(compared.out, shown)) << shown << "\nin\n" << compared.out;
        // A division by zero or a false figure let through would show up as one of these. The
        // search is for bare substrings, so a word holding "inf" or "nan" in compare's text would
        // fail here too.
        for (const std::string& line : SplitLines(compared.out))
            EXPECT_FALSE(Contains(line, "inf") || Contains(line, "nan") || Contains(line, "-0.")) << line;
    }
    // Run together once their files are written. The loop's trace no longer applies here, but the
    // file name in the arguments and the message still tells the cases apart.
    ExpectRefused(refused);
}

TEST_F(RunnerProgramTest, CompareSaysWhereAnExperimentsPooledMediansLeanTheOtherWayThanItsBlocks)
{
    // Over six blocks b takes 0.5 to 0.8 of the baseline's time block by block, median 0.625, the
    // quartiles the second and the fifth of the six. What its pooled times say is the case's.
    const auto cell = [](const char* label, QJsonArray times, QJsonArray medians) {
        return QJsonObject{{"label", label},
                           {"unit_times_us", times},
                           {"unit_rows", QJsonArray{1, 1, 1}},
                           {"block_medians_us", medians}};
    };
    // The baseline's pooled median is 110. The three cases give b 210, 55 and 110, so pooled
    // ratios of 1.909, 0.5 and 1; only the first lies on the other side of 1 from the blocks'
    // 0.625.
    const struct {
        const char* what;
        QJsonArray times;
        bool noted;
    } cases[] = {
        {"pooled slower, block by block faster", {200, 210, 220}, true},
        {"pooled faster too", {50, 55, 60}, false},
        {"pooled alike, neither above nor below", {100, 110, 120}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Neither cell states a ratio_to_baseline, so the verdict and its interval have to come
        // from the block medians alone.
        const QJsonObject experiment{{"program", "blob-insert-bench"},
                                     {"format_version", 2},
                                     {"kind", "experiment"},
                                     {"cells",
                                      QJsonArray{cell("a", {100, 110, 120}, {100, 100, 100, 100, 100, 100}),
                                                 cell("b", c.times, {50, 55, 60, 65, 70, 80})}}};
        // Opening the file empties it, so one name serves every case: each is compared before the
        // next is written.
        std::ofstream(File("e.json")) << QJsonDocument(experiment).toJson().toStdString();
        const Finished compared = Run({"compare", "e.json"});
        ASSERT_EQ(compared.exitCode, 0) << compared.errors;
        // The verdict is the blocks' whatever the pooled times.
        EXPECT_TRUE(Contains(compared.out, "  b: 1.60× faster [1.25×, 2.00×]\n")) << compared.out;
        EXPECT_TRUE(Contains(compared.out, ", block quartiles 0.550 to 0.700\n")) << compared.out;
        // Under the table of medians, before the rates'.
        const Lines lines = SplitLines(compared.out);
        // The first empty line ends the table of medians; searching only up to it checks the
        // note's place as well as its words.
        const auto rates = std::find(lines.begin(), lines.end(), "");
        const std::string note =
            "b: pooled ratio 1.909; the verdict's 0.625 compares medians within each block";
        EXPECT_EQ(std::find(lines.begin(), rates, note) != rates, c.noted) << compared.out;
        // The exact note would also be missing if it held another number or stood elsewhere, so
        // where none is due its wording may not occur at all.
        EXPECT_EQ(Contains(compared.out, "pooled ratio"), c.noted) << compared.out;
        for (const std::string& line : lines)
            EXPECT_LE(line.size(), 100u) << line;
    }
}

}  // namespace
