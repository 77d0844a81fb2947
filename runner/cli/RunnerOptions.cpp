/*
 * Turns the program's arguments into one RunnerOptions record, or raises RunnerOptionsError with a
 * message for the user. ParseRunnerOptions hands a leading "compare" to ParseCompare; otherwise it
 * reads the arguments in one pass and then tests the combinations that exclude or need each other.
 * With --vary it ends in PlanExperiment, which works out the experiment's cells from the finished
 * options. The Requested functions copy groups of fields from that record into the requests for
 * the target, the new database, the blobs and the output files. RunnerUsage builds the help text,
 * taking its section on bounds from the limits that the values are checked against.
 */
#include "runner/cli/RunnerOptions.h"

#include "runner/cli/OptionValues.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

namespace {

// Goes by the name alone, whatever its case, and never looks at the disk: "Run.PNG" passes,
// "run.png.txt" does not. An empty name fails too, which ParseCompare relies on to refuse a --plot
// without a file.
bool EndsWithPng(const std::string& file)
{
    // QString is used for its comparison without regard to case, which std::string does not have.
    return QString::fromStdString(file).endsWith(".png", Qt::CaseInsensitive);
}

// The experiment of --vary's dimensions, its blocks and its cells; given holds the options on the
// command line.
void PlanExperiment(const std::vector<std::string>& varied, const std::set<std::string>& given,
                    RunnerOptions& options)
{
    for (const char* plain :
         {"--count", "--time", "--warmup", "--rate", "--create", "--recreate", "--database", "--csv",
          "--interval-log", "--report-interval", "--engine-stats", "--disk-probe", "--blob"})
        if (given.count(plain))
            throw RunnerOptionsError(std::string(plain) +
                                     " is for a single run, not for an experiment over --vary");
    // A reference, so that the cells made below land in options itself; Blocks and BlockRows were
    // already set from the command line or still hold their defaults.
    ExperimentPlan& plan = options.Experiment;
    // Written as a product rather than as its result, so the message shows the two numbers the
    // user gave, such as "100000 x 1000000".
    const std::string rows = std::to_string(plan.Blocks) + " x " + std::to_string(plan.BlockRows);
    // Multiplied as doubles because the two factors can each be within their own bounds while
    // their product is beyond an int: 100000 blocks of 1000000 rows are 100000000000 inserts,
    // against a most of 2147483647. A double holds products of this size exactly, so the
    // comparison is exact as well.
    if (static_cast<double>(plan.Blocks) * plan.BlockRows > Limits::ExperimentRows.Most)
        throw RunnerOptionsError("--blocks times --block-rows, " + rows + ", is more than " +
                                 std::to_string(static_cast<std::int64_t>(Limits::ExperimentRows.Most)) +
                                 " " + Limits::ExperimentRows.Unit + ": " + Limits::ExperimentRows.Reason);
    // What a cell has in the dimensions that are not varied. With --page-size 16384 and --vary
    // clients=1,4, both cells get pages of 16384 bytes and differ in their clients alone. This has
    // to be filled after the whole command line is read, since --page-size may stand after --vary.
    ExperimentCell baseline;
    baseline.PageSize = options.PageSize;
    baseline.ForcedWrites = options.ForcedWrites;
    baseline.BlobSizes = options.BlobSizes;
    baseline.Clients = options.Load.Clients;
    // The dimensions multiply: page-size=4096,8192 with clients=1,4 makes four cells, in the order
    // 4096 with 1, 4096 with 4, 8192 with 1, 8192 with 4. given is passed on so that a varied
    // dimension which is also set by its own option is refused instead of one silently overriding
    // the other.
    plan.Cells = ParseVary(varied, baseline, given);
    // Whether a server is needed is known only from the finished cells, as mode is a dimension
    // like the others. One cell on the server is enough to need both settings.
    const bool onServer =
        std::any_of(plan.Cells.begin(), plan.Cells.end(), [](const auto& cell) { return cell.OnServer; });
    if (onServer && (plan.Server.empty() || plan.ServerFolder.empty()))
        throw RunnerOptionsError(
            "--vary mode=server needs --server HOST[/PORT] and --server-dir, a folder the "
            "server can write to");
}

// The bounds of the values, from the one table the parsers check them against.
std::string BoundsUsage()
{
    // Pointers into Limits, so the help prints the same numbers that are enforced. The labels are
    // written by hand and may name several options that share a limit, as --count and a --warmup
    // given as a number do. The order here is the order in the help text.
    const std::pair<const char*, const ValueLimit*> bounds[] = {
        {"--count, --warmup N", &Limits::Count},
        {"--clients, --vary clients", &Limits::Clients},
        {"--time, --warmup TIME", &Limits::Duration},
        {"--pause", &Limits::Pause},
        {"--rate", &Limits::Rate},
        {"--report-interval", &Limits::ReportInterval},
        {"--blob-size, --blob", &Limits::BlobSize},
        {"--vary's cells", &Limits::Cells},
        {"--blocks", &Limits::Blocks},
        {"--block-rows", &Limits::BlockRows},
        {"--blocks x --block-rows", &Limits::ExperimentRows},
    };
    // Two lines for each limit: the options with their bounds, then the reason for the upper bound
    // beneath them.
    std::string text;
    for (const auto& [options, limit] : bounds) {
        char line[160];
        // Two spaces, a label padded to 27 characters and one more space put the bounds at column
        // 30, where the 30 spaces of the next line put the reason. A label longer than 27
        // characters would push its bounds out of line. The buffer cuts a line off after 159
        // characters, its newline included, so labels and units have to stay short.
        std::snprintf(line, sizeof line, "  %-27s %s\n", options, BoundsText(*limit).c_str());
        text += line;
        text += std::string(30, ' ') + limit->Reason + "\n";
    }
    return text;
}

}  // namespace

