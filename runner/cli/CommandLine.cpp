#include "runner/cli/CommandLine.h"

#include "runner/cli/HelpLayout.h"
#include "runner/cli/OptionValues.h"
#include "runner/identity/ProgramName.h"

#include <CLI/CLI.hpp>

#include <QString>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

// A settings file of options is a page of keys, never anything to stream in without end.
constexpr std::size_t MaxConfigBytes = 64 * 1024;

void CheckPng(const std::string& file)
{
    if (!QString::fromStdString(file).endsWith(".png", Qt::CaseInsensitive))
        throw OptionsError("--plot writes a PNG picture: give a file name ending in .png, not \"" + file +
                           "\"");
}

// Two options that cannot be given together, and what to give instead.
struct Exclusion {
    CLI::Option* First;
    CLI::Option* Second;
    const char* Instead;
};

// Every option of the runner, declared once: its name, its value, its group, its help, and what it
// does with its value. Parsing, --help, --config and the help's test all come from here.
class Declarations {
public:
    explicit Declarations(CommandLine& options);

    CLI::App App;
    CLI::App* Compare = nullptr;
    std::vector<Exclusion> Exclusions;
    // Each --vary as given, read once all options are known.
    std::vector<std::string> Varied;

private:
    // An option with one value, given once: a second would silently win over the first.
    CLI::Option* Value(const char* group, const std::string& name, const char* value, const std::string& help,
                       std::function<void(const std::string&)> take, CLI::App* app = nullptr);
    // An option that may be given again, each value taken in turn.
    CLI::Option* Repeated(const char* group, const std::string& name, const char* value,
                          const std::string& help, std::function<void(const std::string&)> take);
    CLI::Option* Add(CLI::App& app, const char* group, const std::string& name, const char* value,
                     const std::string& help, std::function<void(const std::string&)> take, bool repeatable);
    CLI::Option* Flag(const char* group, const std::string& name, const std::string& help,
                      std::function<void()> set);
    void Exclusive(CLI::Option* first, CLI::Option* second, const char* instead);
};

const char* const TheRun = "The run";
const char* const TheLoad = "The load";
const char* const TheDatabase = "The database measured";
const char* const TheBlobs =
    "The rows' blobs (default: the built-in bitmap in BLOB1 and the JPEG image in BLOB2-4)";
const char* const AnExperiment =
    "An experiment: set-ups interleaved in blocks, each cell a fresh database of its own";
const char* const TheWriting =
    "How the application writes (default the window's: a transaction a row, segments of 65535 bytes)";
const char* const TheOutput = "The output";

