#pragma once

// Whether the program's standard streams are terminals, where a progress line rewritten in place can
// be shown.
namespace Terminal {

bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

// Whether the terminal may be sent escapes: not where TERM says "dumb" (or nothing), which rewrites no
// line in place, nor, for colour and bold, where NO_COLOR is set to anything (no-color.org).
bool TakesEscapes();
bool TakesColour();

}  // namespace Terminal