namespace {

// "compare RUN.json RUN.json ... [--plot FILE.png]".
RunnerOptions ParseCompare(const std::vector<std::string>& arguments)
{
    // The arguments have a small grammar of their own here: the options of a benchmark run, such
    // as --count, are refused. Files and options may be mixed, and the files keep their order,
    // which matters because the first one is the baseline.
    RunnerOptions options;
    options.What = RunnerOptions::Action::Compare;
    // Starts at 1 because argument 0 is the word "compare" itself.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--plot" || argument.rfind("--plot=", 0) == 0) {
            // An empty PlotFile can stand for "not given yet" because an accepted name ends in
            // .png and so is never empty.
            if (!options.PlotFile.empty())
                throw RunnerOptionsError("--plot is given twice");
            // Both spellings: "--plot=a.png" is cut after the 7 characters of "--plot=", while
            // "--plot a.png" takes the next argument and moves i past it, so that it is not read
            // again as a run's file. A --plot at the very end gives an empty name, which the check
            // below refuses.
            options.PlotFile =
                argument == "--plot" ? (i + 1 < arguments.size() ? arguments[++i] : "") : argument.substr(7);
            if (!EndsWithPng(options.PlotFile))
                throw RunnerOptionsError(
                    "--plot writes a PNG picture: give a file name ending in .png, not \"" +
                    options.PlotFile + "\"");
        } else if (argument == "--help" || argument == "-h") {
            // Must come before the test for a leading "-", which would refuse it. Reading goes on
            // afterwards, so a wrong option after --help is still an error.
            options.What = RunnerOptions::Action::Help;
        } else if (argument.rfind("-", 0) == 0) {
            // A file whose name begins with "-" ends up here as well; it can be given with a
            // folder in front, as "./-run.json".
            throw RunnerOptionsError("compare takes saved runs' JSON files and --plot FILE.png, not " +
                                     argument);
        } else {
            options.CompareFiles.push_back(argument);
        }
    }
    // Asking for help needs no files, hence the test of What. One file is enough to pass.
    if (options.CompareFiles.empty() && options.What == RunnerOptions::Action::Compare)
        throw RunnerOptionsError("compare needs the JSON files of saved runs, the first being the baseline");
    return options;
}

}  // namespace

