/*
 * Puts together one string of roff in which four bracketed headings each stand before their
 * entries. Two fixed tables give the examples and the environment variables, ManualFiles() makes
 * the files' list anew on a call, and the exit statuses come from ExitStatus::Table(). The tables
 * hold plain text: ManualInclude() sends it through Roff() and writes the roff requests around it
 * itself. No state is kept between calls.
 */
#include "runner/cli/ManualPage.h"

#include "runner/cli/ExitStatus.h"
#include "runner/engine/FirebirdRuntime.h"

#include <vector>

namespace {

// Text for a roff paragraph: a dash stays a dash, a backslash a backslash.
std::string Roff(const std::string& text)
{
    // Goes byte by byte, so "--time 5m" becomes "\-\-time 5m" and the rest, newlines included,
    // passes unchanged. A dot or an apostrophe is not escaped either, and roff takes a line that
    // begins with one for a request, so an entry's text has to begin its lines with something
    // else.
    std::string roff;
    for (const char c : text)
        roff += c == '-' ? std::string("\\-") : c == '\\' ? std::string("\\e") : std::string(1, c);
    return roff;
}

// The manual page's sections that --help has no room for. Every variable that the runner or the
// window program reads is listed, with what it changes. An example's commands go one a line.
struct ManualEntry {
    // For an example, the sentence that introduces it; for a variable or a file, the term that its
    // description hangs from.
    std::string Name;
    std::string Text;
};
// The commands are printed unfilled, so a newline in the text is a line break on the page. The
// last example compares with run.json, which the first one writes: a changed name there has to
// change in both.
const ManualEntry ManualExamples[] = {
    {"A run of 1000 inserts on a fresh embedded database, its summary in JSON:",
     "blob-insert-bench --database /tmp/blobs.fdb --create --count 1000 --json run.json"},
    {"Four clients for five minutes on a server, with ISC_USER and ISC_PASSWORD exported:",
     "blob-insert-bench --database db.example/3050:/data/blobs.fdb --clients 4 --time 5m"},
    {"Forced writes on against off, interleaved in blocks, each cell a fresh database:",
     "blob-insert-bench --vary forced-writes=on,off --blocks 10 --json experiment.json"},
    {"The same run on Firebird 5, then the two set side by side with a plot:",
     "blob-insert-bench --engine 5 --database /tmp/blobs5.fdb --create --count 1000 --json run5.json\n"
     "blob-insert-bench compare run.json run5.json --plot compare.png"},
};
// The names go out without Roff(), so a name with a dash or a backslash would need it added in
// ManualInclude().
const ManualEntry ManualEnvironment[] = {
    {"ISC_USER",
     "the user who connects, over the settings file's UserID; --user over it. The embedded engine "
     "takes SYSDBA when none is given; a server needs one."},
    {"ISC_PASSWORD",
     "the password, over the settings file's Passwd; never taken from the command line. The embedded "
     "engine checks none; a server location without one is refused before connecting."},
    {"FIREBIRD",
     "the root of the system's Firebird client (its firebird.conf and messages); the summary and the "
     "JSON name it. With --engine 4, 5 or a folder, the program starts itself again with FIREBIRD set "
     "to that runtime, the caller's set aside."},
    {"LD_LIBRARY_PATH",
     "with --engine 4, 5 or a folder, the runtime's library folder goes before it. On the system's "
     "engine, a Firebird client library that it (or LD_PRELOAD) puts first is refused."},
    {"TERM", "unset, empty or dumb: no progress line on standard error, and no bold in compare's table."},
    {"NO_COLOR", "set and not empty: no bold in compare's table on a terminal."},
    {"TMPDIR",
     "where an experiment without --dir makes the temporary folder of its cells' databases, and where "
     "the runtime folder goes when XDG_RUNTIME_DIR is not set (else /tmp)."},
    {"XDG_RUNTIME_DIR",
     "Qt's runtime folder; when it is unset, the runner and the window program make "
     "$TMPDIR/runtime-USER (mode 0700) and set it."},
    {"QT_QPA_PLATFORM",
     "Qt's platform: the runner takes offscreen unless it is set, and needs no display; the window "
     "program takes Qt's own choice."},
    {"QT_XCB_NO_MITSHM",
     "the window program sets it to 1 unless it is set, for X11 servers without shared memory."},
    {"BLOB_INSERT_BENCH_WORKER, BLOB_INSERT_BENCH_RUNTIME, BLOB_INSERT_BENCH_OWN_FIREBIRD",
     "the program's own, set for an experiment's workers and for its start on another engine; "
     "elsewhere they mean nothing and are removed."},
};
// A function rather than a constant table, so that InstalledRuntimesFolder() is asked when the
// page is written and not while the program's globals are being set up.
std::vector<ManualEntry> ManualFiles()
{
    return {
        {"DM_BlobBDE.ini",
         "beside the program: the settings file of the window program, whose DATABASE section gives SERVER, "
         "DBFILE, UserID and Passwd; --settings names another. It is not read when the command line and "
         "the environment give what it would, nor when it is not there and only the user or the password "
         "would come from it."},
        {"blob-insert-bench.log",
         "beside the program: the log, in the window's words, of a settings file's problems and of the "
         "connections that failed."},
        {"the database",
         "--database's location, else the settings file's: a file for the embedded engine, or "
         "host[/port]:path on a server; --create makes it, with the table T_BLOB."},
        {InstalledRuntimesFolder(),
         "the Firebird runtimes that --engine 4 and 5 name, each in a folder of its version."},
    };
}

}  // namespace

std::string ManualInclude()
{
    std::string text = "[EXAMPLES]\n";
    // The font changes are put around Roff()'s result: passed through it, their own backslashes
    // would be escaped and printed as text. Between .nf and .fi roff keeps the line breaks as they
    // are.
    for (const auto& [what, commands] : ManualExamples)
        text += ".PP\n" + Roff(what) + "\n.IP\n.nf\n\\f(CW" + Roff(commands) + "\\fR\n.fi\n";
    text += "[ENVIRONMENT]\n";
    // .TP takes the line after it as the term and what follows as the indented description, so the
    // name has to stay on one line.
    for (const auto& [name, read] : ManualEnvironment)
        text += ".TP\n.B " + name + "\n" + Roff(read) + "\n";
    text += "[FILES]\n";
    // Here the name is escaped as well, since file names such as blob-insert-bench.log have
    // dashes.
    for (const auto& [file, what] : ManualFiles())
        text += ".TP\n.I " + Roff(file) + "\n" + Roff(what) + "\n";
    text += "[EXIT STATUS]\n";
    for (const ExitStatus::Meaning& status : ExitStatus::Table())
        text += ".TP\n.B " + Roff(status.Code) + "\n" + Roff(status.Text) + "\n";
    return text;
}
