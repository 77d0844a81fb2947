/*
 * Turns the program's arguments, and the settings file that --config names, into one CommandLine,
 * or throws an error with a message for the user. Declarations builds a CLI11 parser from the
 * option records, whose callbacks hand over the values as they are parsed. Parse then keeps a
 * fixed order: the arguments, the leftovers, the config file, and last the rules between options,
 * which need the values from both sources. A comparison leaves that path early, and its errors get
 * a type of their own. The functions at the end cut the finished CommandLine into smaller
 * requests.
 */
#include "runner/cli/CommandLine.h"

#include "runner/cli/HelpLayout.h"
#include "runner/cli/OptionRecord.h"
#include "runner/cli/OptionValues.h"
#include "runner/cli/OptionVary.h"
#include "runner/identity/ProgramName.h"
#include "runner/write/WritingChecks.h"

#include <CLI/CLI.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// A settings file of options is a page of keys, never anything to stream in without end.
constexpr std::size_t MaxConfigBytes = 64 * 1024;

// Two options that cannot be given together, and what to give instead.
struct Exclusion {
    CLI::Option* First;
    CLI::Option* Second;
    // Closes the message that InOurWords builds, after "exclude each other: ".
    const char* Instead;
};

// Every option of the runner, declared from its record (OptionRecord.h): parsing, --help and
// --config all come from there.
class Declarations {
public:
    // Binds the parser to options: CompareFiles is filled through a reference, and the callbacks
    // hold this object and the records by reference too. So options and the records must outlive
    // it, and it must stay where it was built.
    explicit Declarations(CommandLine& options);

    OptionsRead Read;
    CLI::App App;
    // App owns this subcommand and the options that Exclusions points to, so these pointers are
    // good for as long as App lives.
    CLI::App* Compare = nullptr;
    std::vector<Exclusion> Exclusions;

private:
    CLI::Option* Declare(CLI::App& app, const OptionRecord& record);
};

Declarations::Declarations(CommandLine& o)
    : Read{o, {}},
      App("Runs the blob insert benchmark without a window: the same inserts through DM_BlobBDE, with\n"
          "the settings file DM_BlobBDE.ini beside the program, and a summary of statistics in\n"
          "microseconds on standard output (the window's own report lines before it with\n"
          "--window-lines).",
          ProgramName)
{
    App.formatter(std::make_shared<HelpLayout>());
    // Unknown arguments are collected instead of thrown, so that RefuseLeftOver can word the
    // message and suggest a near name. An unknown key in a config file does throw, since the
    // leftovers are not looked at again once that file is read.
    App.allow_extras();
    App.allow_config_extras(CLI::config_extras_mode::error);
    App.footer(HelpFooter());

    Compare = App.add_subcommand("compare",
                                 "Sets saved runs side by side, the first the baseline: medians,\n"
                                 "percentiles, rates, the commit's p50, page writes, each median's ratio\n"
                                 "to the baseline's with a 95% bootstrap interval and the Mann-Whitney\n"
                                 "p-value, every set-up fact that differs; the plot draws their\n"
                                 "distributions");
    Compare->formatter(App.get_formatter());
    Compare->allow_extras();
    // Keeps a --config file from starting a comparison.
    Compare->configurable(false);
    Compare->footer("Exit status: 0 when the runs were compared; 1 when the plot could not be written;\n"
                    "2 when the command line cannot be run or a file is no saved run of this program's.\n");
    Compare->add_option("RUN.json", o.CompareFiles, "the JSON files of saved runs, the first the baseline")
        ->type_name("");

    // Finds the options for the exclusions below by name. Those of compare stay out, so one that
    // shares its name with an option of the run cannot take its place; a compare record that named
    // an exclusion would therefore find no entry of its own.
    std::map<std::string, CLI::Option*> declared;
    for (const OptionRecord& record : OptionRecords()) {
        CLI::App& app = record.Scope == OptionScope::Compare ? *Compare : App;
        CLI::Option* option = Declare(app, record);
        if (record.Scope != OptionScope::Compare)
            declared[record.Name] = option;
    }
    // This takes a second pass because a record may exclude one that comes later in the list.
    // CLI11 notes the exclusion on both options, so it is enough that one of the two records names
    // the other.
    for (const OptionRecord& record : OptionRecords())
        if (record.Excludes) {
            CLI::Option* first = declared.at(record.Name);
            CLI::Option* second = declared.at(record.Excludes);
            first->excludes(second);
            Exclusions.push_back({first, second, record.Instead});
        }
}

