#pragma once

// Whether the program's standard streams are terminals, where a progress line rewritten in place can
// be shown.
namespace Terminal {

bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

}  // namespace Terminal
