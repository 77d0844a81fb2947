// Benchmarks of the tool's insert path, run on demand (scripts/bench.sh), never as tests:
//  - the comparison of InsertBlob with a minimal native loop, each on a fresh database, interleaved in
//    blocks so that the machine's drift touches both alike;
//  - the growth of InsertBlob's cost over a long run into one table;
//  - the rows per second of the tool's run of several clients against as many native loops, for a
//    growing number of clients, in timed blocks that alternate which of the two goes first;
//  - the runner's own writer against a native loop that writes the same way, for each way of writing;
//  - the runner's interleaved experiments made again and again: an A/A one over 6, 10 and 20 blocks,
//    whose 95% interval must hold 1.0 nearly always, and forced writes on against off, which must
//    differ every time.
// Progress goes to standard error, the tables of results to standard output at the end.

#include "bench/ClientsRun.h"
#include "bench/ExperimentRepeats.h"
#include "bench/NativeClients.h"
#include "bench/ReferenceLoop.h"
#include "bench/Samples.h"
#include "bench/ToolClients.h"
#include "bench/ToolInserter.h"
#include "bench/WritingComparison.h"
#include "platform/MessageBox.h"
#include "tests/support/TestDatabase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

enum class BenchMode { Embedded, Server };

const char* ModeName(BenchMode mode)
{
    return mode == BenchMode::Embedded ? "embedded" : "server";
}

// A fresh database holding T_BLOB and GEN_BLOB_ID: in a temporary folder, or on the test server that
// scripts/fbserver.sh started.
TestDatabase FreshDatabase(BenchMode mode)
{
    if (mode == BenchMode::Embedded)
        return TestDatabase::Embedded();
    std::optional<TestDatabase> database = TestDatabase::OnServer();
    if (!database)
        throw std::runtime_error(
            "BLOB_TEST_SERVER is not set: start the test server with scripts/fbserver.sh");
    return std::move(*database);
}

struct Options {
    std::vector<BenchMode> modes;
    // The growth of a table is the engine's affair, whichever way it is reached: embedded will do.
    std::vector<BenchMode> growthModes{BenchMode::Embedded};
    // Short blocks keep the variants side by side: the machine's speed drifts within minutes.
    int blocks = 20;
    int blockRows = 50;
    int growthRows = 20000;
    std::vector<int> clientCounts{1, 2, 4, 8};
    int scalingBlocks = 4;
    int scalingSeconds = 3;
    int experimentRepeats = 20;
    // Blocks of the runner's writer against the native writing loop; 0 skips it.
    int writingBlocks = 10;
};

// The window's pause between rows, which both sides of the scaling take.
constexpr std::chrono::milliseconds ClientPause{1};

struct TableRow {
    std::string benchmark;
    BenchMode mode;
    std::size_t rows;
    double median;
    std::int64_t p99;
    std::string ratio;
    std::string note;
};

// Summed over the blocks of one client count.
struct ScalingRow {
    BenchMode mode;
    int clients;
    ClientsRun tool;
    ClientsRun native;
};

void Progress(const std::string& text)
{
    std::fprintf(stderr, "==> %s\n", text.c_str());
}

std::string Fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void AddRow(std::vector<TableRow>& table, const std::string& benchmark, BenchMode mode,
            const Samples& samples, std::string ratio = {}, std::string note = {})
{
    table.push_back({benchmark, mode, samples.Count(), samples.Median(), samples.Percentile(0.99),
                     std::move(ratio), std::move(note)});
}

void PrintTable(const std::vector<TableRow>& table)
{
    std::printf("%-30s %-9s %6s %10s %9s %6s  %s\n", "benchmark", "mode", "rows", "median_us", "p99_us",
                "ratio", "note");
    for (const TableRow& row : table)
        std::printf("%-30s %-9s %6zu %10.0f %9lld %6s  %s\n", row.benchmark.c_str(), ModeName(row.mode),
                    row.rows, row.median, static_cast<long long>(row.p99), row.ratio.c_str(),
                    row.note.c_str());
    std::fflush(stdout);
}

// A row's scales are its rows per second over those of its mode's first row, the scales' base.
struct ExperimentRow {
    std::string experiment;
    RepeatsResult result;
    std::string target;
};