// Makes the parser's option for one record. The callback passes each value to the record's Take,
// with an empty text for a flag, and an OptionsError thrown there travels out through the parser
// to Parse.
CLI::Option* Declarations::Declare(CLI::App& app, const OptionRecord& record)
{
    const std::string name = record.Name;
    CLI::Option* option = nullptr;
    // Help is CLI11's own flag: giving it raises CallForHelp, which Parse catches, and the
    // record's Take is not called.
    if (name == "--help")
        option = app.set_help_flag("-h,--help", record.HelpText());
    else if (record.Kind == OptionKind::Flag)
        option = app.add_flag_callback(name, [this, &record] { record.Take(Read, ""); }, record.HelpText())
                     ->disable_flag_override();
    else
        // Every occurrence is kept, so that a second one is told apart from none.
        option = app.add_option(
                        name,
                        [this, &record](const CLI::results_t& values) {
                            // The callback gets all occurrences at once. An option given as 5 and
                            // again as 6 arrives here as two values and is refused, unless it is a
                            // Repeated one, which takes both in turn.
                            if (values.size() > 1 && record.Kind != OptionKind::Repeated)
                                throw OptionsError(std::string(record.Name) + " is given twice");
                            for (const std::string& one : values) {
                                // An empty text, such as a quoted shell variable that is not set,
                                // is refused before Take sees it.
                                if (one.empty())
                                    throw OptionsError(std::string(record.Name) + " needs a value");
                                record.Take(Read, one);
                            }
                            return true;
                        },
                        record.HelpText())
                     ->option_text(record.ValueName)
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    return option->group(record.Group)->configurable(record.Configurable);
}

// The options given in scope, in the order of their records.
std::vector<std::string> GivenIn(OptionScope scope, const std::set<std::string>& given)
{
    // Callers report the first name of the result, so with several misplaced options the message
    // names the one whose record comes first, not the one typed first.
    std::vector<std::string> names;
    for (const OptionRecord& record : OptionRecords())
        if (record.Scope == scope && given.count(record.Name))
            names.push_back(record.Name);
    return names;
}

// Where writing cannot run on engine, why; cell names an experiment's cell, empty for a plain run.
void CheckWriting(const WritingMode& writing, const EngineChoice& engine, const std::string& cell)
{
    // A runtime's folder says its version only once it runs.
    const int major = engine.System() ? SystemMajorVersion : engine.Major;
    // An empty answer means that the writing can run; otherwise the answer is itself the message.
    if (const std::string refused = WritingRefused(writing, major, cell.empty() ? "" : "cell " + cell);
        !refused.empty())
        throw OptionsError(refused);
}

