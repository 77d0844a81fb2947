/*
 * Reads the runner's command line into a RunnerOptions and holds the text of its help. The parser
 * walks the arguments once, splits a "--name=value" argument into its two halves and hands the
 * name to a chain of comparisons, where each branch either takes a value or refuses one. The first
 * mistake raises RunnerOptionsError, so a caller gets complete options or none.
 */
#include "runner/RunnerOptions.h"

#include <QString>

#include <charconv>
#include <optional>
#include <set>

namespace {

std::int32_t ParseCount(const std::string& text)
{
    std::int32_t count = 0;
    // The text must be a number to its last character: "12x" stops early at the x, and "+5" or "
    // 5" does not start as a number at all. Each of them is refused below.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // Tested before the general error check, which would otherwise call 2147483648 no whole
    // number.
    if (error == std::errc::result_out_of_range)
        throw RunnerOptionsError("--count " + text + " is too large: at most 2147483647");
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw RunnerOptionsError("--count needs a whole number, not \"" + text + "\"");
    // Zero passes: a run of no inserts is allowed.
    if (count < 0)
        throw RunnerOptionsError("--count cannot be negative: " + text);
    return count;
}

bool EndsWithPng(const std::string& file)
{
    // Any case will do, so "plot.PNG" is accepted.
    return QString::fromStdString(file).endsWith(".png", Qt::CaseInsensitive);
}

}  // namespace

RunnerOptions ParseRunnerOptions(const std::vector<std::string>& arguments)
{
    RunnerOptions options;
    // Holds only the options that take a value; a repeated flag such as --quiet does no harm and
    // is let through.
    std::set<std::string> given;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        // Only the first "=" splits, so "--csv=a=b.csv" names the file a=b.csv. An argument
        // without the leading "--" stays whole, whatever it contains.
        if (const std::size_t equals = name.find('=');
            name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        // The value of an option that takes one: after "=" or as the next argument.
        const auto takeValue = [&]() -> std::string {
            // A second value would silently win over the first.
            if (!given.insert(name).second)
                throw RunnerOptionsError(name + " is given twice");
            if (!value) {
                if (i + 1 >= arguments.size())
                    throw RunnerOptionsError(name + " needs a value");
                // Moving the loop's own index keeps the value from being read as an option next.
                // Whatever follows is taken, even with a leading dash: "--count -5" gets as far as
                // ParseCount, which refuses it as negative.
                value = arguments[++i];
            }
            // Catches both "--csv=" and an empty next argument. An empty file name means that the
            // output was not asked for, so it cannot stand as a value.
            if (value->empty())
                throw RunnerOptionsError(name + " needs a value");
            return *value;
        };
        // Without this check the value in "--quiet=no" would be dropped and the flag set all the
        // same.
        const auto refuseValue = [&] {
            if (value)
                throw RunnerOptionsError(name + " takes no value");
        };

        if (name == "--count") {
            options.Count = ParseCount(takeValue());
        } else if (name == "--csv") {
            options.CsvFile = takeValue();
        } else if (name == "--json") {
            options.JsonFile = takeValue();
        } else if (name == "--plot") {
            options.PlotFile = takeValue();
            // Checked while parsing, so a wrong ending is refused before any insert is made.
            if (!EndsWithPng(options.PlotFile))
                throw RunnerOptionsError(
                    "--plot writes a PNG picture: give a file name ending in .png, not \"" +
                    options.PlotFile + "\"");
        } else if (name == "--quiet") {
            refuseValue();
            options.Quiet = true;
        } else if (name == "--help" || name == "-h") {
            refuseValue();
            // Parsing goes on after --help and --version: a later mistake still raises an error,
            // and the last of the two decides what is done.
            options.What = RunnerOptions::Action::Help;
        } else if (name == "--version") {
            refuseValue();
            options.What = RunnerOptions::Action::Version;
        } else if (name.rfind("-", 0) == 0) {
            // A lone "-" ends up here too, as it starts with a dash.
            throw RunnerOptionsError("unknown option " + name);
        } else {
            throw RunnerOptionsError("unexpected argument \"" + name + "\"");
        }
    }
    return options;
}

// The default count repeats the initial value in RunnerOptions, and the exit statuses describe
// what the runner's main program returns. A change to either has to be made here as well.
std::string RunnerUsage(const std::string& programName)
{
    return "Usage: " + programName +
        " [--count N] [--csv FILE] [--json FILE] [--plot FILE.png] [--quiet]\n"
        "\n"
        "Runs the blob insert benchmark without a window: the same inserts through DM_BlobBDE, with\n"
        "the settings file DM_BlobBDE.ini beside the program, the same report lines on standard\n"
        "output, and statistics in microseconds after them.\n"
        "\n"
        "  --count N        inserts to make (default 10000)\n"
        "  --csv FILE       one row per insert: index, id, start, elapsed and its steps, result\n"
        "  --json FILE      the summary, the statistics and the settings used (never the password)\n"
        "  --plot FILE.png  each insert's time against its index, with a histogram beside it\n"
        "  --quiet          write only the summary: no insert lines, no progress line\n"
        "  --help           show this text\n"
        "  --version        show the program's version\n"
        "\n"
        "Ctrl+C (or SIGTERM, SIGHUP) ends the run after the current insert and still writes the\n"
        "summary and the files; before the first insert, and at a second signal, the program ends at\n"
        "once. An insert's failure is written to standard error, where the window would show it in a\n"
        "message box. An output file is written whole once the run is over, or not at all; an output\n"
        "that is the database, the settings file, the log or the program itself is refused.\n"
        "\n"
        "Exit status:\n"
        "  0        every insert made was committed (a run of no inserts too)\n"
        "  1        the database could not be reached (the log beside the program says why), or\n"
        "           standard output or a file could not be written\n"
        "  2        a command line that cannot be run\n"
        "  3        the run was made, but an insert was rolled back or failed\n"
        "  128+n    interrupted by signal n, after writing everything\n";
}
