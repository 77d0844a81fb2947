/*
 * Describes the runner's options in one table, from which a parser can store values and the help
 * can be written. MakeRecords() builds the table once, at the first call of OptionRecords(). A
 * record's Take writes a value into the command line being read, while the Set of a dimension
 * writes the like value into a cell of an experiment, mostly through the same parsing function.
 * HelpText() fills the placeholders in a record's text from a default-constructed CommandLine and
 * from the dimensions, which VaryDimensions() collects out of the finished table; so the table
 * must be complete before a help text is asked for.
 */
#include "runner/cli/OptionRecord.h"

#include "runner/cli/OptionValues.h"
#include "runner/cli/OptionsError.h"

#include <QString>

#include <chrono>
#include <sstream>

namespace {

// The groups' titles are named once here, so that the records of a group cannot differ in its
// spelling. They serve as the Group of the records below.
const char* const TheRun = "The run";
const char* const TheLoad = "The load";
const char* const TheDatabase = "The database measured";
const char* const TheWriting = "How the application writes";
const char* const TheBlobs =
    "The rows' blobs (the built-in pictures: a bitmap in BLOB1, a JPEG image in BLOB2-4)";
const char* const AnExperiment =
    "An experiment: set-ups interleaved in blocks, each cell a fresh database of its own";
const char* const TheOutput = "The output";
// The group of compare's own records, apart from the run's groups, as compare has a --help and a
// --plot of its own.
const char* const CompareOptions = "Options";

// The widest line of an option's help.
constexpr std::size_t HelpWidth = 70;

// Looks at the name alone and not at the file: "run.PNG" passes, "run.jpg" and "run" are refused.
// Both --plot records call it before they store the name, so a refused name leaves PlotFile as it
// was.
void CheckPng(const std::string& file)
{
    if (!QString::fromStdString(file).endsWith(".png", Qt::CaseInsensitive))
        throw OptionsError("--plot writes a PNG picture: give a file name ending in .png, not \"" + file +
                           "\"");
}

// Shared by --blob and --blob-size, which replace the same default, so that their help says it in
// the same words.
std::string BuiltInPictures()
{
    return "the built-in pictures";
}

// --blocks and --block-rows whose product is number, each within its own bound.
std::vector<std::string> BlocksTimesRows(const std::string& number)
{
    // The number must be a decimal that fits 64 bits: std::stoll throws on other text.
    const std::int64_t rows = std::stoll(number);
    // Zero has to be turned away here, since it divides evenly by the first count of blocks and
    // would give --block-rows 0.
    if (rows < 1)
        return {};
    // Takes the smallest number of blocks that divides the rows evenly and leaves few enough for
    // one block. If a block held at most 100 rows, 250 would fail with 1 block (250 rows) and 2
    // (125), would not divide by 3 or 4, and would give --blocks 5 --block-rows 50.
    for (std::int64_t blocks = 1; blocks <= static_cast<std::int64_t>(Limits::Blocks.Most); ++blocks)
        if (rows % blocks == 0 && rows / blocks <= static_cast<std::int64_t>(Limits::BlockRows.Most))
            return {"--blocks", std::to_string(blocks), "--block-rows", std::to_string(rows / blocks)};
    // Reached when no pair gives the product exactly, such as a prime above both bounds. The empty
    // list tells the caller that the number has no arguments.
    return {};
}

// A dimension's Set gets the text of a single value, already split off the list, and fills one
// part of the cell. The fields have to be named in the order the struct declares them, and the
// lambda may capture nothing, since Set is a plain function pointer.
const VaryDimension PageSizeDimension{
    .Name = "page-size", .Example = "4096,8192", .Set = [](ExperimentCell& cell, const std::string& v) {
        cell.PageSize = ParsePageSize("--page-size", v);
    }};
const VaryDimension ForcedWritesDimension{
    .Name = "forced-writes", .Example = "on,off", .Set = [](ExperimentCell& cell, const std::string& v) {
        cell.ForcedWrites = ParseOnOff("--vary forced-writes", v);
    }};
// Hangs on the record of --database, whose own values are locations. OwnValues marks that this
// dimension does not take those: its values are the two words checked below.
const VaryDimension ModeDimension{.Name = "mode",
                                  .Syntax = "embedded,server",
                                  .Example = "embedded,server",
                                  .OwnValues = true,
                                  .Set = [](ExperimentCell& cell, const std::string& v) {
                                      // The match is exact, so "Server" is refused too. Without
                                      // the check, a misspelt word would count as embedded, since
                                      // the line below only compares with "server".
                                      if (v != "embedded" && v != "server")
                                          throw OptionsError("--vary mode is embedded or server, not \"" + v +
                                                             "\"");
                                      // The cell records just the kind of place. The host comes
                                      // from --server, which is read into the experiment's own
                                      // settings.
                                      cell.OnServer = v == "server";
                                  }};
// With ; between the values, "64K;1M,1K" is two of them: one size for the first, and for the
// second a list of two sizes, which ParseBlobSizes() gets whole. Split at the commas it would fall
// apart into "64K;1M" and "1K".
const VaryDimension BlobSizeDimension{.Name = "blob-size",
                                      .Syntax = "values by ;, as 64K;1M,1K",
                                      .Example = "64K;1M,1K",
                                      .Separator = ';',
                                      .Set = [](ExperimentCell& cell, const std::string& v) {
                                          cell.BlobSizes = ParseBlobSizes("--blob-size", v);
                                      }};
// Checked against the same Limits::Clients as --clients, so a change of that bound reaches plain
// runs and experiments together.
const VaryDimension ClientsDimension{
    .Name = "clients", .Example = "1,2", .Set = [](ExperimentCell& cell, const std::string& v) {
        cell.Clients = static_cast<int>(ParseWholeNumber("--vary clients", v, Limits::Clients));
    }};
// The Syntax here is a remark rather than a form of the values; the help puts it in brackets after
// the name either way.
const VaryDimension EngineDimension{
    .Name = "engine",
    .Syntax = "each engine's cells in a process of their own",
    .Example = "3,5",
    .Set = [](ExperimentCell& cell, const std::string& v) { cell.Engine = ParseEngine("--vary engine", v); }};
// This dimension and the four after it write into the cell's Writing, the counterpart of
// Options.Writing that the plain options fill. A new way of writing needs both a Take and a Set to
// work in runs and in experiments.
const VaryDimension RowsPerTransactionDimension{
    .Name = "rows-per-transaction", .Example = "1,10", .Set = [](ExperimentCell& cell, const std::string& v) {
        cell.Writing.RowsPerTransaction = ParseRowsPerTransaction("--vary rows-per-transaction", v);
    }};
const VaryDimension BlobTypeDimension{.Name = "blob-type",
                                      .Example = "segmented,stream",
                                      .Set = [](ExperimentCell& cell, const std::string& v) {
                                          cell.Writing.Blobs.Type = ParseBlobType("--vary blob-type", v);
                                      }};
// Uses ParseSegmentSize() as --segment-size does, so that a size with K means the same in a cell
// as in a plain run.
const VaryDimension SegmentSizeDimension{
    .Name = "segment-size", .Example = "4K,64K", .Set = [](ExperimentCell& cell, const std::string& v) {
        cell.Writing.Blobs.SegmentBytes = ParseSegmentSize("--vary segment-size", v);
    }};
// The example sets 0 against 10, which by the option's help is row by row against ten rows an
// execution.
const VaryDimension BatchDimension{
    .Name = "batch", .Example = "0,10", .Set = [](ExperimentCell& cell, const std::string& v) {
        cell.Writing.Batch = ParseBatch("--vary batch", v);
    }};
// Stores what was asked for and settles nothing about which writer a cell ends up with, which the
// help of --vary makes depend on the other cells.
const VaryDimension WriterDimension{
    .Name = "writer", .Example = "window,runner", .Set = [](ExperimentCell& cell, const std::string& v) {
        cell.Writing.WriterAsked = ParseWriter("--vary writer", v);
    }};

// The order of the records is the order of the help and of the dimensions, so a new record belongs
// beside the others of its group. The names --help and --plot occur twice, once for the run and
// once for compare: a search by name has to look at Scope as well, or it stops at the run's
// record.
std::vector<OptionRecord> MakeRecords()
{
    using K = OptionKind;
    using S = OptionScope;
    // A field left out keeps the default from the struct: Scope is Both, Configurable is true, and
    // Take, Vary and Excludes are null. The two --help records have no Take, so a caller must deal
    // with them before it calls through that pointer.
    return {
        {.Name = "--help",
         .Group = TheRun,
         .Kind = K::Flag,
         .ValueName = "",
         .Help = "show this text",
         .Configurable = false},
        {.Name = "--count",
         .Group = TheRun,
         .Kind = K::Value,
         .ValueName = "N",
         .Help = "inserts each client makes ({default})",
         .Scope = S::Run,
         .Default = {[](const CommandLine& o) { return std::to_string(o.Load.Count); }},
         .Bounds = {{&Limits::Count}},
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // The cast relies on the bound: Limits::Count has to stay within 2147483647, the
                 // most a 32-bit count holds, or a larger number would change its value here
                 // without a word.
                 r.Options.Load.Count =
                     static_cast<std::int32_t>(ParseWholeNumber("--count", v, Limits::Count));
             },
         .Excludes = "--time",
         .Instead = "give a count or a time"},
        {.Name = "--time",
         .Group = TheRun,
         .Kind = K::Value,
         .ValueName = "DURATION",
         .Help = "insert for a time (90s, 5m, 1h, 500ms; a bare number is seconds)\n"
                 "instead of a count, ending with the insert under way at its end;\n"
                 "a client that runs out of memory for its inserts' records (about\n"
                 "500 bytes an insert) stops early and says so",
         .Scope = S::Run,
         .Bounds = {{&Limits::Duration}},
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // Sets the duration alone and leaves Load.Count at its default. The record of
                 // --count names --time in Excludes, and the pair is given there just once.
                 r.Options.Load.Duration = ParseDuration("--time", v, Limits::Duration);
             }},
        {.Name = "--warmup",
         .Group = TheRun,
         .Kind = K::Value,
         .ValueName = "N|DURATION",
         .Help = "first make N inserts per client, or insert for a time (on top of\n"
                 "--time), kept in the CSV as phase warmup and left out of every figure",
         .Scope = S::Run,
         .Bounds = {{&Limits::Count, " N"},
                    {&Limits::Duration, " TIME",
                     [](const std::string& number) {
                         // The unit makes the test reach the right bound: 90 becomes "--warmup
                         // 90s", a time, whereas a bare "90" would be read by Take as a count of
                         // inserts and be held against Limits::Count.
                         return std::vector<std::string>{"--warmup", number + "s"};
                     }}},
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // A bare number counts inserts; a time has its unit.
                 if (v.find_first_not_of("0123456789") == std::string::npos)
                     r.Options.Load.WarmupCount =
                         static_cast<std::int32_t>(ParseWholeNumber("--warmup", v, Limits::Count));
                 else
                     r.Options.Load.WarmupDuration = ParseDuration("--warmup", v, Limits::Duration);
             }},
        {.Name = "--engine-stats",
         .Group = TheRun,
         .Kind = K::Value,
         .ValueName = "every[:N]",
         .Help = "read the engine's page counters around every (N-th) insert,\n"
                 "outside its timed span, for per-insert figures and CSV columns; they\n"
                 "are read before and after the run in any case",
         .Scope = S::Run,
         .Bounds = {{&Limits::EngineSampleEvery, " every:N",
                     [](const std::string& number) {
                         // Puts the number where the option takes it: 10 becomes "--engine-stats
                         // every:10". The number alone would be refused, as Take wants the word
                         // before it.
                         return std::vector<std::string>{"--engine-stats", "every:" + number};
                     }}},
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // A reference to the stored option, so that one check below covers each form.
                 // "every" gives 1; "every:5" is cut after its first six characters and gives 5.
                 int& every = r.Options.EngineSampleEvery;
                 if (v == "every")
                     every = 1;
                 else if (v.rfind("every:", 0) == 0)
                     every = static_cast<int>(
                         ParseWholeNumber("--engine-stats", v.substr(6), Limits::EngineSampleEvery));
                 // Text in neither form gets here with the field unchanged, so its refusal depends
                 // on the default of EngineSampleEvery being below 1. A higher default would let
                 // such text pass.
                 if (every < 1)
                     throw OptionsError("--engine-stats is every or every:N with N at least 1, not \"" + v +
                                        "\"");
             }},
        {.Name = "--disk-probe",
         .Group = TheRun,
         .Kind = K::Flag,
         .ValueName = "",
         .Help = "before the run, time 200 page writes in a file of its own beside the\n"
                 "(embedded) database, opened as the engine opens it, and say how much\n"
                 "of the p50 insert its page writes explain",
         .Scope = S::Run,
         .Take = [](OptionsRead& r, const std::string&) { r.Options.DiskProbe = true; }},
        {.Name = "--label",
         .Group = TheRun,
         .Kind = K::Value,
         .ValueName = "TEXT",
         .Help = "the run's name in its JSON and in a comparison of runs",
         .Take = [](OptionsRead& r, const std::string& v) { r.Options.Label = v; }},
        {.Name = "--config",
         .Group = TheRun,
         .Kind = K::Value,
         .ValueName = "FILE",
         .Help = "take options from FILE too, a key for each long name and a list for\n"
                 "a repeated one (count = 500, vary = [\"page-size=4096,8192\"]), in\n"
                 "TOML or INI; the command line wins over it, and the JSON keeps the\n"
                 "file's content (at most 64 KiB)",
         .Take = [](OptionsRead& r, const std::string& v) { r.Options.ConfigFile = v; },
         .Configurable = false},
        {.Name = "--version",
         .Group = TheRun,
         .Kind = K::Flag,
         .ValueName = "",
         .Help = "show the program's version",
         .Take = [](OptionsRead& r, const std::string&) { r.Options.What = CommandLine::Action::Version; },
         .Configurable = false},

        {.Name = "--clients",
         .Group = TheLoad,
         .Kind = K::Value,
         .ValueName = "N",
         .Help = "N connections inserting at once, each on a thread of its own with a\n"
                 "transaction per row ({default}); they start together once all have\n"
                 "connected and waited their second. With more than one, the insert\n"
                 "lines are left out and the summary has a line per client",
         .Default = {[](const CommandLine& o) { return std::to_string(o.Load.Clients); }},
         .Bounds = {{&Limits::Clients}},
         .Vary = &ClientsDimension,
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // The value is read as in ClientsDimension, but goes into the load of a plain
                 // run; the name handed to the parser tells the two apart.
                 r.Options.Load.Clients = static_cast<int>(ParseWholeNumber("--clients", v, Limits::Clients));
             }},
        {.Name = "--pause",
         .Group = TheLoad,
         .Kind = K::Value,
         .ValueName = "MS",
         .Help =
             "between one insert's end and the next one's start ({default}, the\nwindow's pause; 0 for none)",
         .Default = {[](const CommandLine& o) {
             // Converted to milliseconds because that is the unit the option takes: a pause of one
             // and a half seconds shows as 1500. A part below a millisecond would be cut off.
             return std::to_string(
                 std::chrono::duration_cast<std::chrono::milliseconds>(o.Load.Pause).count());
         }},
         .Bounds = {{&Limits::Pause}},
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // The bound is counted in milliseconds as well, as the number is checked before
                 // it becomes a duration.
                 r.Options.Load.Pause =
                     std::chrono::milliseconds(ParseWholeNumber("--pause", v, Limits::Pause));
             },
         .Excludes = "--rate",
         .Instead = "the rate sets the pace"},
        {.Name = "--rate",
         .Group = TheLoad,
         .Kind = K::Value,
         .ValueName = "ROWS_PER_S",
         .Help = "rows per second over all clients, in a schedule; how late an insert\n"
                 "started against it is reported apart as the schedule lag",
         .Scope = S::Run,
         .Bounds = {{&Limits::Rate}},
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // Read as a number with a fraction, unlike the counts, since slow rates are meant
                 // to work: 0.5 is one row every two seconds over all the clients together, not
                 // for each of them.
                 r.Options.Load.Rate =
                     ParseNumber("--rate", v, Limits::Rate, "rows per second, such as 50 or 0.5");
             }},

        {.Name = "--engine",
         .Group = TheDatabase,
         .Kind = K::Value,
         .ValueName = "3|4|5|DIR",
         .Help = "the Firebird that runs ({default}): 3, the system's; 4 or 5, the\n"
                 "runtime that the set-up installed; or the folder of a runtime (a\n"
                 "wheel's firebird/embedded/runtime, or /opt/firebird with\n"
                 "lib/libfbclient.so.2). Its client library, and its engine for a file",
         .Default = {[](const CommandLine& o) { return o.Engine.Text(); }},
         .Vary = &EngineDimension,
         .Take = [](OptionsRead& r, const std::string& v) { r.Options.Engine = ParseEngine("--engine", v); }},
        {.Name = "--settings",
         .Group = TheDatabase,
         .Kind = K::Value,
         .ValueName = "FILE",
         .Help = "another settings file than DM_BlobBDE.ini beside the program",
         .Take = [](OptionsRead& r, const std::string& v) { r.Options.SettingsFile = v; }},
        {.Name = "--database",
         .Group = TheDatabase,
         .Kind = K::Value,
         .ValueName = "LOCATION",
         .Help = "a file path (embedded engine) or host[/port]:path (a server), in\nplace of the settings' "
                 "SERVER "
                 "and DBFILE",
         .Scope = S::Run,
         .Bounds = {{&Limits::Port, " PORT",
                     [](const std::string& number) {
                         // A port has no option of its own here, so its bound is tried inside a
                         // whole location: 3050 becomes "localhost/3050:/blobs.fdb". A plain file
                         // path would have no place for it.
                         return std::vector<std::string>{"--database", "localhost/" + number + ":/blobs.fdb"};
                     }}},
         .Vary = &ModeDimension,
         .Take = [](OptionsRead& r,
                    const std::string& v) { r.Options.Database = ParseLocation("--database", v); }},
        {.Name = "--user",
         .Group = TheDatabase,
         .Kind = K::Value,
         .ValueName = "NAME",
         .Help = "in place of ISC_USER and the settings' UserID. The password is the\n"
                 "environment's ISC_PASSWORD, else the settings' Passwd; it is never\n"
                 "taken from the command line or a --config file",
         .Take = [](OptionsRead& r, const std::string& v) { r.Options.User = v; }},
        {.Name = "--create",
         .Group = TheDatabase,
         .Kind = K::Flag,
         .ValueName = "",
         .Help = "make a fresh database with T_BLOB at the location before the run;\n"
                 "it refuses to replace anything already there",
         .Scope = S::Run,
         .Take = [](OptionsRead& r, const std::string&) { r.Options.Create = true; }},
        {.Name = "--recreate",
         .Group = TheDatabase,
         .Kind = K::Flag,
         .ValueName = "",
         .Help = "the same, dropping a Firebird database already there first",
         .Scope = S::Run,
         .Take = [](OptionsRead& r, const std::string&) { r.Options.Create = r.Options.Recreate = true; }},
        {.Name = "--page-size",
         .Group = TheDatabase,
         .Kind = K::Value,
         .ValueName = "N",
         .Help =
             "of the new database: 4096, 8192, 16384 or 32768 ({default})\n(Firebird 3 makes no page above "
             "16384)",
         .Scope = S::Creation,
         .Default = {[](const CommandLine& o) { return std::to_string(o.PageSize); }},
         .Vary = &PageSizeDimension,
         .Take = [](OptionsRead& r,
                    const std::string& v) { r.Options.PageSize = ParsePageSize("--page-size", v); }},
        {.Name = "--forced-writes",
         .Group = TheDatabase,
         .Kind = K::Value,
         .ValueName = "on|off",
         .Help = "of the new database ({default})",
         .Scope = S::Creation,
         .Default = {[](const CommandLine& o) { return std::string(o.ForcedWrites ? "on" : "off"); }},
         .Vary = &ForcedWritesDimension,
         .Take = [](OptionsRead& r,
                    const std::string& v) { r.Options.ForcedWrites = ParseOnOff("--forced-writes", v); }},
        {.Name = "--page-buffers",
         .Group = TheDatabase,
         .Kind = K::Value,
         .ValueName = "N",
         .Help = "stored in the new database's header ({default})",
         .Scope = S::Creation,
         .Default = {nullptr, [] { return std::string("the engine's"); }},
         .Bounds = {{&Limits::PageBuffers}},
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // Unlike the other numbers of the new database, this one has no default figure to
                 // show, so its record gives the default in words and the help reads "default: the
                 // engine's".
                 r.Options.PageBuffers =
                     static_cast<std::int32_t>(ParseWholeNumber("--page-buffers", v, Limits::PageBuffers));
             }},

        {.Name = "--rows-per-transaction",
         .Group = TheWriting,
         .Kind = K::Value,
         .ValueName = "N",
         .Help = "insert N rows, each with its four blobs, in one transaction and commit\n"
                 "once; every figure takes a transaction as one sample of N rows (the\n"
                 "last one of a count may hold fewer), and --rate counts rows\n"
                 "({default})",
         .Default = {nullptr, [] { return std::string("one, or with --batch a batch's"); }},
         .Bounds = {{&Limits::RowsPerTransaction}},
         .Vary = &RowsPerTransactionDimension,
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // Kept as a number of its own beside Writing.Batch. How the two work together is
                 // not settled here, since either may be read first.
                 r.Options.Writing.RowsPerTransaction = ParseRowsPerTransaction("--rows-per-transaction", v);
             }},
        {.Name = "--batch",
         .Group = TheWriting,
         .Kind = K::Value,
         .ValueName = "N",
         .Help = "send the rows through Firebird's batch interface, N an execution, the\n"
                 "ids drawn by the insert itself and the blobs inline in the batch (or\n"
                 "registered when N rows' blobs pass 256 MB); a commit after each batch,\n"
                 "which --rows-per-transaction may cut shorter; 0 row by row\n"
                 "({default}); Firebird 4 and 5 only",
         .Default = {[](const CommandLine& o) { return std::to_string(o.Writing.Batch); }},
         .Bounds = {{&Limits::Batch}},
         .Vary = &BatchDimension,
         .Take = [](OptionsRead& r,
                    const std::string& v) { r.Options.Writing.Batch = ParseBatch("--batch", v); }},
        {.Name = "--writer",
         .Group = TheWriting,
         .Kind = K::Value,
         .ValueName = "window|runner",
         .Help = "which code writes the rows: the window's own insert, which writes\n"
                 "one row a transaction in 65535-byte segments, or the runner's writer,\n"
                 "which writes every way ({default})",
         .Default = {nullptr, [] { return std::string("the window's where it can"); }},
         .Vary = &WriterDimension,
         .Take = [](OptionsRead& r,
                    const std::string& v) { r.Options.Writing.WriterAsked = ParseWriter("--writer", v); }},
        {.Name = "--blob-type",
         .Group = TheWriting,
         .Kind = K::Value,
         .ValueName = "segmented|stream",
         .Help = "the blobs' type in their parameter block ({default})",
         .Default = {[](const CommandLine& o) { return BlobTypeName(o.Writing.Blobs.Type); }},
         .Vary = &BlobTypeDimension,
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // Goes through the same parser as the blob-type dimension; the default in the
                 // help takes the opposite way, from the stored type back to its name by
                 // BlobTypeName().
                 r.Options.Writing.Blobs.Type = ParseBlobType("--blob-type", v);
             }},
        {.Name = "--segment-size",
         .Group = TheWriting,
         .Kind = K::Value,
         .ValueName = "BYTES",
         .Help = "the most bytes of a blob handed over in one call, K allowed (4K;\n"
                 "64K stands for 65535, the most a call takes); {default}",
         .Default = {[](const CommandLine& o) { return std::to_string(o.Writing.Blobs.SegmentBytes); }},
         .Bounds = {{&Limits::SegmentSize}},
         .Vary = &SegmentSizeDimension,
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // Has a parser of its own for the K and for the case that the help names: 64K
                 // would be 65536 bytes, one more than the 16-bit length of a Firebird segment can
                 // say, and so stands for 65535.
                 r.Options.Writing.Blobs.SegmentBytes = ParseSegmentSize("--segment-size", v);
             }},

        {.Name = "--blob",
         .Group = TheBlobs,
         .Kind = K::Repeated,
         .ValueName = "FILE",
         .Help = "up to four times: the files' bytes in BLOB1 to BLOB4, as they are;\n"
                 "the last file fills the blobs left over. A regular file of at most\n"
                 "1 GiB; a FIFO or a device is refused ({default})",
         .Scope = S::Run,
         .Default = {nullptr, BuiltInPictures},
         .Bounds =  // The file's size, which is checked as the file is read.
         {{&Limits::BlobSize, "", [](const std::string&) { return std::vector<std::string>{}; }}},
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // The order in which the files are given is kept, as the first one is for BLOB1,
                 // the second for BLOB2 and so on. The files are not opened here.
                 r.Options.BlobFiles.push_back(v);
                 // The kind Repeated sets no limit by itself, so the count is checked here. The
                 // file is already in the list by then: the fifth one makes the size 5 and throws.
                 if (r.Options.BlobFiles.size() > 4)
                     throw OptionsError("--blob is given at most four times, once a blob");
             },
         .Excludes = "--blob-size",
         .Instead = "give files or sizes"},
        {.Name = "--blob-size",
         .Group = TheBlobs,
         .Kind = K::Value,
         .ValueName = "SIZE[,SIZE...]",
         .Help = "generated bytes that do not compress: 512, 64K, 8M, or up to four\n"
                 "sizes such as 1M,1K,1K,1K, the last filling the blobs left over\n"
                 "({default})",
         .Default = {nullptr, BuiltInPictures},
         .Bounds = {{&Limits::BlobSize}},
         .Vary = &BlobSizeDimension,
         .Take = [](OptionsRead& r,
                    const std::string& v) { r.Options.BlobSizes = ParseBlobSizes("--blob-size", v); }},
        {.Name = "--seed",
         .Group = TheBlobs,
         .Kind = K::Value,
         .ValueName = "N",
         .Help = "the same bytes for the same seed ({default})",
         .Default = {[](const CommandLine& o) { return std::to_string(o.Seed); }},
         .Bounds = {{&Limits::Seed}},
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // The seed is stored unsigned, so Limits::Seed needs a lower bound of zero or
                 // more: the cast would turn -1 into 18446744073709551615.
                 r.Options.Seed = static_cast<std::uint64_t>(ParseWholeNumber("--seed", v, Limits::Seed));
             }},

        {.Name = "--vary",
         .Group = AnExperiment,
         .Kind = K::Repeated,
         .ValueName = "NAME=V1,V2,...",
         .Help = "a dimension of the experiment, given once for each, its values as\n"
                 "its option takes them: {dimensions}; the cells are every combination,\n"
                 "the first the baseline. Unless writer is varied, every cell writes\n"
                 "through the same writer: the runner's when any needs it",
         .Scope = S::Experiment,
         .Bounds = {{&Limits::Cells, "'s cells",
                     [](const std::string& number) {
                         // Makes an experiment with the wanted number of cells out of one
                         // dimension, since each value makes a cell. The text begins with one
                         // value and the loop adds the rest: 3 gives "forced-writes=on,on,on". The
                         // repeated value serves just to reach the number.
                         std::string values = "forced-writes=on";
                         for (int more = std::stoi(number); more > 1; --more)
                             values += ",on";
                         // For zero the loop above does not run and one value would remain, which
                         // is one cell and not none; the empty list says that no arguments give
                         // this number.
                         return std::stoi(number) < 1 ? std::vector<std::string>{}
                                                      : std::vector<std::string>{"--vary", values};
                     }}},
         .Take = [](OptionsRead& r, const std::string& v) { r.Varied.push_back(v); }},
        {.Name = "--blocks",
         .Group = AnExperiment,
         .Kind = K::Value,
         .ValueName = "B",
         .Help = "blocks in which the cells take turns ({default})",
         .Scope = S::Experiment,
         .Default = {[](const CommandLine& o) { return std::to_string(o.Experiment.Blocks); }},
         .Bounds = {{&Limits::Blocks}},
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // Holds the blocks against their own bound. The bound on blocks times rows is
                 // listed once, with --block-rows.
                 r.Options.Experiment.Blocks =
                     static_cast<int>(ParseWholeNumber("--blocks", v, Limits::Blocks));
             }},
        {.Name = "--block-rows",
         .Group = AnExperiment,
         .Kind = K::Value,
         .ValueName = "R",
         .Help = "inserts of each client of a cell in a block ({default})",
         .Scope = S::Experiment,
         .Default = {[](const CommandLine& o) { return std::to_string(o.Experiment.BlockRows); }},
         .Bounds = {{&Limits::BlockRows}, {&Limits::ExperimentRows, " x --blocks", BlocksTimesRows}},
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // The product with --blocks, the second of this record's bounds, is not checked
                 // at this point: --blocks may still follow on the command line, so the product is
                 // known once both have been read.
                 r.Options.Experiment.BlockRows =
                     static_cast<int>(ParseWholeNumber("--block-rows", v, Limits::BlockRows));
             }},
        {.Name = "--dir",
         .Group = AnExperiment,
         .Kind = K::Value,
         .ValueName = "DIR",
         .Help = "where the embedded cells' databases go\n({default})",
         .Scope = S::Experiment,
         .Default = {nullptr, [] { return std::string("a fresh temporary folder"); }},
         .Take = [](OptionsRead& r, const std::string& v) { r.Options.Experiment.Folder = v; }},
        {.Name = "--keep",
         .Group = AnExperiment,
         .Kind = K::Flag,
         .ValueName = "",
         .Help = "keep the cells' databases, which are otherwise removed",
         .Scope = S::Experiment,
         .Take = [](OptionsRead& r, const std::string&) { r.Options.Experiment.Keep = true; }},
        {.Name = "--server",
         .Group = AnExperiment,
         .Kind = K::Value,
         .ValueName = "HOST[/PORT]",
         .Help = "the server of mode=server's cells, with ISC_USER and ISC_PASSWORD",
         .Scope = S::Experiment,
         .Bounds = {{&Limits::Port, " PORT",
                     [](const std::string& number) {
                         // Host and port without a path, unlike the value built for --database, as
                         // the folder on the server has the option --server-dir.
                         return std::vector<std::string>{"--server", "localhost/" + number};
                     }}},
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // The check comes first so that a value it throws on is not stored. What is kept
                 // is the text as given, with the port still in it.
                 CheckServer("--server", v);
                 r.Options.Experiment.Server = v;
             }},
        {.Name = "--server-dir",
         .Group = AnExperiment,
         .Kind = K::Value,
         .ValueName = "DIR",
         .Help = "a folder on the server that it can write the cells' databases to",
         .Scope = S::Experiment,
         .Take = [](OptionsRead& r, const std::string& v) { r.Options.Experiment.ServerFolder = v; }},

        {.Name = "--csv",
         .Group = TheOutput,
         .Kind = K::Value,
         .ValueName = "FILE",
         .Help = "one row per insert: index, id, start, elapsed and its steps, result,\n"
                 "client, phase (run or warmup), start as UTC microseconds, schedule lag;\n"
                 "- for standard output (the report's lines then go to standard error)",
         .Scope = S::Run,
         .Take = [](OptionsRead& r, const std::string& v) { r.Options.CsvFile = v; }},
        {.Name = "--json",
         .Group = TheOutput,
         .Kind = K::Value,
         .ValueName = "FILE",
         .Help = "the summary, the statistics and the settings used (never the password)",
         .Take = [](OptionsRead& r, const std::string& v) { r.Options.JsonFile = v; }},
        {.Name = "--plot",
         .Group = TheOutput,
         .Kind = K::Value,
         .ValueName = "FILE.png",
         .Help = "each insert's time against its index, with a histogram beside it",
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // Checked while the options are read, so that a wrong ending is reported at once
                 // and not after a long run, when the picture is drawn.
                 CheckPng(v);
                 r.Options.PlotFile = v;
             }},
        {.Name = "--report-interval",
         .Group = TheOutput,
         .Kind = K::Value,
         .ValueName = "TIME",
         .Help = "a line on standard error every TIME (5, 0.5, 500ms): rows so\n"
                 "far, rows per second, p50 and p99 of the interval, the time left;\n"
                 "in an experiment, the block and the cell under way and the time left",
         .Bounds = {{&Limits::ReportInterval}},
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // The length and the wish for lines are stored apart, because --interval-log uses
                 // the interval too: it needs a length, one second by its help, without asking for
                 // lines on standard error. Setting the length alone would therefore show nothing.
                 r.Options.Interval = ParseDuration("--report-interval", v, Limits::ReportInterval);
                 r.Options.ReportIntervals = true;
             }},
        {.Name = "--interval-log",
         .Group = TheOutput,
         .Kind = K::Value,
         .ValueName = "FILE",
         .Help = "a CSV row per interval (--report-interval's, else 1 s) as the run\n"
                 "goes: start (UTC microseconds), count, sum, sum of squares, min and\n"
                 "max of the insert times, sum of the commit times; warm-up left out.\n"
                 "Written under its own name as the run goes: a new file, never one\n"
                 "already there",
         .Scope = S::Run,
         .Take = [](OptionsRead& r, const std::string& v) { r.Options.IntervalLogFile = v; }},
        {.Name = "--quiet",
         .Group = TheOutput,
         .Kind = K::Flag,
         .ValueName = "",
         .Help = "only the summary on standard output and only errors on standard\n"
                 "error: no header, no progress line; with --window-lines, the window's\n"
                 "summary lines too, but no line an insert",
         .Take = [](OptionsRead& r, const std::string&) { r.Options.Quiet = true; }},
        {.Name = "--window-lines",
         .Group = TheOutput,
         .Kind = K::Flag,
         .ValueName = "",
         .Help = "the window's own report lines on standard output, exactly as the\n"
                 "window writes them: a line an insert and its summary",
         .Scope = S::Run,
         .Take = [](OptionsRead& r, const std::string&) { r.Options.WindowLines = true; }},

        {.Name = "--help",
         .Group = CompareOptions,
         .Kind = K::Flag,
         .ValueName = "",
         .Help = "show this text",
         .Scope = S::Compare,
         .Configurable = false},
        {.Name = "--plot",
         .Group = CompareOptions,
         .Kind = K::Value,
         .ValueName = "FILE.png",
         .Help = "the runs' distributions of insert times, side by side",
         .Scope = S::Compare,
         .Take =
             [](OptionsRead& r, const std::string& v) {
                 // Fills the same PlotFile as the run's --plot, so the action asked for decides
                 // which picture it names. This record is not Configurable, whereas the run's is.
                 CheckPng(v);
                 r.Options.PlotFile = v;
             },
         .Configurable = false},
    };
}