// Cells that differ in writer differ by that much whatever else they vary (the window's insert draws
// its id in a transaction of its own): unless the writer is varied itself, all write through the
// runner's writer once one of them needs it.
void OneWriterForAll(std::vector<ExperimentCell>& cells)
{
    // The first cell answers for all, which relies on each cell listing the same varied names.
    const auto varied = [](const ExperimentCell& cell) {
        return std::any_of(cell.Values.begin(), cell.Values.end(),
                           [](const auto& value) { return value.first == "writer"; });
    };
    if (cells.empty() || varied(cells.front()))
        return;
    // One cell is enough: of three, a single one written by the runner makes all three ask for it.
    // With none, the cells stay as they were.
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
    // Refuses an option of the single run instead of dropping it silently.
    if (const std::vector<std::string> plain = GivenIn(OptionScope::Run, given); !plain.empty())
        throw OptionsError(plain.front() + " is for a single run, not for an experiment over --vary");
    ExperimentPlan& plan = options.Experiment;
    const std::string rows = std::to_string(plan.Blocks) + " x " + std::to_string(plan.BlockRows);
    // The product is taken in double, so two large counts cannot overflow before they meet the
    // limit: 100000 x 100000 is already beyond 32 bits.
    if (static_cast<double>(plan.Blocks) * plan.BlockRows > Limits::ExperimentRows.Most)
        throw OptionsError("--blocks times --block-rows, " + rows + ", is more than " +
                           std::to_string(static_cast<std::int64_t>(Limits::ExperimentRows.Most)) + " " +
                           Limits::ExperimentRows.Unit + ": " + Limits::ExperimentRows.Reason);
    // Collects what the options outside --vary ask for. ParseVary also gets the names given,
    // without which a value typed by the user would look the same as a default.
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
    // Runs after each cell has passed its own check. The blocks are tested next: with --block-rows
    // 100, a cell of 25 rows per transaction passes, while one of 30 leaves a remainder of 10 and
    // is refused.
    OneWriterForAll(plan.Cells);
    // A block holds whole transactions.
    for (const ExperimentCell& cell : plan.Cells)
        if (plan.BlockRows % cell.Writing.UnitRows() != 0)
            throw OptionsError(
                "--block-rows " + std::to_string(plan.BlockRows) + " is no multiple of " +
                (cell.Name.empty() ? std::string("--rows-per-transaction ") : "cell " + cell.Name + "'s ") +
                std::to_string(cell.Writing.UnitRows()) +
                " rows per transaction: a block holds whole transactions");
    // One cell on a server is enough to need both the server and its folder.
    const bool onServer =
        std::any_of(plan.Cells.begin(), plan.Cells.end(), [](const auto& cell) { return cell.OnServer; });
    if (onServer && (plan.Server.empty() || plan.ServerFolder.empty()))
        throw OptionsError("--vary mode=server needs --server HOST[/PORT] and --server-dir, a folder the "
                           "server can write to");
}

// What holds between the options once all are read, from the command line and --config alike.
void CheckTogether(const Declarations& declared, CommandLine& options)
{
    // The parser's counts tell an option given with its default value from one left out, which the
    // values in options cannot. Both sources went through the same App, so the counts cover both.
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
    // An experiment gets its own checks and returns here. The checks below are for a single run:
    // they refuse an experiment's options without --vary, and a new database's options without
    // --create.
    if (!declared.Read.Varied.empty()) {
        PlanExperiment(declared.Read.Varied, given, options);
        return;
    }
    CheckWriting(options.Writing, options.Engine, "");
    if (const std::vector<std::string> experimental = GivenIn(OptionScope::Experiment, given);
        !experimental.empty())
        throw OptionsError(experimental.front() + " is a setting of an experiment: give --vary too");
    if (const std::vector<std::string> creation = GivenIn(OptionScope::Creation, given);
        !creation.empty() && !options.Create)
        throw OptionsError(creation.front() + " is a setting of a new database: give --create too");
}