void PrintExperimentTable(const std::vector<ExperimentRow>& table)
{
    std::printf("\n%-48s %8s %12s  %s\n", "experiment (embedded, 10 rows a cell in a block)", "repeats",
                "holding 1.0", "target");
    for (const ExperimentRow& row : table)
        std::printf("%-48s %8d %12d  %s\n", row.experiment.c_str(), row.result.Repeats, row.result.HoldingOne,
                    row.target.c_str());
    std::fflush(stdout);
}

// The A/A experiment over 6, 10 and 20 blocks, whose interval's coverage must hold at each, and forced
// writes on against off, each made options.experimentRepeats times.
void RunExperiments(const Options& options, std::vector<ExperimentRow>& table)
{
    const struct {
        const char* name;
        std::vector<std::string> vary;
        int blocks;
        const char* target;
    } experiments[] = {
        {"A/A: forced-writes=on,on, 6 blocks", {"forced-writes=on,on"}, 6, "at least 17 of 20 hold 1.0"},
        {"A/A: forced-writes=on,on, 10 blocks", {"forced-writes=on,on"}, 10, "at least 17 of 20 hold 1.0"},
        {"A/A: forced-writes=on,on, 20 blocks", {"forced-writes=on,on"}, 20, "at least 17 of 20 hold 1.0"},
        {"forced-writes=on,off, 20 blocks",
         {"forced-writes=on,off"},
         20,
         "none holds 1.0: different every time"},
    };
    for (const auto& experiment : experiments) {
        Progress(std::string("experiments: ") + experiment.name);
        table.push_back({experiment.name,
                         RepeatExperiment(experiment.vary, options.experimentRepeats, experiment.blocks, 10,
                                          [](int repeat, double low, double high) {
                                              Progress("  repeat " + std::to_string(repeat) + ": [" +
                                                       Fixed(low, 3) + ", " + Fixed(high, 3) + "]");
                                          }),
                         experiment.target});
    }
}

void PrintScalingTable(const std::vector<ScalingRow>& table)
{
    std::printf("\n%-9s %7s %9s %11s %11s %13s %6s %10s %12s  %s\n", "mode", "clients", "tool_rows",
                "native_rows", "tool_rows/s", "native_rows/s", "ratio", "tool_scale", "native_scale", "note");
    const ScalingRow* base = nullptr;
    for (const ScalingRow& row : table) {
        if (!base || base->mode != row.mode)
            base = &row;
        const double tool = row.tool.RowsPerSecond();
        const double native = row.native.RowsPerSecond();
        const std::string note =
            std::string("tool/native (target >= 0.95)") + (&row == base ? "; the scales' base" : "");
        std::printf("%-9s %7d %9lld %11lld %11.1f %13.1f %6.3f %10.2f %12.2f  %s\n", ModeName(row.mode),
                    row.clients, static_cast<long long>(row.tool.Rows),
                    static_cast<long long>(row.native.Rows), tool, native, tool / native,
                    tool / base->tool.RowsPerSecond(), native / base->native.RowsPerSecond(), note.c_str());
    }
    std::fflush(stdout);
}

