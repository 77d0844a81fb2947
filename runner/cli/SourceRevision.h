#pragma once

// The commit the program was built from, as `git describe --always --dirty` names it at build time,
// so "-dirty" marks uncommitted changes; "unknown" when it was built outside a git checkout.
const char* SourceRevision();
