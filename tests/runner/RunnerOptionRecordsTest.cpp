// The options' records against what the user meets: every --vary dimension, bound and default that a
// record holds is in --help and holds for the program as the help says.
#include "runner/cli/CommandLine.h"
#include "runner/cli/OptionRecord.h"
#include "runner/cli/OptionValues.h"
#include "tests/support/RunnerProgramFixture.h"
#include "tests/support/TextFiles.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// text with each run of spaces and line breaks made one space: help's lines wrap anywhere.
std::string Flowed(const std::string& text)
{
    std::istringstream words(text);
    std::string flowed;
    for (std::string word; words >> word;)
        flowed += (flowed.empty() ? "" : " ") + word;
    return flowed;
}

// The help of option in --help's text, from its name to the next option or group.
std::string HelpOf(const std::string& help, const std::string& option)
{
    const std::size_t at = help.find("\n  " + option + " ");
    if (at == std::string::npos)
        return {};
    const std::size_t end = std::min(help.find("\n  -", at + 1), help.find("\n\n", at + 1));
    return Flowed(help.substr(at, end - at));
}

// What the command line says of arguments, read in this process: empty for arguments it takes.
std::string Refusal(const Lines& arguments)
{
    try {
        ParseCommandLine(arguments);
        return {};
    } catch (const OptionsError& error) {
        return error.Message().empty() ? "refused" : error.Message();
    }
}