void RunComparison(BenchMode mode, const Options& options, std::vector<TableRow>& table)
{
    Progress(std::string("comparison, ") + ModeName(mode) + ": creating three databases");
    const TestDatabase referenceDatabase = FreshDatabase(mode);
    const TestDatabase toolDatabase = FreshDatabase(mode);
    const TestDatabase readOnlyDatabase = FreshDatabase(mode);
    ReferenceLoop reference(referenceDatabase, ReferenceLoop::IdTransaction::ReadWrite);
    ToolInserter tool(toolDatabase);
    ReferenceLoop readOnly(readOnlyDatabase, ReferenceLoop::IdTransaction::ReadOnly);

    struct Variant {
        std::function<std::int64_t()> insertRow;
        Samples samples;
    };
    Variant variants[] = {{[&] { return reference.InsertRow(); }, {}},
                          {[&] { return tool.InsertRow(); }, {}},
                          {[&] { return readOnly.InsertRow(); }, {}}};
    // The first row of each pays for once-only work (the tool opens Q_BLOB) and is not counted.
    for (Variant& variant : variants)
        variant.insertRow();
    for (int block = 0; block < options.blocks; ++block) {
        Progress("  block " + std::to_string(block + 1) + " of " + std::to_string(options.blocks));
        // The order turns from block to block, so that no variant always runs after the same one.
        for (std::size_t i = 0; i < std::size(variants); ++i) {
            Variant& variant = variants[(static_cast<std::size_t>(block) + i) % std::size(variants)];
            for (int row = 0; row < options.blockRows; ++row)
                variant.samples.Add(variant.insertRow());
        }
    }

    const Samples& ref = variants[0].samples;
    const Samples& insertBlob = variants[1].samples;
    const Samples& readOnlyId = variants[2].samples;
    AddRow(table, "reference loop", mode, ref);
    const double p99Ratio =
        static_cast<double>(insertBlob.Percentile(0.99)) / static_cast<double>(ref.Percentile(0.99));
    AddRow(table, "InsertBlob", mode, insertBlob, Fixed(insertBlob.Median() / ref.Median(), 3),
           "tool/reference (target <= 1.05); p99 ratio " + Fixed(p99Ratio, 3));
    AddRow(table, "reference, read-only id tx", mode, readOnlyId,
           Fixed(readOnlyId.Median() / ref.Median(), 3),
           "vs reference: median " + Fixed(readOnlyId.Median() - ref.Median(), 0) + " us");
}

// The runner's own writer against the native writing loop, embedded, for each way of writing.
void RunWritingComparison(const Options& options, std::vector<TableRow>& table)
{
    for (const WritingComparison& mode : CompareWritingModes(
             options.writingBlocks, options.blockRows, [] { return FreshDatabase(BenchMode::Embedded); })) {
        AddRow(table, mode.mode + ", native", BenchMode::Embedded, mode.native);
        AddRow(table, mode.mode + ", tool", BenchMode::Embedded, mode.tool,
               Fixed(mode.tool.Median() / mode.native.Median(), 3), "tool/native a row (target <= 1.05)");
    }
}

void RunGrowth(BenchMode mode, const Options& options, std::vector<TableRow>& table)
{
    const int rows = options.growthRows;
    const int window = std::min(500, (rows - 1) / 2);
    const int controlBlock = std::min(options.blockRows, window);
    Progress(std::string("growth, ") + ModeName(mode) + ": " + std::to_string(rows) + " rows");
    const TestDatabase growthDatabase = FreshDatabase(mode);
    const TestDatabase controlDatabase = FreshDatabase(mode);
    ToolInserter tool(growthDatabase);
    // The two windows lie minutes apart; a reference loop on a small database of its own, run in
    // blocks inside both windows, shows how far the machine itself drifted in between.
    ReferenceLoop control(controlDatabase, ReferenceLoop::IdTransaction::ReadWrite);
    control.InsertRow();

    Samples first, last, controlFirst, controlLast;
    tool.InsertRow();  // row 0 also opens Q_BLOB
    for (int row = 1; row < rows; ++row) {
        const bool inFirst = row <= window;
        const bool inLast = row >= rows - window;
        const std::int64_t micros = tool.InsertRow();
        if (inFirst)
            first.Add(micros);
        if (inLast)
            last.Add(micros);
        const int inWindow = inLast ? row - (rows - window) : row - 1;
        if ((inFirst || inLast) && (inWindow + 1) % controlBlock == 0)
            for (int i = 0; i < controlBlock; ++i)
                (inLast ? controlLast : controlFirst).Add(control.InsertRow());
        if (row % 5000 == 0)
            Progress("  " + std::to_string(row) + " rows");
    }

    const double growth = last.Median() / first.Median();
    const double drift = controlLast.Median() / controlFirst.Median();
    const std::string windowText = std::to_string(window);
    AddRow(table, "InsertBlob, first " + windowText + " rows", mode, first);
    AddRow(table, "InsertBlob, last " + windowText + " rows", mode, last, Fixed(growth, 3),
           "last/first of " + std::to_string(rows) + " rows (target <= 1.20)");
    AddRow(table, "  control, first window", mode, controlFirst);
    AddRow(table, "  control, last window", mode, controlLast, Fixed(drift, 3),
           "machine drift; growth net of it " + Fixed(growth / drift, 3));
}