// The edit distance of two names (insertions, deletions, substitutions), given up past most.
std::size_t EditDistance(const std::string& a, const std::string& b, std::size_t most)
{
    // The distance is at least the difference in length, so names further apart than most need no
    // table. This is the one early exit: names of similar length are computed in full, and their
    // result can still be greater than most.
    if (a.size() > b.size() + most || b.size() > a.size() + most)
        return most + 1;
    // A single row stands for the whole table: before step i, row[j] is the distance between the
    // first i - 1 characters of a and the first j of b. At the start a has given no character, so
    // j insertions are needed.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The three choices are a deletion, an insertion, and a substitution or match.
            // diagonal holds the previous row's value at j - 1, which row has already overwritten.
            // For "cout" and "count" the equal letters cost 0 and the missing n costs one
            // insertion, so the last cell is 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "unknown option --cout: did you mean --count?", for the run's option nearest to name within two
// edits, the first of the nearest in the records' order.
OptionsError UnknownOption(const std::string& name)
{
    constexpr std::size_t Most = 2;
    std::string nearest;
    // Starts one past the limit, so a candidate must lie within two edits to be taken, and the
    // strict comparison keeps the earlier of two equally near names. If none is near enough, the
    // message has no suggestion.
    std::size_t best = Most + 1;
    for (const OptionRecord& record : OptionRecords()) {
        const std::string candidate = record.Name;
        if (record.Scope == OptionScope::Compare)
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
    // The pair is found by its counts, because the message needs the exclusion's own advice. If no
    // pair has both options counted, the error falls through to the cases below.
    if (dynamic_cast<const CLI::ExcludesError*>(&error))
        for (const Exclusion& exclusion : declared.Exclusions)
            if (exclusion.First->count() > 0 && exclusion.Second->count() > 0)
                return OptionsError(exclusion.First->get_name() + " and " + exclusion.Second->get_name() +
                                    " exclude each other: " + exclusion.Instead);
    const std::string message = error.what();
    if (dynamic_cast<const CLI::ConfigError*>(&error)) {
        const std::string extra = "INI was not able to parse ";
        // Other config errors begin with the option's name and a colon, so what stands before the
        // colon, with two dashes in front, names the option.
        if (message.rfind(extra, 0) != 0)
            return OptionsError("--" + message.substr(0, message.find(':')) +
                                " cannot be set in a --config file");
        const std::string key = message.substr(extra.size());
        // CLI11 joins a section and its key with a dot: count under [run] arrives as run.count.
        if (key.find('.') != std::string::npos)
            return OptionsError("its sections are not read: every option is a key at the top");
        return UnknownOption("--" + key);
    }
    // A missing value or a flag's value: the library's message starts with the option's name, a
    // flag's without its dashes.
    const auto startsWith = [&message](const std::string& name) {
        // The character after the name must end it: a message that begins with --server-dir does
        // not match --server, because a hyphen follows.
        return message.size() > name.size() && message.rfind(name, 0) == 0 &&
            (message[name.size()] == ':' || message[name.size()] == ' ');
    };
    // The cast gives both elements the same type, without which the list could not be deduced.
    for (const CLI::App* app : {&declared.App, static_cast<const CLI::App*>(declared.Compare)})
        for (const CLI::Option* option : app->get_options()) {
            const std::string name = option->get_name();
            if (name.rfind("--", 0) != 0 || !(startsWith(name) || startsWith(name.substr(2))))
                continue;
            // A flag expects no value, so a maximum above zero marks an option that takes one, and
            // its error is reported as a missing value.
            if (option->get_expected_max() > 0)
                return OptionsError(name + " needs a value");
            return OptionsError(name + (inConfig ? " is a flag: true or false" : " takes no value"));
        }
    return OptionsError(message);
}

// Whatever the library left over: an option it does not know, or an argument no option takes.
void RefuseLeftOver(const Declarations& declared)
{
    // The subcommand keeps leftovers of its own, apart from App's, so both lists have to be looked
    // at.
    if (declared.Compare->parsed()) {
        const std::vector<std::string> left = declared.Compare->remaining();
        if (!left.empty())
            throw OptionsError("compare takes saved runs' JSON files and --plot FILE.png, not " +
                               left.front());
    }
    const std::vector<std::string> left = declared.App.remaining();
    if (left.empty())
        return;
    // A leading dash marks an option. The text from = on is cut off, so --cout=5 is looked up as
    // --cout; without a = the whole argument is kept.
    if (left.front().rfind("-", 0) == 0)
        throw UnknownOption(left.front().substr(0, left.front().find('=')));
    throw OptionsError("unexpected argument \"" + left.front() + "\"");
}

// A --config file's content: a regular file of at most MaxConfigBytes.
std::string ReadConfig(const std::string& file)
{
    // This throws, so the code after each test runs only when the test has passed.
    const auto refuse = [&](const std::string& why) { throw OptionsError("--config " + file + ": " + why); };
    struct stat status { };
    if (::stat(file.c_str(), &status) != 0)
        refuse(std::strerror(errno));
    // Tested before the file is opened, since opening a named pipe could block and a device could
    // stream without end.
    if (!S_ISREG(status.st_mode))
        refuse("it is not a regular file");
    if (static_cast<std::uint64_t>(status.st_size) > MaxConfigBytes)
        refuse("it holds more than 64 KiB, more than a page of options needs");
    std::ifstream input(file, std::ios::binary);
    // One byte more than the limit is asked for: a file of 65536 bytes yields 65536 and passes,
    // while a larger one yields 65537 and is refused below.
    std::string content(MaxConfigBytes + 1, '\0');
    input.read(content.data(), static_cast<std::streamsize>(content.size()));
    // A file shorter than the buffer sets the fail bit together with the end-of-file bit, so a
    // failure counts only without the latter. A file that did not open has no end-of-file bit and
    // is refused here.
    if (input.bad() || (!input.eof() && !input))
        refuse("it cannot be read");
    // Cuts off the zero bytes that the read did not fill, which would otherwise reach the parser
    // as content.
    content.resize(static_cast<std::size_t>(input.gcount()));
    // It may have grown since it was looked at.
    if (content.size() > MaxConfigBytes)
        refuse("it holds more than 64 KiB, more than a page of options needs");
    return content;
}

// Help, a comparison and the version each return before the config file is read, so CheckTogether
// sees only a run or an experiment.
void Parse(Declarations& declared, const std::vector<std::string>& arguments, CommandLine& options)
{
    try {
        // CLI11 takes the arguments from the back of the vector, so they go in reversed.
        declared.App.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend()));
    } catch (const CLI::CallForHelp&) {
        // CallForHelp is itself a CLI::Error, so its handler has to stand before the general one.
        options.What =
            declared.Compare->parsed() ? CommandLine::Action::CompareHelp : CommandLine::Action::Help;
        return;
    } catch (const CLI::Error& error) {
        throw InOurWords(error, declared);
    }
    // Comes before the branches below, so a stray argument is refused beside compare and --version
    // too.
    RefuseLeftOver(declared);
    // Compare's options are counted in the subcommand, so a count in App means that an option of
    // the run was given as well: --count 5 compare a.json is refused.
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
    // The version is shown even when --config names a file that cannot be read.
    if (options.What == CommandLine::Action::Version)
        return;
    if (!options.ConfigFile.empty()) {
        // Stays outside the try below: these messages already name the file, and the handlers
        // would put its name in front a second time.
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
    // Comes last because a rule may join a value from the arguments with one from the file.
    CheckTogether(declared, options);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine options;
    // Declared outside the try, so that the handler can still ask whether compare was parsed.
    Declarations declared(options);
    try {
        Parse(declared, arguments, options);
    } catch (const OptionsError& error) {
        // An error of a comparison changes its type, so that a caller can tell it from a run's;
        // the others go on unchanged.
        if (declared.Compare->parsed())
            throw CompareOptionsError(error.Message());
        throw;
    }
    return options;
}

TargetRequest RequestedTarget(const CommandLine& options)
{
    return {options.SettingsFile, options.Database, options.User};
}

TargetRequest CellsTarget(const CommandLine& options)
{
    // Starts from the plain run's request, so that both name the settings file, database and user
    // the same way, and then lifts the demand for a location.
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
    // The paths are matched to their fields by position alone, so their order must stay that of
    // OutputFiles.
    return {options.CsvFile, options.JsonFile, options.PlotFile, options.IntervalLogFile};
}

std::string Help()
{
    CommandLine options;
    // The help needs the declarations but no parse, so a fresh CommandLine is enough to build
    // them. The text is returned by value and outlives the temporary parser.
    return Declarations(options).App.help();
}

std::string CompareHelp()
{
    CommandLine options;
    return Declarations(options).Compare->help();
}

std::vector<std::string> DeclaredOptions()
{
    std::vector<std::string> names;
    // The prefix keeps apart two options that share a name: compare's --plot is listed as "compare
    // --plot".
    for (const OptionRecord& record : OptionRecords())
        names.push_back((record.Scope == OptionScope::Compare ? "compare " : "") + std::string(record.Name));
    return names;
}
