/*
 * Asks isatty about the two standard streams, and reads TERM and NO_COLOR afresh on each call;
 * colour needs everything that escapes need, and an empty NO_COLOR does not refuse it.
 */
#include "platform/Terminal.h"

#include <cstdlib>
#include <string_view>

#include <unistd.h>

namespace Terminal {

bool StandardOutputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

bool StandardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace Terminal

bool Terminal::TakesEscapes()
{
    const char* const term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

bool Terminal::TakesColour()
{
    const char* const noColour = std::getenv("NO_COLOR");
    return TakesEscapes() && (noColour == nullptr || *noColour == '\0');
}
