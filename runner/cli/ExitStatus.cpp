/*
 * Builds the list of exit statuses that the help prints, in rising order. The codes and the count
 * of failures in a row are put in from their constants, so a changed constant changes the text
 * too, while the wording around them is kept by hand.
 */
#include "runner/cli/ExitStatus.h"

#include "runner/load/ClientFront.h"

// Each Text is one paragraph without line breaks, because a listing wraps it to its own width. A
// Code has to stay within 9 characters, the column that ExitStatusText pads it to.
std::vector<ExitStatus::Meaning> ExitStatus::Table()
{
    // InterruptedBy(0) is 128 + 0, so the last code reads "128+n" without a second copy of the
    // 128.
    return {
        {std::to_string(Committed), "every insert made was committed (a run of no inserts too)"},
        {std::to_string(Failed),
         "the database could not be reached (standard error and the log beside the program say why); "
         "Firebird could not drop or create it, or made it with another page size than asked for (what "
         "the run made is removed again); standard output or a file could not be written (the others "
         "are written); or an experiment's worker ended, was killed or fell silent"},
        {std::to_string(BadCommandLine),
         "a command line that cannot be run, refused before Firebird is called: for --create or "
         "--recreate, a path that leads to anything but a regular file or nothing, a file already there "
         "(for --recreate, one that is no Firebird database, or one in use), a page size that the engine "
         "is known not to make; an --engine that names nothing usable, or a client library loaded that "
         "is not its; a server location without a user or a password; an output that cannot be made, "
         "blob or --config file that cannot be used; a load that needs more memory than there is"},
        {std::to_string(InsertFailed),
         "the run was made, but an insert was rolled back or failed; the runner's own writer stops a "
         "client at a failure that every later transaction would meet (a missing table or generator, no "
         "permission) and after " +
             std::to_string(ClientFront::MaxFailedInRow) +
             " failed in a row, update conflicts and lock timeouts not counted"},
        {std::to_string(InterruptedBy(0)) + "+n",
         "killed by signal n (as a shell shows it): an interrupted run writes everything, then ends by "
         "the signal itself, so that a shell loop stops"},
    };
}