Declarations::Declarations(CommandLine& o)
    : App("Runs the blob insert benchmark without a window: the same inserts through DM_BlobBDE, with\n"
          "the settings file DM_BlobBDE.ini beside the program, the same report lines on standard\n"
          "output, and statistics in microseconds after them.",
          ProgramName)
{
    App.formatter(std::make_shared<HelpLayout>());
    App.set_help_flag("-h,--help", "show this text")->group(TheRun)->configurable(false);
    App.allow_extras();
    App.allow_config_extras(CLI::config_extras_mode::error);
    App.footer(HelpFooter());

    CLI::Option* count =
        Value(TheRun, "--count", "N", "inserts each client makes (default 10000)", [&o](auto& v) {
            o.Load.Count = static_cast<std::int32_t>(ParseWholeNumber("--count", v, Limits::Count));
        });
    CLI::Option* time =
        Value(TheRun, "--time", "DURATION",
              "insert for a time (90s, 5m, 1h, 500ms; a bare number is seconds)\n"
              "instead of a count, ending with the insert under way at its end;\n"
              "a client that runs out of memory for its inserts' records (about\n"
              "500 bytes an insert) stops early and says so",
              [&o](auto& v) { o.Load.Duration = ParseDuration("--time", v, Limits::Duration); });
    Exclusive(count, time, "give a count or a time");
    Value(TheRun, "--warmup", "N|DURATION",
          "first make N inserts per client, or insert for a time (on top of\n"
          "--time), kept in the CSV as phase warmup and left out of every figure",
          [&o](auto& v) {
              // A bare number counts inserts; a time has its unit.
              if (v.find_first_not_of("0123456789") == std::string::npos)
                  o.Load.WarmupCount =
                      static_cast<std::int32_t>(ParseWholeNumber("--warmup", v, Limits::Count));
              else
                  o.Load.WarmupDuration = ParseDuration("--warmup", v, Limits::Duration);
          });
    Value(TheRun, "--engine-stats", "every[:N]",
          "read the engine's page counters around every (N-th) insert,\n"
          "outside its timed span, for per-insert figures and CSV columns; they\n"
          "are read before and after the run in any case",
          [&o](auto& v) {
              if (v == "every")
                  o.EngineSampleEvery = 1;
              else if (v.rfind("every:", 0) == 0)
                  o.EngineSampleEvery = static_cast<int>(
                      ParseWholeNumber("--engine-stats", v.substr(6), Limits::EngineSampleEvery));
              if (o.EngineSampleEvery < 1)
                  throw OptionsError("--engine-stats is every or every:N with N at least 1, not \"" + v +
                                     "\"");
          });
    Flag(TheRun, "--disk-probe",
         "before the run, time 200 page writes in a file of its own beside the\n"
         "(embedded) database, opened as the engine opens it, and say how much\n"
         "of the p50 insert its page writes explain",
         [&o] { o.DiskProbe = true; });
    Value(TheRun, "--label", "TEXT", "the run's name in its JSON and in a comparison of runs",
          [&o](auto& v) { o.Label = v; });
    Value(TheRun, "--config", "FILE",
          "take options from FILE too, a key for each long name and a list for\n"
          "a repeated one (count = 500, vary = [\"page-size=4096,8192\"]), in\n"
          "TOML or INI; the command line wins over it, and the JSON keeps the\n"
          "file's content (at most 64 KiB)",
          [&o](auto& v) { o.ConfigFile = v; })
        ->configurable(false);
    Flag(TheRun, "--version", "show the program's version", [&o] {
        o.What = CommandLine::Action::Version;
    })->configurable(false);

    Value(TheLoad, "--clients", "N",
          "N connections inserting at once, each on a thread of its own with a\n"
          "transaction per row (default 1); they start together once all have\n"
          "connected and waited their second. With more than one, the insert\n"
          "lines are left out and the summary has a line per client",
          [&o](auto& v) {
              o.Load.Clients = static_cast<int>(ParseWholeNumber("--clients", v, Limits::Clients));
          });
    CLI::Option* pause = Value(
        TheLoad, "--pause", "MS",
        "between one insert's end and the next one's start (default 1, the\nwindow's pause; 0 for none)",
        [&o](auto& v) {
            o.Load.Pause = std::chrono::milliseconds(ParseWholeNumber("--pause", v, Limits::Pause));
        });
    CLI::Option* rate =
        Value(TheLoad, "--rate", "ROWS_PER_S",
              "rows per second over all clients, in a schedule; how late an insert\n"
              "started against it is reported apart as the schedule lag",
              [&o](auto& v) {
                  o.Load.Rate = ParseNumber("--rate", v, Limits::Rate, "rows per second, such as 50 or 0.5");
              });
    Exclusive(pause, rate, "the rate sets the pace");

    Value(TheDatabase, "--engine", "3|4|5|DIR",
          "the Firebird that runs: 3, the system's (default); 4 or 5, the\n"
          "runtime that the set-up installed; or the folder of a runtime (a\n"
          "wheel's firebird/embedded/runtime, or /opt/firebird with\n"
          "lib/libfbclient.so.2). Its client library, and its engine for a file",
          [&o](auto& v) { o.Engine = ParseEngine("--engine", v); });
    Value(TheDatabase, "--settings", "FILE", "another settings file than DM_BlobBDE.ini beside the program",
          [&o](auto& v) { o.SettingsFile = v; });
    Value(TheDatabase, "--database", "LOCATION",
          "a file path (embedded engine) or host[/port]:path (a server), in\nplace of the settings' SERVER "
          "and DBFILE",
          [&o](auto& v) { o.Database = ParseLocation("--database", v); });
    Value(TheDatabase, "--user", "NAME",
          "in place of ISC_USER and the settings' UserID. The password is the\n"
          "environment's ISC_PASSWORD, else the settings' Passwd; it is never\n"
          "taken from the command line or a --config file",
          [&o](auto& v) { o.User = v; });
    Flag(TheDatabase, "--create",
         "make a fresh database with T_BLOB at the location before the run;\n"
         "it refuses to replace anything already there",
         [&o] { o.Create = true; });
    Flag(TheDatabase, "--recreate", "the same, dropping a Firebird database already there first",
         [&o] { o.Create = o.Recreate = true; });
    Value(TheWriting, "--rows-per-transaction", "N",
          "insert N rows, each with its four blobs, in one transaction and commit\n"
          "once; every figure takes a transaction as one sample of N rows (the\n"
          "last one of a count may hold fewer), and --rate counts rows",
          [&o](auto& v) {
              o.Writing.RowsPerTransaction = ParseRowsPerTransaction("--rows-per-transaction", v);
          });
    Value(TheWriting, "--batch", "N",
          "send the rows through Firebird's batch interface, N an execution, the\n"
          "ids drawn by the insert itself and the blobs inline in the batch (or\n"
          "registered when N rows' blobs pass 256 MB); a commit after each batch,\n"
          "which --rows-per-transaction may cut shorter; 0 row by row (default);\n"
          "Firebird 4 and 5 only",
          [&o](auto& v) { o.Writing.Batch = ParseBatch("--batch", v); });
    Value(TheWriting, "--writer", "window|runner",
          "which code writes the rows: the window's own insert, which writes\n"
          "one row a transaction in 65535-byte segments, or the runner's writer,\n"
          "which writes every way (default: the window's where it can)",
          [&o](auto& v) { o.Writing.WriterAsked = ParseWriter("--writer", v); });
    Value(TheWriting, "--blob-type", "segmented|stream",
          "the blobs' type in their parameter block (default segmented)",
          [&o](auto& v) { o.Writing.Blobs.Type = ParseBlobType("--blob-type", v); });
    Value(TheWriting, "--segment-size", "BYTES",
          "the most bytes of a blob handed over in one call: 1 to 65535, K allowed\n"
          "(4K; 64K stands for 65535, the most a call takes); default 65535",
          [&o](auto& v) { o.Writing.Blobs.SegmentBytes = ParseSegmentSize("--segment-size", v); });
    Value(TheDatabase, "--page-size", "N",
          "of the new database: 4096, 8192 (default), 16384 or 32768\n(Firebird 3 makes no page above 16384)",
          [&o](auto& v) { o.PageSize = ParsePageSize("--page-size", v); });
    Value(TheDatabase, "--forced-writes", "on|off", "of the new database (default on)",
          [&o](auto& v) { o.ForcedWrites = ParseOnOff("--forced-writes", v); });
    Value(TheDatabase, "--page-buffers", "N", "stored in the new database's header (default: the engine's)",
          [&o](auto& v) {
              o.PageBuffers =
                  static_cast<std::int32_t>(ParseWholeNumber("--page-buffers", v, Limits::PageBuffers));
          });

    CLI::Option* blob =
        Repeated(TheBlobs, "--blob", "FILE",
                 "up to four times: the files' bytes in BLOB1 to BLOB4, as they are;\n"
                 "the last file fills the blobs left over. A regular file of at most\n"
                 "1 GiB; a FIFO or a device is refused",
                 [&o](auto& v) {
                     o.BlobFiles.push_back(v);
                     if (o.BlobFiles.size() > 4)
                         throw OptionsError("--blob is given at most four times, once a blob");
                 });
    CLI::Option* blobSize = Value(TheBlobs, "--blob-size", "SIZE[,SIZE...]",
                                  "generated bytes that do not compress: 512, 64K, 8M, or up to four\n"
                                  "sizes such as 1M,1K,1K,1K, the last filling the blobs left over",
                                  [&o](auto& v) { o.BlobSizes = ParseBlobSizes("--blob-size", v); });
    Exclusive(blob, blobSize, "give files or sizes");
    Value(TheBlobs, "--seed", "N", "the same bytes for the same seed (default 1)", [&o](auto& v) {
        o.Seed = static_cast<std::uint64_t>(ParseWholeNumber("--seed", v, Limits::Seed));
    });

    Repeated(AnExperiment, "--vary", "NAME=V1,V2,...",
             "a dimension of the experiment, given once for each: page-size,\n"
             "forced-writes, blob-size (values by ;, as 64K;1M,1K), clients,\n"
             "mode (embedded,server), engine (as --engine takes it, each\n"
             "engine's cells in a process of their own), rows-per-transaction,\n"
             "blob-type, segment-size, batch or writer; the cells are every\n"
             "combination, the first the baseline. Unless writer is varied, every\n"
             "cell writes through the same writer: the runner's when any needs it",
             [this](auto& v) { Varied.push_back(v); });
    Value(AnExperiment, "--blocks", "B", "blocks in which the cells take turns (default 10)", [&o](auto& v) {
        o.Experiment.Blocks = static_cast<int>(ParseWholeNumber("--blocks", v, Limits::Blocks));
    });
    Value(AnExperiment, "--block-rows", "R", "inserts of each client of a cell in a block (default 30)",
          [&o](auto& v) {
              o.Experiment.BlockRows =
                  static_cast<int>(ParseWholeNumber("--block-rows", v, Limits::BlockRows));
          });
    Value(AnExperiment, "--dir", "DIR",
          "where the embedded cells' databases go (default: a fresh\ntemporary folder)",
          [&o](auto& v) { o.Experiment.Folder = v; });
    Flag(AnExperiment, "--keep", "keep the cells' databases, which are otherwise removed",
         [&o] { o.Experiment.Keep = true; });
    Value(AnExperiment, "--server", "HOST[/PORT]",
          "the server of mode=server's cells, with ISC_USER and ISC_PASSWORD", [&o](auto& v) {
              CheckServer("--server", v);
              o.Experiment.Server = v;
          });
    Value(AnExperiment, "--server-dir", "DIR",
          "a folder on the server that it can write the cells' databases to",
          [&o](auto& v) { o.Experiment.ServerFolder = v; });

    Value(TheOutput, "--csv", "FILE",
          "one row per insert: index, id, start, elapsed and its steps, result,\n"
          "client, phase (run or warmup), start as UTC microseconds, schedule lag;\n"
          "- for standard output (the report's lines then go to standard error)",
          [&o](auto& v) { o.CsvFile = v; });
    Value(TheOutput, "--json", "FILE",
          "the summary, the statistics and the settings used (never the password)",
          [&o](auto& v) { o.JsonFile = v; });
    Value(TheOutput, "--plot", "FILE.png", "each insert's time against its index, with a histogram beside it",
          [&o](auto& v) {
              CheckPng(v);
              o.PlotFile = v;
          });
    Value(TheOutput, "--report-interval", "TIME",
          "a line on standard error every TIME (5, 0.5, 500ms): rows so\n"
          "far, rows per second, p50 and p99 of the interval, the time left;\n"
          "in an experiment, the block and the cell under way and the time left",
          [&o](auto& v) {
              o.Interval = ParseDuration("--report-interval", v, Limits::ReportInterval);
              o.ReportIntervals = true;
          });
    Value(TheOutput, "--interval-log", "FILE",
          "a CSV row per interval (--report-interval's, else 1 s) as the run\n"
          "goes: start (UTC microseconds), count, sum, sum of squares, min and\n"
          "max of the insert times, sum of the commit times; warm-up left out.\n"
          "Written under its own name as the run goes: a new file, never one\n"
          "already there",
          [&o](auto& v) { o.IntervalLogFile = v; });
    Flag(TheOutput, "--quiet", "write only the summary: no insert lines, no progress line",
         [&o] { o.Quiet = true; });

    Compare = App.add_subcommand("compare",
                                 "Sets saved runs side by side, the first the baseline: medians,\n"
                                 "percentiles, rates, the commit's p50, page writes, each median's ratio\n"
                                 "to the baseline's with a 95% bootstrap interval and the Mann-Whitney\n"
                                 "p-value, every set-up fact that differs; the plot draws their\n"
                                 "distributions");
    Compare->formatter(App.get_formatter());
    Compare->set_help_flag("-h,--help", "show this text");
    Compare->allow_extras();
    Compare->configurable(false);
    Compare->footer("Exit status: 0 when the runs were compared; 1 when the plot could not be written;\n"
                    "2 when the command line cannot be run or a file is no saved run of this program's.\n");
    Compare->add_option("RUN.json", o.CompareFiles, "the JSON files of saved runs, the first the baseline")
        ->type_name("");
    Value(
        "Options", "--plot", "FILE.png", "the runs' distributions of insert times, side by side",
        [&o](auto& v) {
            CheckPng(v);
            o.PlotFile = v;
        },
        Compare);
}

