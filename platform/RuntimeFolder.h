#pragma once

// Gives the program the per-user runtime folder that Qt looks for in XDG_RUNTIME_DIR when no desktop
// session has set it: the folder Qt itself would fall back to, made private to the user if missing.
// Without it Qt warns about the missing variable at every start. A folder there that is not the
// user's own, or open to others, is left alone, and Qt's own warning about it still shows. Call it
// before the application object is made.
void ProvideRuntimeFolder();