// Works in two stages: the loop checks each option by itself and stores it, and the tests after it
// compare options with each other. Those tests have to wait for the end of the loop, as options
// may come in any order. The first error found ends the parsing by an exception, so no half-filled
// record reaches the caller.
RunnerOptions ParseRunnerOptions(const std::vector<std::string>& arguments)
{
    // The word counts only in first place; later on it is refused as an unexpected argument.
    if (!arguments.empty() && arguments.front() == "compare")
        return ParseCompare(arguments);
    RunnerOptions options;
    // The names of options that took a value, filled by takeValue. It tells an option that was
    // given from a field that merely holds its default, which the values cannot: --pause 1 and no
    // --pause at all leave the same pause.
    std::set<std::string> given;
    // Dimensions are only collected during the loop and parsed after it, when the options that
    // make up the baseline are known.
    std::vector<std::string> varied;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        // Cut at the first "=" only, so "--vary=clients=1,4" becomes the name "--vary" and the
        // value "clients=1,4". Arguments without the leading "--" stay whole: "-h=1" is then
        // refused as an unknown option.
        if (const std::size_t equals = name.find('=');
            name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        // The value of an option that takes one: after "=" or as the next argument.
        const auto takeValue = [&](bool repeatable = false) -> std::string {
            // A second value would silently win over the first.
            if (!given.insert(name).second && !repeatable)
                throw RunnerOptionsError(name + " is given twice");
            if (!value) {
                // The next argument is taken whatever it looks like: "--label --quiet" makes
                // "--quiet" the label. Moving i here keeps the loop from reading the value as an
                // option of its own.
                if (i + 1 >= arguments.size())
                    throw RunnerOptionsError(name + " needs a value");
                value = arguments[++i];
            }
            // Catches both "--csv=" and an empty argument after "--csv". Thus an empty file name
            // in the options means that the option was not given.
            if (value->empty())
                throw RunnerOptionsError(name + " needs a value");
            return *value;
        };
        // For options that are switches. "--quiet=no" would otherwise turn quiet on, and even
        // "--quiet=" with nothing after it counts as a value.
        const auto refuseValue = [&] {
            if (value)
                throw RunnerOptionsError(name + " takes no value");
        };

        if (name == "--count") {
            // The cast loses nothing, because Limits::Count ends at 2147483647, the largest 32-bit
            // signed number. Raising such a limit means widening the field it is cast to as well;
            // the same holds for the other casts below.
            options.Load.Count =
                static_cast<std::int32_t>(ParseWholeNumber(name, takeValue(), Limits::Count));
        } else if (name == "--clients") {
            options.Load.Clients = static_cast<int>(ParseWholeNumber(name, takeValue(), Limits::Clients));
        } else if (name == "--time") {
            options.Load.Duration = ParseDuration(name, takeValue(), Limits::Duration);
        } else if (name == "--warmup") {
            // A bare number counts inserts; a time has its unit.
            const std::string warmup = takeValue();
            // "500" has nothing but digits and becomes a count of 500 inserts, while "500ms" and
            // "0.5s" go to the duration parser. This differs from --time, where a bare number is
            // seconds. As --warmup cannot be given twice, at most one of the two fields is set.
            if (warmup.find_first_not_of("0123456789") == std::string::npos)
                options.Load.WarmupCount =
                    static_cast<std::int32_t>(ParseWholeNumber(name, warmup, Limits::Count));
            else
                options.Load.WarmupDuration = ParseDuration(name, warmup, Limits::Duration);
        } else if (name == "--pause") {
            options.Load.Pause =
                std::chrono::milliseconds(ParseWholeNumber(name, takeValue(), Limits::Pause));
        } else if (name == "--rate") {
            options.Load.Rate =
                ParseNumber(name, takeValue(), Limits::Rate, "rows per second, such as 50 or 0.5");
        } else if (name == "--report-interval") {
            // The interval and the wish for report lines are kept apart, because --interval-log
            // uses an interval too, without asking for lines on standard error.
            options.Interval = ParseDuration(name, takeValue(), Limits::ReportInterval);
            options.ReportIntervals = true;
        } else if (name == "--engine-stats") {
            const std::string sampling = takeValue();
            // "every" is a sample around each insert, "every:10" around one in ten; the 6
            // characters cut off are "every:". Another word, such as "all", leaves the field
            // untouched, so its refusal below rests on the field starting out below 1.
            if (sampling == "every")
                options.EngineSampleEvery = 1;
            else if (sampling.rfind("every:", 0) == 0)
                options.EngineSampleEvery =
                    static_cast<int>(ParseWholeNumber(name, sampling.substr(6), Limits::EngineSampleEvery));
            if (options.EngineSampleEvery < 1)
                throw RunnerOptionsError("--engine-stats is every or every:N with N at least 1, not \"" +
                                         sampling + "\"");
        } else if (name == "--interval-log") {
            options.IntervalLogFile = takeValue();
        } else if (name == "--csv") {
            options.CsvFile = takeValue();
        } else if (name == "--json") {
            options.JsonFile = takeValue();
        } else if (name == "--plot") {
            options.PlotFile = takeValue();
            if (!EndsWithPng(options.PlotFile))
                throw RunnerOptionsError(
                    "--plot writes a PNG picture: give a file name ending in .png, not \"" +
                    options.PlotFile + "\"");
        } else if (name == "--settings") {
            options.SettingsFile = takeValue();
        } else if (name == "--database") {
            options.Database = ParseLocation(name, takeValue());
        } else if (name == "--user") {
            options.User = takeValue();
        } else if (name == "--create") {
            refuseValue();
            options.Create = true;
        } else if (name == "--recreate") {
            refuseValue();
            // Recreate includes Create, so code that asks whether a new database is made need test
            // Create alone, and giving both options is the same as giving --recreate.
            options.Create = options.Recreate = true;
        } else if (name == "--page-size") {
            options.PageSize = ParsePageSize(name, takeValue());
        } else if (name == "--forced-writes") {
            options.ForcedWrites = ParseOnOff(name, takeValue());
        } else if (name == "--page-buffers") {
            options.PageBuffers =
                static_cast<std::int32_t>(ParseWholeNumber(name, takeValue(), Limits::PageBuffers));
        } else if (name == "--blob") {
            // Repeats are allowed here, and their order decides which blob a file goes to. The
            // number is checked after each addition, so the fifth --blob is the one refused.
            options.BlobFiles.push_back(takeValue(true));
            if (options.BlobFiles.size() > 4)
                throw RunnerOptionsError("--blob is given at most four times, once a blob");
        } else if (name == "--blob-size") {
            options.BlobSizes = ParseBlobSizes(name, takeValue());
        } else if (name == "--seed") {
            options.Seed = static_cast<std::uint64_t>(ParseWholeNumber(name, takeValue(), Limits::Seed));
        } else if (name == "--vary") {
            varied.push_back(takeValue(true));
        } else if (name == "--blocks") {
            options.Experiment.Blocks = static_cast<int>(ParseWholeNumber(name, takeValue(), Limits::Blocks));
        } else if (name == "--block-rows") {
            options.Experiment.BlockRows =
                static_cast<int>(ParseWholeNumber(name, takeValue(), Limits::BlockRows));
        } else if (name == "--dir") {
            options.Experiment.Folder = takeValue();
        } else if (name == "--keep") {
            refuseValue();
            options.Experiment.Keep = true;
        } else if (name == "--server") {
            options.Experiment.Server = takeValue();
            // Checked while parsing, so that a malformed server is reported under its option's
            // name; the text itself is kept as it was given.
            CheckServer(name, options.Experiment.Server);
        } else if (name == "--server-dir") {
            options.Experiment.ServerFolder = takeValue();
        } else if (name == "--label") {
            options.Label = takeValue();
        } else if (name == "--disk-probe") {
            refuseValue();
            options.DiskProbe = true;
        } else if (name == "--quiet") {
            refuseValue();
            options.Quiet = true;
        } else if (name == "--help" || name == "-h") {
            refuseValue();
            // Does not stop the loop: the remaining arguments and the tests below still apply, and
            // of --help and --version the later one wins.
            options.What = RunnerOptions::Action::Help;
        } else if (name == "--version") {
            refuseValue();
            options.What = RunnerOptions::Action::Version;
        } else if (name.rfind("-", 0) == 0) {
            // Tells a mistyped option from a stray word, such as a file name given without its
            // option, which gets the message below.
            throw RunnerOptionsError("unknown option " + name);
        } else {
            throw RunnerOptionsError("unexpected argument \"" + name + "\"");
        }
    }
    // Asks given about --count, since Load.Count has a default and its value would not show
    // whether the user chose it. --pause is tested in the same way further down.
    if (given.count("--count") && options.Load.Duration)
        throw RunnerOptionsError("--count and --time exclude each other: give a count or a time");
    if (options.EngineSampleEvery > 0 && options.Load.Clients > 1)
        throw RunnerOptionsError(
            "--engine-stats every is for one client: the engine counts pages for the whole "
            "database, so several clients' inserts would mix in each sample");
    if (given.count("--pause") && options.Load.Rate)
        throw RunnerOptionsError("--pause and --rate exclude each other: the rate sets the pace");
    if (!options.BlobFiles.empty() && !options.BlobSizes.empty())
        throw RunnerOptionsError("--blob and --blob-size exclude each other: give files or sizes");
    // A seed has no effect on blobs read from files or on the built-in ones, so it is refused
    // rather than ignored.
    if (given.count("--seed") && options.BlobSizes.empty())
        throw RunnerOptionsError("--seed is for the bytes that --blob-size makes: give --blob-size too");
    // Returns before the tests that follow, which hold for single runs. In an experiment
    // --page-size needs no --create, because its cells are new databases anyway and the option
    // sets their baseline.
    if (!varied.empty()) {
        PlanExperiment(varied, given, options);
        return options;
    }
    for (const char* experimental :
         {"--blocks", "--block-rows", "--dir", "--keep", "--server", "--server-dir"})
        if (given.count(experimental))
            throw RunnerOptionsError(std::string(experimental) +
                                     " is a setting of an experiment: give --vary too");
    // These take effect only when a database is made; for an existing one they would be dropped
    // without a word. --recreate satisfies the test too, as it sets Create.
    for (const char* creation : {"--page-size", "--forced-writes", "--page-buffers"})
        if (given.count(creation) && !options.Create)
            throw RunnerOptionsError(std::string(creation) +
                                     " is a setting of a new database: give --create too");
    return options;
}