// text's words in lines of at most width.
std::string Wrapped(const std::string& text, std::size_t width)
{
    // Reading by words treats a newline as a space, so the line breaks written in the text are
    // dropped and runs of spaces become one. An empty text gives an empty result.
    std::istringstream words(text);
    std::string wrapped;
    // The length of the line being filled, in bytes; zero means that no word stands on it yet.
    std::size_t line = 0;
    for (std::string word; words >> word;) {
        // The 1 is the space before the word. At a width of 70, a line of 64 still takes a word of
        // 5, as 64 + 1 + 5 is 70, but a word of 6 goes to the next line. A word longer than the
        // width is not cut: the test for an empty line keeps it from leaving a blank line before
        // it.
        if (line > 0 && line + 1 + word.size() > width) {
            wrapped += '\n';
            line = 0;
        }
        wrapped += (line > 0 ? " " : "") + word;
        // Has to follow the line above, since both ask whether the line was empty before this
        // word; counted first, the first word of a line would get a space before it.
        line += (line > 0 ? 1 : 0) + word.size();
    }
    return wrapped;
}

// "clients, engine (...), ... or blob-size (...)": the dimensions as --vary's help names them.
std::string DimensionsText()
{
    // Reads the finished table, so this must not be called while MakeRecords() runs:
    // OptionRecords() would enter the set-up of its own static a second time, which C++ leaves
    // undefined. That is why the help of --vary holds a placeholder and not the names.
    const std::vector<const VaryDimension*> dimensions = VaryDimensions();
    std::string text;
    for (std::size_t i = 0; i < dimensions.size(); ++i) {
        // Three names come out as "a, b or c". The first position is tested before the last, so a
        // single name gets no " or " before it.
        text += i == 0 ? "" : i + 1 == dimensions.size() ? " or " : ", ";
        text += dimensions[i]->Name;
        // A dimension without a Syntax shows its name alone, as page-size does; mode becomes "mode
        // (embedded,server)".
        if (dimensions[i]->Syntax)
            text += std::string(" (") + dimensions[i]->Syntax + ")";
    }
    return text;
}

}  // namespace

