// The runner's command line as its user meets it: --help made from the options' declarations, and the
// options taken from a --config file.
#include "runner/cli/CommandLine.h"
#include "tests/support/PseudoTerminal.h"
#include "tests/support/RunnerProgramFixture.h"
#include "tests/support/TerminalScreen.h"
#include "tests/support/TextFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace {

// Takes the names from the declarations and looks each one up in the help, so an option added
// later is checked without a change here.
TEST_F(RunnerProgramTest, TheHelpListsEveryDeclaredOptionAndCompareHasItsOwn)
{
    const Finished help = Run({"--help"});
    const Finished compareHelp = Run({"compare", "--help"});
    ASSERT_EQ(help.exitCode, 0) << help.errors;
    ASSERT_EQ(compareHelp.exitCode, 0) << compareHelp.errors;
    EXPECT_EQ(Run({"-h"}).out, help.out);

    const std::vector<std::string> declared = DeclaredOptions();
    // Options from every group and from compare, so the loop below has something to check.
    for (const char* known : {"--count", "--clients", "--database", "--blob-size", "--vary", "--csv",
                              "--config", "--help", "compare --plot"})
        ASSERT_NE(std::find(declared.begin(), declared.end(), known), declared.end()) << known;
    for (const std::string& name : declared) {
        // Names of compare's own options carry the prefix "compare ", 8 characters long: "compare
        // --plot" is looked up as "--plot" in compare's help, and a name without the prefix in the
        // main help.
        const bool ofCompare = name.rfind("compare ", 0) == 0;
        const std::string option = ofCompare ? name.substr(8) : name;
        // Listed as an option is: at a line's start after the indent, followed by its value or help.
        const std::string listed = "\n  " + option + " ";
        // An option with a short form stands after a comma, as in "-h,--help ". The closing space
        // keeps a name from matching a longer one that begins with it.
        const std::string listedWithShort = "," + option + " ";
        const std::string& text = ofCompare ? compareHelp.out : help.out;
        EXPECT_TRUE(Contains(text, listed) || Contains(text, listedWithShort)) << name;
    }
    for (const char* group : {"The run:", "The load:", "The database measured:", "The rows' blobs",
                              "An experiment:", "The output:", "Exit status:", "Bounds of the values"})
        EXPECT_TRUE(Contains(help.out, group)) << group;
    EXPECT_TRUE(Contains(help.out, "inserts each client makes (default 10000); excludes --time")) << help.out;
    // The limit of 100 is in bytes, so a character outside ASCII counts more than once.
    for (const std::string& line : SplitLines(help.out))
        EXPECT_LE(line.size(), 100u) << line;
    EXPECT_TRUE(Contains(compareHelp.out, "Usage: blob-insert-bench compare RUN.json... [--plot FILE.png]"));
    EXPECT_FALSE(Contains(compareHelp.out, "--count")) << compareHelp.out;
}

TEST_F(RunnerProgramTest, TheManualPageIsMadeFromTheHelpAndTheVersionSaysTheRevision)
{
    // help2man writes each dash of an option as "\-".
    const std::string manual = ReadFile(BLOB_INSERT_BENCH_MANUAL);
    // Without the page's title line the file is not the manual, and the search for each option
    // below would only repeat that failure.
    ASSERT_TRUE(Contains(manual, ".TH BLOB-INSERT-BENCH \"1\"")) << manual.substr(0, 400);
    for (const std::string& name : DeclaredOptions()) {
        if (name.rfind("compare ", 0) == 0)
            continue;
        std::string written;
        // For example --blob-size is looked for as \-\-blob\-size.
        for (const char c : name)
            written += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_TRUE(Contains(manual, written)) << name;
    }
    const Finished version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Only the start is compared, since the revision after it changes from build to build.
    EXPECT_EQ(version.out.rfind("blob-insert-bench 1.0.0 (revision ", 0), 0u) << version.out;
}