Lines Joined(Lines first, const Lines& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// What an option of scope needs beside it to be taken at all.
Lines ScopeArguments(const OptionRecord& record)
{
    if (record.Scope == OptionScope::Creation)
        return {"--create"};
    if (record.Scope == OptionScope::Experiment && std::string(record.Name) != "--vary")
        return {"--vary", "blob-type=segmented,stream"};
    return {};
}

// On top, for a value to be taken whole: an engine with batches, and generated blobs for --seed.
Lines Beside(const OptionRecord& record)
{
    Lines beside;
    if (std::string(record.Name) != "--engine")
        beside.insert(beside.end(), {"--engine", "5"});
    if (std::string(record.Name) != "--blob-size")
        beside.insert(beside.end(), {"--blob-size", "1K"});
    return beside;
}

Lines BoundArguments(const OptionRecord& record, const OptionBound& bound, double value)
{
    return bound.Arguments ? bound.Arguments(Written(value)) : Lines{record.Name, Written(value)};
}

std::string UnitOf(const ValueLimit& limit)
{
    return *limit.Unit ? std::string(" ") + limit.Unit : "";
}

TEST_F(RunnerProgramTest, EveryRecordsDimensionBoundAndDefaultIsInTheHelpAndHoldsAsItSays)
{
    const Finished run = Run({"--help"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string help = run.out;
    const std::size_t boundsAt = help.find("Bounds of the values");
    ASSERT_NE(boundsAt, std::string::npos) << help;
    const std::string boundsList = help.substr(boundsAt, help.find("Exit status:") - boundsAt);
    const std::string varyHelp = HelpOf(help, "--vary");
    ASSERT_FALSE(varyHelp.empty()) << help;

    int dimensions = 0;
    int bounds = 0;
    int defaults = 0;
    // The default count at the window's pace takes half a minute on a disk: that pace is given apart,
    // on a short run, and every other default at a fast pace.
    const Lines fastPace{"--pause", "0", "--forced-writes", "off"};
    Lines explicitRun;
    Lines explicitPace;
    Lines explicitExperiment;
    for (const OptionRecord& record : OptionRecords()) {
        if (record.Scope == OptionScope::Compare)
            continue;
        SCOPED_TRACE(record.Name);
        const std::string name = record.Name;

        if (record.Vary) {
            ++dimensions;
            const std::string dimension = record.Vary->Name;
            EXPECT_TRUE(Contains(varyHelp, " " + dimension + " ") ||
                        Contains(varyHelp, " " + dimension + ","))
                << varyHelp;
            Lines vary{"--vary",       dimension + "=" + record.Vary->Example,
                       "--server",     "localhost",
                       "--server-dir", "/srv/cells"};
            if (name != "--engine")
                vary.insert(vary.end(), {"--engine", "5"});
            EXPECT_EQ(Refusal(vary), "") << vary[1];
            // A value past its option's bound is refused as the option refuses it.
            for (const OptionBound& bound : record.Bounds) {
                const Lines past = BoundArguments(record, bound, bound.Limit->Most + 1);
                if (record.Vary->OwnValues || past.size() != 2 || past[0] != name)
                    continue;
                const Finished refused = Run({"--vary", dimension + "=" + past[1]});
                EXPECT_EQ(refused.exitCode, 2) << past[1];
                EXPECT_TRUE(Contains(refused.errors,
                                     "more than " + Written(bound.Limit->Most) + UnitOf(*bound.Limit) + ": " +
                                         bound.Limit->Reason))
                    << refused.errors;
            }
        }

        for (const OptionBound& bound : record.Bounds) {
            ++bounds;
            const ValueLimit& limit = *bound.Limit;
            const std::string option = name + bound.Qualifier;
            // Its line in the list names it among the options it bounds, with the bound; the reasons
            // follow it.
            bool listed = false;
            const Lines lines = SplitLines(boundsList);
            for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
                const std::string& line = lines[i];
                if (line.size() < 3)
                    continue;
                const std::string options = ", " + line.substr(2, line.find("  ", 2) - 2) + ",";
                if (Contains(options, ", " + option + ",")) {
                    listed = true;
                    // Beside the options, or under them where they fill their column.
                    EXPECT_TRUE(Contains(line, BoundsText(limit)) ||
                                Contains(lines[i + 1], BoundsText(limit)))
                        << line;
                }
            }
            EXPECT_TRUE(listed) << option << "\n" << boundsList;
            EXPECT_TRUE(Contains(Flowed(boundsList), limit.Reason)) << limit.Reason;
            if (limit.LeastReason) {
                EXPECT_TRUE(Contains(Flowed(boundsList), limit.LeastReason)) << limit.LeastReason;
            }

            // Each end is taken, and one past it refused with the bound and its reason.
            const double below = limit.Least > 0 && limit.Least < 1 ? limit.Least / 2 : limit.Least - 1;
            const struct {
                double value;
                bool taken;
            } values[] = {{limit.Least, true}, {limit.Most, true}, {below, false}, {limit.Most + 1, false}};
            for (const auto& [value, taken] : values) {
                const Lines arguments = BoundArguments(record, bound, value);
                // --blob's bound is its file's, and --blocks x --block-rows has no whole factors for some.
                if (arguments.empty())
                    continue;
                SCOPED_TRACE(arguments.back());
                if (taken) {
                    EXPECT_EQ(Refusal(Joined(Joined(ScopeArguments(record), Beside(record)), arguments)), "");
                    continue;
                }
                const Finished refused = Run(Joined(ScopeArguments(record), arguments));
                EXPECT_EQ(refused.exitCode, 2) << refused.errors;
                if (value > limit.Most) {
                    EXPECT_TRUE(
                        Contains(refused.errors,
                                 "more than " + Written(limit.Most) + UnitOf(limit) + ": " + limit.Reason))
                        << refused.errors;
                } else if (limit.Least == 0) {
                    // Below none: said of the option, as a negative or a text it does not take.
                    EXPECT_TRUE(Contains(refused.errors, name)) << refused.errors;
                } else {
                    EXPECT_TRUE(
                        Contains(refused.errors,
                                 "less than " + Written(limit.Least) + UnitOf(limit) +
                                     (limit.LeastReason ? std::string(": ") + limit.LeastReason : "")))
                        << refused.errors;
                }
            }
        }

        const std::string shown = record.DefaultText();
        if (!shown.empty()) {
            ++defaults;
            EXPECT_TRUE(Contains(HelpOf(help, name), shown)) << HelpOf(help, name);
        }
        // The engine under test is given to every run already.
        if (!record.Default.Value || (name == "--engine" && !TheEngineUnderTest().System()))
            continue;
        const Lines given{name, record.Default.Value(CommandLine())};
        Lines& explicitOnes =
            std::find(fastPace.begin(), fastPace.end(), name) == fastPace.end() ? explicitRun : explicitPace;
        if (record.Scope != OptionScope::Experiment)
            explicitOnes.insert(explicitOnes.end(), given.begin(), given.end());
        if (record.Scope != OptionScope::Run && record.Scope != OptionScope::Creation)
            explicitExperiment.insert(explicitExperiment.end(), given.begin(), given.end());
    }
    // The loop had every kind of thing to check.
    EXPECT_GE(dimensions, 11);
    EXPECT_GE(bounds, 17);
    EXPECT_GE(defaults, 14);

    // A run, and an experiment, with every default given are the ones without any.
    const Lines base{"--recreate", "--database", File("defaults.fdb"), "--blob-size", "1K", "--quiet"};
    for (const auto& [context, given] :
         {std::pair(fastPace, explicitRun), std::pair(Lines{"--count", "20"}, explicitPace)}) {
        SCOPED_TRACE(context.front());
        const std::string none = "none" + context.front() + ".json";
        const std::string all = "all" + context.front() + ".json";
        ASSERT_EQ(Run(Joined(Joined(base, context), {"--json", none})).exitCode, 0);
        const Finished explicitly = Run(Joined(Joined(Joined(base, context), given), {"--json", all}));
        ASSERT_EQ(explicitly.exitCode, 0) << explicitly.errors;
        EXPECT_EQ(ReadJson(File(all))["settings"].toObject(), ReadJson(File(none))["settings"].toObject());
    }

    const Lines experiment{"--vary", "forced-writes=on,on", "--dir", File("cells"), "--blob-size", "1K",
                           "--quiet"};
    ASSERT_EQ(Run(Joined(experiment, {"--json", "e-none.json"})).exitCode, 0);
    const Finished allCells = Run(Joined(Joined(experiment, explicitExperiment), {"--json", "e-all.json"}));
    ASSERT_EQ(allCells.exitCode, 0) << allCells.errors;
    const QJsonObject none = ReadJson(File("e-none.json"));
    const QJsonObject every = ReadJson(File("e-all.json"));
    for (const char* key : {"blocks", "block_rows"})
        EXPECT_EQ(every[key], none[key]) << key;
    ASSERT_EQ(every["cells"].toArray().size(), none["cells"].toArray().size());
    for (qsizetype cell = 0; cell < none["cells"].toArray().size(); ++cell)
        for (const char* key : {"label", "writing"})
            EXPECT_EQ(every["cells"].toArray()[cell].toObject()[key],
                      none["cells"].toArray()[cell].toObject()[key])
                << key;
}

}  // namespace
