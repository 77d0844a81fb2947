#pragma once

#include <string>
#include <vector>

// The runner's exit statuses, as its --help and its manual page list them from Table().
namespace ExitStatus {

// Every insert made was committed; a run of no inserts too.
constexpr int Committed = 0;
// The database could not be reached, or a file (standard output included) could not be written.
constexpr int Failed = 1;
// A command line that cannot be run.
constexpr int BadCommandLine = 2;
// The run was made, but an insert was rolled back or raised.
constexpr int InsertFailed = 3;
// Interrupted by signal n, after everything was written: 128 + n, as a shell shows it. The program
// then ends by the signal itself (SignalWatch::EndProcessBy), so that a shell's loop, make or CI sees
// it killed by the signal and stops as it would for any other program.
constexpr int InterruptedBy(int signal)
{
    return 128 + signal;
}

// What a status says, in one paragraph that each listing wraps as it needs.
struct Meaning {
    std::string Code;  // "0", or "128+n" for InterruptedBy
    std::string Text;
};
// Every status above, in order.
std::vector<Meaning> Table();

}  // namespace ExitStatus