void RunScaling(BenchMode mode, const Options& options, std::vector<ScalingRow>& table)
{
    for (int clients : options.clientCounts) {
        Progress("scaling, " + std::string(ModeName(mode)) + ", " + std::to_string(clients) +
                 " client(s): creating two databases");
        const TestDatabase toolDatabase = FreshDatabase(mode);
        const TestDatabase nativeDatabase = FreshDatabase(mode);
        const ClientLoad load{clients, std::chrono::seconds(options.scalingSeconds), ClientPause};
        ScalingRow row{mode, clients, {}, {}};
        for (int block = 0; block < options.scalingBlocks; ++block) {
            ClientsRun tool;
            ClientsRun native;
            // Every other block the native clients go first, so that neither side always follows the other.
            if (block % 2 == 0) {
                tool = RunToolClients(toolDatabase, load);
                native = RunNativeClients(nativeDatabase, load);
            } else {
                native = RunNativeClients(nativeDatabase, load);
                tool = RunToolClients(toolDatabase, load);
            }
            // Each block's own figures, to show how far the blocks scatter.
            Progress("  block " + std::to_string(block + 1) + " of " + std::to_string(options.scalingBlocks) +
                     ": tool " + Fixed(tool.RowsPerSecond(), 1) + " rows/s, native " +
                     Fixed(native.RowsPerSecond(), 1) + " rows/s");
            row.tool += tool;
            row.native += native;
        }
        table.push_back(row);
    }
}

int NonNegativeNumber(const std::string& option, const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < 0 || value > 10'000'000)
        throw std::invalid_argument(option + " needs a number, not \"" + text + "\"");
    return static_cast<int>(value);
}

std::vector<BenchMode> Modes(const std::string& list)
{
    std::vector<BenchMode> modes;
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const std::string name = list.substr(at, comma - at);
        if (name == "embedded")
            modes.push_back(BenchMode::Embedded);
        else if (name == "server")
            modes.push_back(BenchMode::Server);
        else
            throw std::invalid_argument("unknown mode \"" + name + "\" (embedded, server)");
        at = comma + 1;
    }
    return modes;
}

std::vector<int> ClientCounts(const std::string& list)
{
    std::vector<int> counts;
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const int count = NonNegativeNumber("--clients-list", list.substr(at, comma - at).c_str());
        if (count == 0)
            throw std::invalid_argument("--clients-list needs counts of at least 1");
        counts.push_back(count);
        at = comma + 1;
    }
    return counts;
}

const char* const Usage =
    "Usage: InsertBench [OPTION]...\n"
    "Times InsertBlob against a minimal loop on Firebird's client API, interleaved in blocks on fresh\n"
    "databases, the growth of InsertBlob's time over a long run into one table, and the rows per second\n"
    "of the tool's run of several clients against as many such loops. Progress goes to standard error,\n"
    "the tables of results to standard output.\n"
    "\n"
    "  --modes LIST         modes of the comparison and the scaling, comma-separated: embedded, server\n"
    "                       (default embedded,server when BLOB_TEST_SERVER is set, else embedded)\n"
    "  --blocks N           blocks of the comparison (default 20)\n"
    "  --block-rows N       rows of each variant in a block (default 50)\n"
    "  --growth-modes LIST  modes of the growth run (default embedded)\n"
    "  --growth-rows N      rows of the growth run, at least 3; 0 skips it (default 20000)\n"
    "  --clients-list LIST  client counts of the scaling, comma-separated (default 1,2,4,8)\n"
    "  --scaling-blocks N   timed blocks of the scaling per count, each side once in a block; 0 skips\n"
    "                       it (default 4, so that each side goes first as often)\n"
    "  --scaling-seconds N  seconds of each side's run in a block (default 3)\n"
    "  --experiment-repeats N  times each of the runner's experiments is made (A/A over 6, 10 and 20\n"
    "                       blocks, forced writes on against off over 20), blocks of 10 rows a cell;\n"
    "                       0 skips them (default 20)\n"
    "  --writing-blocks N   blocks of the runner's own writer against a native loop, embedded, for\n"
    "                       each way of writing (rows per transaction, stream blobs, batches on\n"
    "                       Firebird 4 and 5), --block-rows rows a side each; 0 skips (default 10)\n"
    "  --help               show this help and exit\n"
    "\n"
    "The server mode uses the server that BLOB_TEST_SERVER, BLOB_TEST_USER, BLOB_TEST_PASSWORD and\n"
    "BLOB_TEST_SERVER_DIR name, as scripts/fbserver.sh start writes them to build/test-server/env.\n"
    "In the scaling, each side has a fresh database for each client count; its clients pause 1 ms\n"
    "between rows, as the window does, and stop with the row under way when the block's time is up.\n"
    "The ratio is the tool's rows per second over the native clients'; the scales are each side's rows\n"
    "per second over its own at the list's first count.\n";

