/*
 * Shapes --help through CLI11's formatter and builds the text that stands below the options. CLI11
 * calls the overrides as it puts a page together; they keep no state of their own and tell the
 * program's page from that of compare by the App they are given. HelpFooter joins prose broken
 * into lines by hand with two tables built from the option records and the exit statuses, so a new
 * bound or status appears there by itself. Both tables wrap word by word: a line is written out
 * when the next word would pass its width, and the last one after the loop.
 */
#include "runner/cli/HelpLayout.h"

#include "runner/cli/ExitStatus.h"
#include "runner/cli/OptionRecord.h"
#include "runner/cli/OptionValues.h"
#include "runner/cli/ValueLimits.h"
#include "runner/experiment/ExperimentResults.h"
#include "runner/identity/ProgramName.h"
#include "runner/load/ClientFront.h"
#include "runner/report/ReportText.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>

HelpLayout::HelpLayout()
{
    // The column of the options' names. The table of bounds has its own indent of 30, which does
    // not follow this number.
    column_width(28);
}

std::string HelpLayout::make_usage(const CLI::App* app, std::string) const
{
    const std::string compare = ProgramName + " compare RUN.json... [--plot FILE.png]\n";
    // Only a subcommand has a parent, so compare's page shows its own call alone and the program's
    // page shows both.
    const std::string usage = app->get_parent() ? compare : ProgramName + " [OPTIONS]\n       " + compare;
    return "Usage: " + usage + "\n" + app->get_description() + "\n\n";
}

std::string HelpLayout::make_description(const CLI::App*) const
{
    // CLI11 puts the description before the usage; make_usage already gives it after, so a text
    // here would show it twice.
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
    // The blank line is added only under a list that exists, so a page without positionals gets no
    // stray gap.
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
    // Without a line break rfind gives npos, and the unsigned arithmetic wraps round to the whole
    // size, which is right for a text of one line. The 2 is for "; ": a last line of 40 with 15 of
    // excludes makes 57 and stays on one line, while one of 54 makes 71 and breaks.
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
            // Limits are matched by address, not by value: options share a row only when their
            // records point to the same ValueLimit, and two equal limits with different reasons
            // stay apart.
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
        // Indent 2, names 27 and a space put the bound at column 30, where the reason's lines
        // start too. The buffer leaves a bound 128 characters before the row and its line break
        // are cut. Longer names take a line of their own, and this row is not used.
        std::snprintf(line, sizeof line, "  %-27s %s\n", options.c_str(), bound.c_str());
        text += options.size() > 27 ? "  " + options + "\n" + std::string(30, ' ') + bound + "\n"
                                    : std::string(line);
        // The reason under the bound, its lines within 100 columns.
        std::string reasonLine = std::string(30, ' ');
        std::istringstream words(limit->LeastReason ? std::string(limit->LeastReason) + "; " + limit->Reason
                                                    : std::string(limit->Reason));
        for (std::string word; words >> word;) {
            // The first test keeps a word too long for any line from leaving an empty line before
            // it. At 94 characters a word of 5 still fits, making 100, and one of 6 starts a new
            // line.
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

// What an experiment's ratios and intervals are, which its output does not repeat.
std::string ExperimentRatioText()
{
    // The figures come from ExperimentConfidence, so the text follows the statistics. A confidence
    // of 0.95 would print as "1 - 0.05/k" and "95%", %g rounding off what the subtraction leaves
    // behind.
    return "An experiment's ratio is the median over the blocks of each block's median against the\n"
           "baseline's in the same block: the cells took their turns in every block, so the machine's\n"
           "drift touched them alike, and a burst inside one block does not move it. Its interval comes\n"
           "from the order statistics of the blocks' ratios and holds its coverage for any distribution\n"
           "of them; it takes at least " +
        std::to_string(FewestBlocksForInterval(ExperimentConfidence)) +
        " finished blocks. With k cells against one baseline, each\n"
        "interval is of 1 - " +
        Format("%g", 1 - ExperimentConfidence) +
        "/k (Bonferroni's correction), so that all of them hold together at " +
        Format("%g%%", ExperimentConfidence * 100) +
        ",\n"
        "and takes more blocks. An interval without 1 is a difference between the set-ups. The\n"
        "table's median_us pools a cell's inserts over all its blocks and can lean the other way than\n"
        "the ratio where the blocks differ; the verdict rests on the blocks' ratios, whose quartiles\n"
        "the table gives.\n";
}

// The exit statuses as --help lists them: the code, then its meaning in lines within 90 columns.
std::string ExitStatusText()
{
    // The indent of 2 and the code's 9 make every line start its text at 11, the first as well as
    // the later ones, so a size above 11 means that the line already holds a word. "128+n" gets 4
    // spaces after it; a code over 9 characters would make the unsigned count wrap to a huge one.
    std::string text;
    for (const ExitStatus::Meaning& status : ExitStatus::Table()) {
        std::string line = "  " + status.Code + std::string(9 - status.Code.size(), ' ');
        std::istringstream words(status.Text);
        for (std::string word; words >> word;) {
            if (line.size() > 11 && line.size() + 1 + word.size() > 90) {
                text += line + "\n";
                line = std::string(11, ' ');
            }
            line += (line.size() > 11 ? " " : "") + word;
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace

std::string HelpFooter()
{
    // Nothing derives this prose from the code it describes: a change to how signals end a run
    // (TakeSignal in Main.cpp) or to which outputs are refused has to be made here by hand as
    // well.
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
           "\n" +
        ExperimentRatioText() +
        "\n"
        "Bounds of the values (in --vary too), and why:\n" +
        BoundsText() +
        "\n"
        "Exit status:\n" +
        ExitStatusText();
}