// The codes of a listing of exit statuses: the first word of each of its entries.
Lines ExitCodes(const std::vector<std::string>& entries)
{
    Lines codes;
    // Cuts at a space for the help's lines and at a line break for the manual's entries: "128+n"
    // is the code in both. An entry with neither is taken whole.
    for (const std::string& entry : entries)
        codes.push_back(entry.substr(0, entry.find_first_of(" \n")));
    return codes;
}

TEST_F(RunnerProgramTest, TheManualPageHasItsOwnSectionsAndListsTheExitStatusesOfTheHelp)
{
    const std::string manual = ReadFile(BLOB_INSERT_BENCH_MANUAL);
    // Each section once, and EXIT STATUS only there, not again in the description.
    for (const char* section :
         {"\n.SH EXAMPLES\n", "\n.SH ENVIRONMENT\n", "\n.SH FILES\n", "\n.SH \"EXIT STATUS\"\n"}) {
        const std::size_t at = manual.find(section);
        EXPECT_NE(at, std::string::npos) << section;
        // Searches on from one past the first hit. If the section was not found at all, npos + 1
        // wraps to 0, the search fails again, and only the expectation above reports it.
        EXPECT_EQ(manual.find(section, at + 1), std::string::npos) << section;
    }
    EXPECT_FALSE(Contains(manual, "Exit status:")) << manual;

    // The statuses of --help's "Exit status:" paragraph, and those of the manual's section.
    const std::string help = Run({"--help"}).out;
    const std::size_t paragraph = help.find("\nExit status:\n");
    ASSERT_NE(paragraph, std::string::npos) << help;
    Lines helpEntries;
    // The 14 skips "\nExit status:\n". An entry has its code in the third column, after an indent
    // of two; its continuation lines are indented further and are passed over. The scan runs to
    // the end of the help, so a later line with text in the third column would count as an entry
    // too.
    for (const std::string& line : SplitLines(help.substr(paragraph + 14)))
        if (line.size() > 2 && line[2] != ' ')
            helpEntries.push_back(line.substr(2));
    const std::size_t section = manual.find("\n.SH \"EXIT STATUS\"\n");
    ASSERT_NE(section, std::string::npos);
    // Starts at the heading's own ".SH", past the line break, so that the search for the next
    // ".SH" does not find this one. If this is the last section, the length is far too large and
    // substr stops at the end of the text.
    const std::string statuses = manual.substr(section + 1, manual.find("\n.SH ", section + 1) - section);
    Lines manualEntries;
    // Each status is a tagged paragraph, ".TP" and then ".B " with the code. The tag is 7
    // characters long, so the entry starts at the code; it runs on to the section's end, and
    // ExitCodes cuts it at the line break.
    for (std::size_t tag = statuses.find(".TP\n.B "); tag != std::string::npos;
         tag = statuses.find(".TP\n.B ", tag + 1))
        manualEntries.push_back(statuses.substr(tag + 7));
    // The fixed list keeps the comparison below from passing on two lists that are both empty or
    // both wrong in the same way.
    EXPECT_EQ(ExitCodes(manualEntries), (Lines{"0", "1", "2", "3", "128+n"}));
    EXPECT_EQ(ExitCodes(manualEntries), ExitCodes(helpEntries));

    // Every variable the programs read, with what it does.
    const std::size_t environment = manual.find("\n.SH ENVIRONMENT\n");
    const std::string variables =
        manual.substr(environment, manual.find("\n.SH ", environment + 1) - environment);
    for (const char* name :
         {"ISC_USER", "ISC_PASSWORD", "FIREBIRD", "LD_LIBRARY_PATH", "TERM", "NO_COLOR", "TMPDIR",
          "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "QT_XCB_NO_MITSHM", "BLOB_INSERT_BENCH_WORKER"})
        EXPECT_TRUE(Contains(variables, "\n.B " + std::string(name))) << name;
    // The dashes of the log's name are escaped here as they are in the page, and the line break on
    // both sides asks for the whole name.
    for (const char* file : {"DM_BlobBDE.ini", "blob\\-insert\\-bench.log"})
        EXPECT_TRUE(Contains(manual, "\n.I " + std::string(file) + "\n")) << file;
}

TEST_F(RunnerProgramTest, ACommandLineErrorPointsToTheHelpOfWhatItChose)
{
    // The hint follows the command chosen, not the kind of mistake: a wrong option, no file or a
    // missing value after compare points to compare's help, anything without compare to the main
    // one.
    const struct {
        Lines arguments;
        const char* hint;
    } cases[] = {
        {{"compare", "a.json", "--json", "x"}, "\nTry 'blob-insert-bench compare --help'.\n"},
        {{"compare"}, "\nTry 'blob-insert-bench compare --help'.\n"},
        {{"compare", "a.json", "--plot"}, "\nTry 'blob-insert-bench compare --help'.\n"},
        {{"--cout", "5"}, "\nTry 'blob-insert-bench --help'.\n"},
        {{"a.json"}, "\nTry 'blob-insert-bench --help'.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        const Finished run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        // Tests that the errors end with the hint. The size is compared first, as the subtraction
        // would wrap around for a shorter text; being strictly greater, it also asks for a message
        // before the hint.
        EXPECT_TRUE(run.errors.size() > std::string(c.hint).size() &&
                    run.errors.compare(run.errors.size() - std::string(c.hint).size(), std::string::npos,
                                       c.hint) == 0)
            << run.errors;
    }
}

TEST_F(RunnerProgramTest, TheCommandLineFollowsTheUsualConventions)
{
    // The line break after --frobnicate shows that no suggestion follows when no option is close;
    // --cout is one letter away from --count and gets one.
    ExpectRefused({
        {{"--cout", "5"}, "unknown option --cout: did you mean --count?"},
        {{"--blob-sise=1K"}, "unknown option --blob-sise: did you mean --blob-size?"},
        {{"--frobnicate"}, "unknown option --frobnicate\n"},
        {{"--csv", "-", "--json", "-"}, "--csv - and --json - both ask for standard output"},
    });

    // "-" for standard output: the JSON alone there, the report's lines on standard error.
    const Finished run = Run({"--count", "3", "--json", "-", "--window-lines"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    QJsonParseError error;
    // The whole of standard output is parsed, so a single line of the report mixed into it would
    // be a parse error.
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out;
    EXPECT_EQ(json["inserts"].toObject()["committed"].toInt(), 3);
    // Inserts are numbered from 0 in these lines, so this is the first one's.
    EXPECT_TRUE(Contains(run.errors, "0回目Insert時間")) << run.errors;
    EXPECT_TRUE(Contains(run.errors, "3 inserts committed")) << run.errors;

    // On a terminal: bold in compare and the progress line, unless NO_COLOR or TERM=dumb says no.
    ASSERT_EQ(Run({"--count", "3", "--quiet", "--json", "a.json"}).exitCode, 0);
    // Differs from the run before only in --pause, which gives compare one set-up fact to mark.
    ASSERT_EQ(Run({"--count", "3", "--quiet", "--pause", "0", "--json", "b.json"}).exitCode, 0);
    const auto onTerminal = [this](const std::vector<std::string>& arguments,
                                   const std::map<std::string, std::string>& environment) {
        std::vector<std::string> command{program_};
        command.insert(command.end(), arguments.begin(), arguments.end());
        PseudoTerminal terminal(command, folder_.Path(), environment);
        // The output is read after the program ended, so it is complete, and a missing escape
        // sequence is not merely a late one. It is an EXPECT because an ASSERT cannot stand in a
        // function that returns a value.
        EXPECT_TRUE(terminal.WaitForEnd(std::chrono::milliseconds(Generously)).has_value());
        return terminal.Output();
    };
    // The set-up fact that differs, the pause, is in bold.
    const std::vector<std::string> compare{"compare", "a.json", "b.json"};
    // ESC[1m switches bold on. The two checks after it look for ESC[ alone, so they refuse any
    // such sequence and not just bold.
    EXPECT_TRUE(Contains(onTerminal(compare, {{"TERM", "xterm"}}), "\x1b[1m"));
    EXPECT_FALSE(Contains(onTerminal(compare, {{"TERM", "xterm"}, {"NO_COLOR", "1"}}), "\x1b["));
    EXPECT_FALSE(Contains(onTerminal(compare, {{"TERM", "dumb"}}), "\x1b["));
    // 200 inserts with a pause of 5 ms spend about a second pausing, which gives the progress line
    // time to appear. ESC[K, which clears the rest of a line, is the sign of it.
    const std::vector<std::string> run200{"--count", "200", "--pause", "5"};
    EXPECT_TRUE(Contains(onTerminal(run200, {{"TERM", "xterm"}}), "\x1b[K"));
    EXPECT_FALSE(Contains(onTerminal(run200, {{"TERM", "dumb"}}), "\x1b["));
}

TEST_F(RunnerProgramTest, ATerminalShowsAHeaderAndAProgressLineThroughoutForAnyLoad)
{
    // Three kinds of load, each with its own header and progress text: one client, several clients
    // whose rows are added up (3 * 400 = 1200), and an experiment, whose progress counts blocks.
    // Giving forced-writes the same value twice still makes two cells.
    const struct {
        std::vector<std::string> arguments;
        std::string header;
        std::string progress;
    } loads[] = {
        {{"--count", "600", "--pause", "3"}, "; 1 client, 600 inserts, pause 3 ms", "/600 rows"},
        {{"--clients", "3", "--count", "400", "--pause", "3"},
         "; 3 clients, 400 inserts each",
         "/1200 rows ("},
        {{"--vary", "forced-writes=on,on", "--blocks", "30", "--block-rows", "20"},
         "2 cells, 30 blocks of 20 rows a client",
         "block "},
    };
    for (const auto& load : loads) {
        SCOPED_TRACE(load.progress);
        std::vector<std::string> command{program_};
        command.insert(command.end(), load.arguments.begin(), load.arguments.end());
        PseudoTerminal terminal(command, folder_.Path(), {{"TERM", "xterm"}});
        // The looks at the screen below count only once the progress line has appeared, so the
        // test stops here without it.
        ASSERT_TRUE(terminal.WaitFor(load.progress, std::chrono::milliseconds(Generously)))
            << terminal.Output();
        EXPECT_TRUE(Contains(terminal.Output(), load.header)) << terminal.Output();
        // The screen at several moments, as a user looks at it: the progress line in sight each time,
        // whatever the report's lines scrolled past above it.
        int seen = 0;
        for (int moment = 0; moment < 6; ++moment) {
            terminal.ReadFor(std::chrono::milliseconds(300));
            // The raw output keeps progress text that has long scrolled away. TerminalScreen works
            // out what is on the screen now, and only the line with the cursor counts.
            seen += Contains(TerminalScreen(terminal.Output()).CursorLine(), load.progress) ? 1 : 0;
        }
        // Six looks 300 ms apart cover 1.8 seconds; one of them may miss the line, for instance
        // when it falls between two updates.
        EXPECT_GE(seen, 5) << TerminalScreen(terminal.Output()).CursorLine();
        EXPECT_TRUE(terminal.WaitForEnd(std::chrono::milliseconds(Generously)).has_value());
    }
}

TEST_F(RunnerProgramTest, AConfigFileGivesOptionsThatTheCommandLineOverrulesAndTheJsonKeepsIt)
{
    // Kept in a variable because the JSON has to give back the file's content byte for byte, its
    // comment line included.
    const std::string config = "# the same run, every time\n"
                               "count = 50\n"
                               "label = \"from the file\"\n"
                               "quiet = true\n"
                               "window-lines = true\n"
                               "blob-size = \"2K,1K\"\n";
    std::ofstream(File("run.toml"), std::ios::binary) << config;
    // count is 50 in the file and 3 here: the 3 committed inserts in the JSON show that the
    // command line wins, while the label and blob sizes still come from the file.
    const Finished run = Run({"--config", "run.toml", "--count", "3", "--json", "run.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Quiet with the window's lines: its summary lines, no insert lines.
    EXPECT_FALSE(Contains(run.out, "回目Insert時間")) << run.out;
    EXPECT_TRUE(Contains(run.out, "--- 終了 ---\n--- 3回 Insert の平均 : \t")) << run.out;

    const QJsonObject json = ReadJson(File("run.json"));
    EXPECT_EQ(json["inserts"].toObject()["committed"].toInt(), 3);
    EXPECT_EQ(json["label"].toString(), "from the file");
    // Two sizes for four blobs: 2K and 1K are 2048 and 1024 bytes, and the last size given goes on
    // for the rest.
    EXPECT_EQ(json["settings"].toObject()["payload"].toObject()["blob_bytes"].toArray(),
              (QJsonArray{2048, 1024, 1024, 1024}));
    EXPECT_EQ(json["config"].toObject()["file"].toString(), "run.toml");
    EXPECT_EQ(json["config"].toObject()["content"].toString().toStdString(), config);
}

TEST_F(RunnerProgramTest, AConfigFileCanHoldAnExperimentWithARepeatedVaryAsAList)
{
    // A list stands for --vary given once for each element. Two values of each setting make 2 * 2
    // = 4 cells.
    std::ofstream(File("experiment.toml"), std::ios::binary)
        << "vary = [\"forced-writes=on,off\", \"page-size=4096,8192\"]\nblocks = 1\nblock-rows = 2\n";
    const Finished run = Run({"--config", "experiment.toml", "--dir", File("cells"), "--json", "e.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const QJsonObject json = ReadJson(File("e.json"));
    const QJsonArray cells = json["cells"].toArray();
    ASSERT_EQ(cells.size(), 4);
    // The last cell has both settings at their second value.
    EXPECT_EQ(cells[3].toObject()["label"].toString(), "forced-writes=off page-size=8192");
    EXPECT_EQ(json["config"].toObject()["file"].toString(), "experiment.toml");
}

TEST_F(RunnerProgramTest, AConfigFileThatCannotBeUsedIsRefusedWithItsName)
{
    // Returns the name it wrote, so that a file can be made inside the table of cases, right
    // beside the message expected for it. The files are all there before ExpectRefused starts.
    const auto write = [this](const std::string& name, const std::string& content) {
        std::ofstream(File(name), std::ios::binary) << content;
        return name;
    };
    // Opening a FIFO to read waits for a writer, and none comes here, so a runner that opened it
    // in the ordinary way would hang instead of refusing it.
    ASSERT_EQ(::mkfifo(File("fifo.toml").c_str(), 0600), 0);
    // big.toml is one byte over the limit, 65537 bytes, and otherwise a single comment line, so
    // nothing but its size can be refused. In the time.toml case one option comes from the file
    // and the other from the command line: they exclude each other across the two sources as well.
    ExpectRefused({
        {{"--config", write("typo.toml", "cont = 5\n")}, "--config typo.toml: unknown option --cont"},
        {{"--config", write("value.toml", "count = \"ten\"\n")},
         "--config value.toml: --count needs a whole number, not \"ten\""},
        {{"--config", write("section.ini", "[run]\ncount = 5\n")}, "its sections are not read"},
        {{"--config", write("self.toml", "config = \"other.toml\"\n")},
         "--config cannot be set in a --config file"},
        {{"--config", write("time.toml", "time = \"5s\"\n"), "--count", "5"},
         "--count and --time exclude each other"},
        {{"--config", write("big.toml", std::string(64 * 1024 + 1, '#'))}, "holds more than 64 KiB"},
        {{"--config", "fifo.toml"}, "--config fifo.toml: it is not a regular file"},
        {{"--config", "missing.toml"}, "--config missing.toml: No such file or directory"},
        {{"--config", write("experiment.toml", "blocks = 3\n")}, "--blocks is a setting of an experiment"},
        {{"--config", write("flag.toml", "quiet = yes\n")},
         "--config flag.toml: --quiet is a flag: true or false"},
        {{"--config", write("help.toml", "help = true\n")}, "--help cannot be set in a --config file"},
    });
}

}  // namespace