// Empty when --help asks for the usage only.
std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options options;
    const char* server = std::getenv("BLOB_TEST_SERVER");
    options.modes = Modes(server && *server ? "embedded,server" : "embedded");
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const auto value = [&] {
            if (++i == argc)
                throw std::invalid_argument(option + " needs a value (see InsertBench --help)");
            return argv[i];
        };
        if (option == "--help")
            return std::nullopt;
        else if (option == "--modes")
            options.modes = Modes(value());
        else if (option == "--growth-modes")
            options.growthModes = Modes(value());
        else if (option == "--blocks")
            options.blocks = NonNegativeNumber(option, value());
        else if (option == "--block-rows")
            options.blockRows = NonNegativeNumber(option, value());
        else if (option == "--growth-rows")
            options.growthRows = NonNegativeNumber(option, value());
        else if (option == "--clients-list")
            options.clientCounts = ClientCounts(value());
        else if (option == "--scaling-blocks")
            options.scalingBlocks = NonNegativeNumber(option, value());
        else if (option == "--writing-blocks")
            options.writingBlocks = NonNegativeNumber(option, value());
        else if (option == "--experiment-repeats")
            options.experimentRepeats = NonNegativeNumber(option, value());
        else if (option == "--scaling-seconds")
            options.scalingSeconds = NonNegativeNumber(option, value());
        else
            throw std::invalid_argument("unknown option " + option + " (see InsertBench --help)");
    }
    if (options.blocks == 0 || options.blockRows == 0)
        throw std::invalid_argument("--blocks and --block-rows must be at least 1");
    // Checked here rather than when the growth run starts, minutes into the benchmarks.
    if (options.growthRows > 0 && options.growthRows < 3)
        throw std::invalid_argument("--growth-rows must be 0 or at least 3");
    if (options.scalingSeconds == 0)
        throw std::invalid_argument("--scaling-seconds must be at least 1");
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    // A failing InsertBlob shows its text in a message box; here there is no window to show it in.
    SetMessageBoxRecorderForTesting(
        [](const std::string& text) { std::fprintf(stderr, "message box: %s\n", text.c_str()); });
    std::vector<TableRow> table;
    std::vector<ScalingRow> scalingTable;
    std::vector<ExperimentRow> experimentTable;
    // The tables as far as they got, also when a benchmark failed.
    const auto printTables = [&] {
        if (!table.empty())
            PrintTable(table);
        if (!scalingTable.empty())
            PrintScalingTable(scalingTable);
        if (!experimentTable.empty())
            PrintExperimentTable(experimentTable);
    };
    try {
        const std::optional<Options> parsed = ParseOptions(argc, argv);
        if (!parsed) {
            std::fputs(Usage, stdout);
            return 0;
        }
        const Options& options = *parsed;
        for (BenchMode mode : options.modes)
            RunComparison(mode, options, table);
        if (options.writingBlocks > 0)
            RunWritingComparison(options, table);
        if (options.growthRows > 0)
            for (BenchMode mode : options.growthModes)
                RunGrowth(mode, options, table);
        if (options.scalingBlocks > 0)
            for (BenchMode mode : options.modes)
                RunScaling(mode, options, scalingTable);
        if (options.experimentRepeats > 0)
            RunExperiments(options, experimentTable);
        printTables();
        return 0;
    } catch (const std::exception& error) {
        printTables();
        std::fprintf(stderr, "InsertBench: %s\n", error.what());
        return 1;
    }
}