CLI::Option* Declarations::Value(const char* group, const std::string& name, const char* value,
                                 const std::string& help, std::function<void(const std::string&)> take,
                                 CLI::App* app)
{
    return Add(app ? *app : App, group, name, value, help, std::move(take), false);
}

CLI::Option* Declarations::Repeated(const char* group, const std::string& name, const char* value,
                                    const std::string& help, std::function<void(const std::string&)> take)
{
    return Add(App, group, name, value, help, std::move(take), true);
}

CLI::Option* Declarations::Add(CLI::App& app, const char* group, const std::string& name, const char* value,
                               const std::string& help, std::function<void(const std::string&)> take,
                               bool repeatable)
{
    // Every occurrence is kept, so that a second one is told apart from none.
    CLI::Option* option = app.add_option(
        name,
        [name, take, repeatable](const CLI::results_t& values) {
            if (values.size() > 1 && !repeatable)
                throw OptionsError(name + " is given twice");
            for (const std::string& one : values) {
                if (one.empty())
                    throw OptionsError(name + " needs a value");
                take(one);
            }
            return true;
        },
        help);
    return option->option_text(value)->group(group)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

CLI::Option* Declarations::Flag(const char* group, const std::string& name, const std::string& help,
                                std::function<void()> set)
{
    return App.add_flag_callback(name, std::move(set), help)->group(group)->disable_flag_override();
}

void Declarations::Exclusive(CLI::Option* first, CLI::Option* second, const char* instead)
{
    first->excludes(second);
    Exclusions.push_back({first, second, instead});
}

// Batches need Firebird 4 or 5, and a transaction holds one batch's execution. cell names an
// experiment's cell, empty for a plain run.
void CheckWriting(const WritingMode& writing, const EngineChoice& engine, const std::string& cell)
{
    if (writing.WriterAsked == Writer::Window && !writing.WindowsWay())
        throw OptionsError((cell.empty() ? std::string("--writer window") : "cell " + cell) +
                           ": the window's insert writes one row a transaction, row by row, its segmented "
                           "blobs 65535 bytes a call; give --writer runner for any other way");
    if (writing.Batch == 0)
        return;
    const std::string what = cell.empty() ? std::string("--batch") : "cell " + cell;
    if (engine.System())
        throw OptionsError(
            what + " needs Firebird 4 or 5, whose batch interface Firebird 3 lacks: give --engine 4 or 5");
    if (writing.UnitRows() > writing.Batch)
        throw OptionsError(what + ": --rows-per-transaction " + std::to_string(writing.UnitRows()) +
                           " is more than --batch " + std::to_string(writing.Batch) +
                           ": a transaction holds one batch's execution, since Firebird 4 and 5 refuse the "
                           "blobs of a second one in some transactions (\"invalid BLOB ID\")");
}

// Cells that differ in writer differ by that much whatever else they vary (the window's insert draws
// its id in a transaction of its own): unless the writer is varied itself, all write through the
// runner's writer once one of them needs it.
void OneWriterForAll(std::vector<ExperimentCell>& cells)
{
    const auto varied = [](const ExperimentCell& cell) {
        return std::any_of(cell.Values.begin(), cell.Values.end(),
                           [](const auto& value) { return value.first == "writer"; });
    };
    if (cells.empty() || varied(cells.front()))
        return;
    const bool runner = std::any_of(cells.begin(), cells.end(), [](const ExperimentCell& cell) {
        return cell.Writing.WrittenBy() == Writer::Runner;
    });
    if (runner)
        for (ExperimentCell& cell : cells)
            cell.Writing.WriterAsked = Writer::Runner;
}

// The experiment of --vary's dimensions, its blocks and its cells; given holds the options given.
void PlanExperiment(const std::vector<std::string>& varied, const std::set<std::string>& given,
                    CommandLine& options)
{
    for (const char* plain :
         {"--count", "--time", "--warmup", "--rate", "--create", "--recreate", "--database", "--csv",
          "--interval-log", "--engine-stats", "--disk-probe", "--blob"})
        if (given.count(plain))
            throw OptionsError(std::string(plain) +
                               " is for a single run, not for an experiment over --vary");
    ExperimentPlan& plan = options.Experiment;
    const std::string rows = std::to_string(plan.Blocks) + " x " + std::to_string(plan.BlockRows);
    if (static_cast<double>(plan.Blocks) * plan.BlockRows > Limits::ExperimentRows.Most)
        throw OptionsError("--blocks times --block-rows, " + rows + ", is more than " +
                           std::to_string(static_cast<std::int64_t>(Limits::ExperimentRows.Most)) + " " +
                           Limits::ExperimentRows.Unit + ": " + Limits::ExperimentRows.Reason);
    ExperimentCell baseline;
    baseline.PageSize = options.PageSize;
    baseline.ForcedWrites = options.ForcedWrites;
    baseline.BlobSizes = options.BlobSizes;
    baseline.Clients = options.Load.Clients;
    baseline.Engine = options.Engine;
    baseline.Writing = options.Writing;
    plan.Cells = ParseVary(varied, baseline, given);
    for (const ExperimentCell& cell : plan.Cells)
        CheckWriting(cell.Writing, cell.Engine, cell.Name);
    OneWriterForAll(plan.Cells);
    // A block holds whole transactions.
    for (const ExperimentCell& cell : plan.Cells)
        if (plan.BlockRows % cell.Writing.UnitRows() != 0)
            throw OptionsError(
                "--block-rows " + std::to_string(plan.BlockRows) + " is no multiple of " +
                (cell.Name.empty() ? std::string("--rows-per-transaction ") : "cell " + cell.Name + "'s ") +
                std::to_string(cell.Writing.UnitRows()) +
                " rows per transaction: a block holds whole transactions");
    const bool onServer =
        std::any_of(plan.Cells.begin(), plan.Cells.end(), [](const auto& cell) { return cell.OnServer; });
    if (onServer && (plan.Server.empty() || plan.ServerFolder.empty()))
        throw OptionsError("--vary mode=server needs --server HOST[/PORT] and --server-dir, a folder the "
                           "server can write to");
}

// What holds between the options once all are read, from the command line and --config alike.
void CheckTogether(const Declarations& declared, CommandLine& options)
{
    std::set<std::string> given;
    for (const CLI::Option* option : declared.App.get_options())
        if (option->count() > 0)
            given.insert(option->get_name());
    if (options.EngineSampleEvery > 0 && options.Load.Clients > 1)
        throw OptionsError("--engine-stats every is for one client: the engine counts pages for the whole "
                           "database, so several clients' inserts would mix in each sample");
    if (options.EngineSampleEvery > 0 && options.Writing.UnitRows() > 1)
        throw OptionsError("--engine-stats every reads the counters around each insert, and with "
                           "--rows-per-transaction the rows share their transaction's pages: the run's "
                           "counters, before and after it, give the writes per row");
    if (given.count("--seed") && options.BlobSizes.empty())
        throw OptionsError("--seed is for the bytes that --blob-size makes: give --blob-size too");
    if (!declared.Varied.empty()) {
        PlanExperiment(declared.Varied, given, options);
        return;
    }
    CheckWriting(options.Writing, options.Engine, "");
    for (const char* experimental :
         {"--blocks", "--block-rows", "--dir", "--keep", "--server", "--server-dir"})
        if (given.count(experimental))
            throw OptionsError(std::string(experimental) + " is a setting of an experiment: give --vary too");
    for (const char* creation : {"--page-size", "--forced-writes", "--page-buffers"})
        if (given.count(creation) && !options.Create)
            throw OptionsError(std::string(creation) + " is a setting of a new database: give --create too");
}

// The edit distance of two names (insertions, deletions, substitutions), given up past most.
std::size_t EditDistance(const std::string& a, const std::string& b, std::size_t most)
{
    if (a.size() > b.size() + most || b.size() > a.size() + most)
        return most + 1;
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "unknown option --cout: did you mean --count?", for the declared option nearest to name within
// two edits, the first declared of the nearest.
OptionsError UnknownOption(const std::string& name, const CLI::App& app)
{
    constexpr std::size_t Most = 2;
    std::string nearest;
    std::size_t best = Most + 1;
    for (const CLI::Option* option : app.get_options()) {
        const std::string candidate = option->get_name();
        if (candidate.rfind("--", 0) != 0)
            continue;
        if (const std::size_t distance = EditDistance(name, candidate, Most); distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return OptionsError("unknown option " + name +
                        (nearest.empty() ? "" : ": did you mean " + nearest + "?"));
}

// The library's own refusals in the words the runner has always used; inConfig for those of a --config
// file, where a flag is true or false.
OptionsError InOurWords(const CLI::Error& error, const Declarations& declared, bool inConfig = false)
{
    if (dynamic_cast<const CLI::ExcludesError*>(&error))
        for (const Exclusion& exclusion : declared.Exclusions)
            if (exclusion.First->count() > 0 && exclusion.Second->count() > 0)
                return OptionsError(exclusion.First->get_name() + " and " + exclusion.Second->get_name() +
                                    " exclude each other: " + exclusion.Instead);
    const std::string message = error.what();
    if (dynamic_cast<const CLI::ConfigError*>(&error)) {
        const std::string extra = "INI was not able to parse ";
        if (message.rfind(extra, 0) != 0)
            return OptionsError("--" + message.substr(0, message.find(':')) +
                                " cannot be set in a --config file");
        const std::string key = message.substr(extra.size());
        if (key.find('.') != std::string::npos)
            return OptionsError("its sections are not read: every option is a key at the top");
        return UnknownOption("--" + key, declared.App);
    }
    // A missing value or a flag's value: the library's message starts with the option's name, a
    // flag's without its dashes.
    const auto startsWith = [&message](const std::string& name) {
        return message.size() > name.size() && message.rfind(name, 0) == 0 &&
            (message[name.size()] == ':' || message[name.size()] == ' ');
    };
    for (const CLI::App* app : {&declared.App, static_cast<const CLI::App*>(declared.Compare)})
        for (const CLI::Option* option : app->get_options()) {
            const std::string name = option->get_name();
            if (name.rfind("--", 0) != 0 || !(startsWith(name) || startsWith(name.substr(2))))
                continue;
            if (option->get_expected_max() > 0)
                return OptionsError(name + " needs a value");
            return OptionsError(name + (inConfig ? " is a flag: true or false" : " takes no value"));
        }
    return OptionsError(message);
}

// Whatever the library left over: an option it does not know, or an argument no option takes.
void RefuseLeftOver(const Declarations& declared)
{
    if (declared.Compare->parsed()) {
        const std::vector<std::string> left = declared.Compare->remaining();
        if (!left.empty())
            throw OptionsError("compare takes saved runs' JSON files and --plot FILE.png, not " +
                               left.front());
    }
    const std::vector<std::string> left = declared.App.remaining();
    if (left.empty())
        return;
    if (left.front().rfind("-", 0) == 0)
        throw UnknownOption(left.front().substr(0, left.front().find('=')), declared.App);
    throw OptionsError("unexpected argument \"" + left.front() + "\"");
}

// A --config file's content: a regular file of at most MaxConfigBytes.
std::string ReadConfig(const std::string& file)
{
    const auto refuse = [&](const std::string& why) { throw OptionsError("--config " + file + ": " + why); };
    struct stat status { };
    if (::stat(file.c_str(), &status) != 0)
        refuse(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        refuse("it is not a regular file");
    if (static_cast<std::uint64_t>(status.st_size) > MaxConfigBytes)
        refuse("it holds more than 64 KiB, more than a page of options needs");
    std::ifstream input(file, std::ios::binary);
    std::string content(MaxConfigBytes + 1, '\0');
    input.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (input.bad() || (!input.eof() && !input))
        refuse("it cannot be read");
    content.resize(static_cast<std::size_t>(input.gcount()));
    // It may have grown since it was looked at.
    if (content.size() > MaxConfigBytes)
        refuse("it holds more than 64 KiB, more than a page of options needs");
    return content;
}

void Parse(Declarations& declared, const std::vector<std::string>& arguments, CommandLine& options)
{
    try {
        declared.App.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend()));
    } catch (const CLI::CallForHelp&) {
        options.What =
            declared.Compare->parsed() ? CommandLine::Action::CompareHelp : CommandLine::Action::Help;
        return;
    } catch (const CLI::Error& error) {
        throw InOurWords(error, declared);
    }
    RefuseLeftOver(declared);
    if (declared.Compare->parsed()) {
        // What the run's options would ask of a comparison, it does not do.
        for (const CLI::Option* option : declared.App.get_options())
            if (option->count() > 0)
                throw OptionsError("compare takes saved runs' JSON files and --plot FILE.png, not " +
                                   option->get_name());
        options.What = CommandLine::Action::Compare;
        if (options.CompareFiles.empty())
            throw OptionsError("compare needs the JSON files of saved runs, the first being the baseline");
        return;
    }
    if (options.What == CommandLine::Action::Version)
        return;
    if (!options.ConfigFile.empty()) {
        options.ConfigContent = ReadConfig(options.ConfigFile);
        std::istringstream stream(options.ConfigContent);
        try {
            declared.App.parse_from_stream(stream);
        } catch (const OptionsError& error) {
            throw OptionsError("--config " + options.ConfigFile + ": " + error.Message());
        } catch (const CLI::Error& error) {
            throw OptionsError("--config " + options.ConfigFile + ": " +
                               InOurWords(error, declared, true).Message());
        }
    }
    CheckTogether(declared, options);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine options;
    Declarations declared(options);
    Parse(declared, arguments, options);
    return options;
}

TargetRequest RequestedTarget(const CommandLine& options)
{
    return {options.SettingsFile, options.Database, options.User};
}

TargetRequest CellsTarget(const CommandLine& options)
{
    TargetRequest request = RequestedTarget(options);
    request.LocationNeeded = false;
    return request;
}

TargetCreation RequestedCreation(const CommandLine& options)
{
    return {{options.PageSize, options.ForcedWrites, options.PageBuffers}, options.Recreate};
}

PayloadRequest RequestedPayload(const CommandLine& options)
{
    return {options.BlobFiles, options.BlobSizes, options.Seed};
}

OutputFiles RequestedOutputs(const CommandLine& options)
{
    return {options.CsvFile, options.JsonFile, options.PlotFile, options.IntervalLogFile};
}

std::string Help()
{
    CommandLine options;
    return Declarations(options).App.help();
}

std::string CompareHelp()
{
    CommandLine options;
    return Declarations(options).Compare->help();
}

std::vector<std::string> DeclaredOptions()
{
    CommandLine options;
    const Declarations declared(options);
    std::vector<std::string> names;
    for (const CLI::Option* option : declared.App.get_options())
        if (!option->get_name().empty() && option->get_name().rfind("--", 0) == 0)
            names.push_back(option->get_name());
    for (const CLI::Option* option : declared.Compare->get_options())
        if (option->get_name().rfind("--", 0) == 0)
            names.push_back("compare " + option->get_name());
    return names;
}