// A value comes before words when a record has both. The two forms differ by the colon: a figure
// reads "default 4", words read "default: a fresh temporary folder".
std::string OptionRecord::DefaultText() const
{
    // Asks a new CommandLine and not the one being read, so the help gives the same defaults
    // whatever options stand beside --help, and a changed default in the struct shows up without
    // an edit here.
    if (Default.Value)
        return "default " + Default.Value(CommandLine());
    if (Default.Without)
        return "default: " + Default.Without();
    // A record whose help has "{default}" therefore needs one of the two, or the brackets around
    // it would print empty.
    return {};
}

std::string OptionRecord::HelpText() const
{
    // A copy, as the placeholders are replaced in place and the record's own text has to stay
    // whole for the next call.
    std::string text = Help;
    // Replaces the first placeholder only; 9 is the length of "{default}", and the 12 below that
    // of "{dimensions}". For --page-buffers the text ends in "(default: the engine's)". The lines
    // are not laid anew after this, so the breaks written in Help have to leave room for the
    // default.
    if (const std::size_t at = text.find("{default}"); at != std::string::npos)
        text.replace(at, 9, DefaultText());
    // The dimensions' names change its lines: they are laid anew.
    if (const std::size_t at = text.find("{dimensions}"); at != std::string::npos)
        text = Wrapped(text.replace(at, 12, DimensionsText()), HelpWidth);
    return text;
}

// Hands out a reference to the one table, which lives until the program ends and is not changed
// after it is built, so a caller may keep pointers to its records.
const std::vector<OptionRecord>& OptionRecords()
{
    // A static inside the function is built at the first call, and C++ lets one thread build it
    // while others wait.
    static const std::vector<OptionRecord> records = MakeRecords();
    return records;
}

// The order is that of the records that own the dimensions, from clients to blob-size, and not the
// order in which the constants are declared above. A dimension that no record points to does not
// exist for --vary.
std::vector<const VaryDimension*> VaryDimensions()
{
    std::vector<const VaryDimension*> dimensions;
    for (const OptionRecord& record : OptionRecords())
        if (record.Vary)
            dimensions.push_back(record.Vary);
    // The list is a new one for each call, but its pointers lead to the constants of this file, so
    // they stay valid after the list is gone.
    return dimensions;
}