TargetRequest RequestedTarget(const RunnerOptions& options)
{
    // Values go by position in this and the next three functions, so their order must follow the
    // fields of the request. Two file names swapped would still compile.
    return {options.SettingsFile, options.Database, options.User};
}

TargetCreation RequestedCreation(const RunnerOptions& options)
{
    // Does not look at options.Create, so the caller has to test that before asking for a
    // creation.
    return {{options.PageSize, options.ForcedWrites, options.PageBuffers}, options.Recreate};
}

PayloadRequest RequestedPayload(const RunnerOptions& options)
{
    // At most one of the two lists is filled, as the parser refuses files together with sizes.
    // Both are empty when neither option was given, which means the built-in blobs.
    return {options.BlobFiles, options.BlobSizes, options.Seed};
}

OutputFiles RequestedOutputs(const RunnerOptions& options)
{
    // Covers only the files written; the lines on standard output are governed by other fields,
    // such as Quiet.
    return {options.CsvFile, options.JsonFile, options.PlotFile, options.IntervalLogFile};
}

std::string RunnerUsage(const std::string& programName)
{
    // The literals between two plus signs are joined by the compiler, so a comma or plus must not
    // slip in between them. The bounds come from BoundsUsage and follow the limits, but the
    // defaults named in the text, such as 10000 inserts or 10 blocks, are plain words that have to
    // be changed here whenever the options' defaults change.
    return "Usage: " + programName +
        " [--count N | --time DURATION] [--clients N] [--warmup N|DURATION]\n"
        "         [--pause MS | --rate ROWS_PER_S] [--report-interval TIME] [--interval-log FILE]\n"
        "         [--engine-stats every[:N]] [--disk-probe] [--label TEXT] [--csv FILE] [--json FILE] "
        "[--plot FILE.png] "
        "[--quiet]\n"
        "         [--settings FILE] [--database LOCATION] [--user NAME]\n"
        "         [--create | --recreate] [--page-size N] [--forced-writes on|off] [--page-buffers N]\n"
        "         [--blob FILE ... | --blob-size SIZE[,SIZE...] [--seed N]]\n"
        "         [--vary NAME=V1,V2,... ... [--blocks B] [--block-rows R] [--dir DIR] [--keep]\n"
        "          [--server HOST[/PORT] --server-dir DIR]]\n"
        "\n"
        "Runs the blob insert benchmark without a window: the same inserts through DM_BlobBDE, with\n"
        "the settings file DM_BlobBDE.ini beside the program, the same report lines on standard\n"
        "output, and statistics in microseconds after them.\n"
        "\n"
        "  --count N        inserts each client makes (default 10000)\n"
        "  --csv FILE       one row per insert: index, id, start, elapsed and its steps, result,\n"
        "                   client, phase (run or warmup), start as UTC microseconds, schedule lag\n"
        "  --json FILE      the summary, the statistics and the settings used (never the password)\n"
        "  --plot FILE.png  each insert's time against its index, with a histogram beside it\n"
        "  --quiet          write only the summary: no insert lines, no progress line\n"
        "  --label TEXT     the run's name in its JSON and in a comparison of runs\n"
        "  --engine-stats every[:N]  read the engine's page counters around every (N-th) insert,\n"
        "                   outside its timed span, for per-insert figures and CSV columns; they\n"
        "                   are read before and after the run in any case\n"
        "  --disk-probe     before the run, time 200 page writes in a file of its own beside the\n"
        "                   (embedded) database, opened as the engine opens it, and say how much\n"
        "                   of the median insert its page writes explain\n"
        "\n"
        "The load:\n"
        "  --clients N          N connections inserting at once, each on a thread of its own with a\n"
        "                       transaction per row (default 1); they start together once all have\n"
        "                       connected and waited their second. With more than one, the insert\n"
        "                       lines are left out and the summary has a line per client\n"
        "  --time DURATION      insert for a time (90s, 5m, 1h, 500ms; a bare number is seconds)\n"
        "                       instead of a count, ending with the insert under way at its end;\n"
        "                       a client that runs out of memory for its inserts' records (about\n"
        "                       500 bytes an insert) stops early and says so\n"
        "  --warmup N|DURATION  first make N inserts per client, or insert for a time (on top of\n"
        "                       --time), kept in the CSV as phase warmup and left out of every figure\n"
        "  --pause MS           between one insert's end and the next one's start (default 1, the\n"
        "                       window's pause; 0 for none)\n"
        "  --rate ROWS_PER_S    rows per second over all clients, in a schedule; how late an insert\n"
        "                       started against it is reported apart as the schedule lag\n"
        "  --report-interval TIME  a line on standard error every TIME (5, 0.5, 500ms): rows so\n"
        "                       far, rows per second, p50 and p99 of the interval, the time left\n"
        "  --interval-log FILE  a CSV row per interval (--report-interval's, else 1 s) as the run\n"
        "                       goes: start (UTC microseconds), count, sum, sum of squares, min and\n"
        "                       max of the insert times, sum of the commit times; warm-up left out\n"
        "\n"
        "The database measured:\n"
        "  --settings FILE      another settings file than DM_BlobBDE.ini beside the program\n"
        "  --database LOCATION  a file path (embedded engine) or host[/port]:path (a server), in\n"
        "                       place of the settings' SERVER and DBFILE\n"
        "  --user NAME          in place of ISC_USER and the settings' UserID\n"
        "  The password is the environment's ISC_PASSWORD, else the settings' Passwd; it is never\n"
        "  taken from the command line.\n"
        "  --create             make a fresh database with T_BLOB at the location before the run;\n"
        "                       it refuses to replace anything already there\n"
        "  --recreate           the same, dropping a Firebird database already there first\n"
        "  --page-size N        of the new database: 4096, 8192 (default), 16384 or 32768\n"
        "                       (Firebird 3 makes no page above 16384)\n"
        "  --forced-writes on|off  of the new database (default on)\n"
        "  --page-buffers N     stored in the new database's header (default: the engine's)\n"
        "\n"
        "The rows' blobs (default: the built-in bitmap in BLOB1 and the JPEG image in BLOB2-4):\n"
        "  --blob FILE          up to four times: the files' bytes in BLOB1 to BLOB4, as they are;\n"
        "                       the last file fills the blobs left over. A regular file of at most\n"
        "                       1 GiB; a FIFO or a device is refused\n"
        "  --blob-size SIZE     generated bytes that do not compress: 512, 64K, 8M, or up to four\n"
        "                       sizes such as 1M,1K,1K,1K, the last filling the blobs left over\n"
        "  --seed N             the same bytes for the same seed (default 1)\n"
        "  Each blob is held in memory once, whatever the rows and clients that store it; a load\n"
        "  that would need more memory than is available is refused before connecting.\n"
        "\n"
        "An experiment: set-ups interleaved in blocks, each cell a fresh database of its own:\n"
        "  --vary NAME=V1,V2,...  a dimension of the experiment, given once for each: page-size,\n"
        "                       forced-writes, blob-size (values by ;, as 64K;1M,1K), clients or\n"
        "                       mode (embedded,server); the cells are every combination, the first\n"
        "                       the baseline\n"
        "  --blocks B           blocks in which the cells take turns (default 10)\n"
        "  --block-rows R       inserts of each client of a cell in a block (default 30)\n"
        "  --dir DIR            where the embedded cells' databases go (default: a fresh\n"
        "                       temporary folder)\n"
        "  --keep               keep the cells' databases, which are otherwise removed\n"
        "  --server HOST[/PORT]  the server of mode=server's cells, with ISC_USER and ISC_PASSWORD\n"
        "  --server-dir DIR     a folder on the server that it can write the cells' databases to\n"
        "\n"
        "Comparing saved runs:\n"
        "  " +
        programName +
        " compare RUN.json... [--plot FILE.png]\n"
        "                   the runs side by side, the first the baseline: medians, percentiles,\n"
        "                   rates, the commit's p50, page writes, each median's ratio to the\n"
        "                   baseline's with a 95% bootstrap interval and the Mann-Whitney p-value,\n"
        "                   every set-up fact that differs; the plot draws their distributions\n"
        "\n"
        "  --help           show this text\n"
        "  --version        show the program's version\n"
        "\n"
        "Ctrl+C (or SIGTERM, SIGHUP) ends the run after the current insert and still writes the\n"
        "summary and the files; before the first insert, and at a second signal, the program ends at\n"
        "once. An insert's failure is written to standard error, where the window would show it in a\n"
        "message box. An output file is written whole once the run is over, or not at all; an output\n"
        "that is the database, the settings file, the log or the program itself, or another output,\n"
        "is refused, its symbolic links followed even where they lead to no file yet. An output is a\n"
        "regular file, a new one (never one that someone else makes during the run), a FIFO or a\n"
        "character device; an interval log's FIFO must have its reader when the run starts.\n"
        "\n"
        "Bounds of the values, and why:\n" +
        BoundsUsage() +
        "\n"
        "Exit status:\n"
        "  0        every insert made was committed (a run of no inserts too)\n"
        "  1        the database could not be reached (standard error and the log beside the\n"
        "           program say why); Firebird could not drop or create it, or made it with\n"
        "           another page size than asked for (what the run made is removed again); or\n"
        "           standard output or a file could not be written\n"
        "  2        a command line that cannot be run, refused before Firebird is called: for\n"
        "           --create or --recreate, a path that leads to anything but a regular file or\n"
        "           nothing, a file already there (for --recreate, one that is no Firebird\n"
        "           database), a page size that the engine is known not to make; an output or\n"
        "           blob file that cannot be used; a load that needs more memory than there is\n"
        "  3        the run was made, but an insert was rolled back or failed\n"
        "  128+n    interrupted by signal n, after writing everything\n";
}
