#include "runner/cli/HelpLayout.h"

#include "runner/cli/OptionRecord.h"
#include "runner/cli/OptionValues.h"
#include "runner/cli/ValueLimits.h"
#include "runner/identity/ProgramName.h"
#include "runner/load/ClientFront.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>

HelpLayout::HelpLayout()
{
    column_width(28);
}

std::string HelpLayout::make_usage(const CLI::App* app, std::string) const
{
    const std::string compare = ProgramName + " compare RUN.json... [--plot FILE.png]\n";
    const std::string usage = app->get_parent() ? compare : ProgramName + " [OPTIONS]\n       " + compare;
    return "Usage: " + usage + "\n" + app->get_description() + "\n\n";
}

std::string HelpLayout::make_description(const CLI::App*) const
{
    return {};
}

std::string HelpLayout::make_group(std::string group, bool positional,
                                   std::vector<const CLI::Option*> options) const
{
    std::string text = group + ":\n";
    for (const CLI::Option* option : options)
        text += make_option(option, positional);
    return text;
}

std::string HelpLayout::make_positionals(const CLI::App* app) const
{
    const std::string positionals = Formatter::make_positionals(app);
    return positionals.empty() ? positionals : positionals + "\n";
}

std::string HelpLayout::make_option_desc(const CLI::Option* option) const
{
    std::string text = option->get_description();
    std::string excludes;
    for (const CLI::Option* other : option->get_excludes())
        excludes += (excludes.empty() ? "excludes " : ", ") + other->get_name();
    if (excludes.empty())
        return text;
    // On the last line when it fits there.
    const std::size_t lastLine = text.size() - text.rfind('\n') - 1;
    return text + (lastLine + excludes.size() + 2 <= 70 ? "; " : ";\n") + excludes;
}

namespace {

// The bounds of the options' records, each once with the options it bounds, in the records' order.
std::string BoundsText()
{
    std::vector<std::pair<std::string, const ValueLimit*>> bounds;
    for (const OptionRecord& record : OptionRecords())
        for (const OptionBound& bound : record.Bounds) {
            const std::string option = record.Name + std::string(bound.Qualifier);
            const auto known = std::find_if(bounds.begin(), bounds.end(),
                                            [&](const auto& listed) { return listed.second == bound.Limit; });
            if (known == bounds.end())
                bounds.emplace_back(option, bound.Limit);
            else
                known->first += ", " + option;
        }
    std::string text;
    for (const auto& [options, limit] : bounds) {
        // The bound on a line of its own under options that fill their column; its colon keeps it apart
        // from its reason where the manual page runs the two into one paragraph.
        const std::string bound = BoundsText(*limit) + ":";
        char line[160];
        std::snprintf(line, sizeof line, "  %-27s %s\n", options.c_str(), bound.c_str());
        text += options.size() > 27 ? "  " + options + "\n" + std::string(30, ' ') + bound + "\n"
                                    : std::string(line);
        // The reason under the bound, its lines within 100 columns.
        std::string reasonLine = std::string(30, ' ');
        std::istringstream words(limit->LeastReason ? std::string(limit->LeastReason) + "; " + limit->Reason
                                                    : std::string(limit->Reason));
        for (std::string word; words >> word;) {
            if (reasonLine.size() > 30 && reasonLine.size() + 1 + word.size() > 100) {
                text += reasonLine + "\n";
                reasonLine = std::string(30, ' ');
            }
            reasonLine += (reasonLine.size() > 30 ? " " : "") + word;
        }
        text += reasonLine + "\n";
    }
    return text;
}

}  // namespace

std::string HelpFooter()
{
    return "Ctrl+C (or SIGTERM, SIGHUP) ends the run after the current insert and still writes the\n"
           "summary and the files; before the first insert, and at a second signal, the program ends at\n"
           "once. An insert's failure is written to standard error, where the window would show it in a\n"
           "message box. An output file is written whole once the run is over, or not at all; an output\n"
           "that is the database, the settings file, the log or the program itself, or another output,\n"
           "is refused, its symbolic links followed even where they lead to no file yet. An output is a\n"
           "regular file, a new one (never one that someone else makes during the run), a FIFO or a\n"
           "character device; an interval log's FIFO must have its reader when the run starts. Each\n"
           "blob is held in memory once, whatever the rows and clients that store it; a load that would\n"
           "need more memory than is available is refused before connecting.\n"
           "\n"
           "Bounds of the values (in --vary too), and why:\n" +
        BoundsText() +
        "\n"
        "Exit status:\n"
        "  0        every insert made was committed (a run of no inserts too)\n"
        "  1        the database could not be reached (standard error and the log beside the\n"
        "           program say why); Firebird could not drop or create it, or made it with\n"
        "           another page size than asked for (what the run made is removed again);\n"
        "           standard output or a file could not be written (the others are written);\n"
        "           or an experiment's worker ended, was killed or fell silent\n"
        "  2        a command line that cannot be run, refused before Firebird is called: for\n"
        "           --create or --recreate, a path that leads to anything but a regular file or\n"
        "           nothing, a file already there (for --recreate, one that is no Firebird\n"
        "           database, or one in use), a page size that the engine is known not to\n"
        "           make; an --engine that names nothing usable, or a client library loaded\n"
        "           that is not its; an output that cannot be made, blob or --config file that\n"
        "           cannot be used; a load that needs more memory than there is\n"
        "  3        the run was made, but an insert was rolled back or failed; the runner's own\n"
        "           writer stops a client at a failure that every later transaction would meet\n"
        "           (a missing table or generator, no permission) and after " +
        std::to_string(ClientFront::MaxFailedInRow) +
        " failed in a row,\n"
        "           update conflicts and lock timeouts not counted\n"
        "  128+n    killed by signal n (as a shell shows it): an interrupted run writes\n"
        "           everything, then ends by the signal itself, so that a shell loop stops\n";
}
