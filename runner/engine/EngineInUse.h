#pragma once

#include "runner/engine/EngineChoice.h"
#include "runner/engine/FirebirdRuntime.h"

#include <optional>
#include <string>

// The Firebird that this process runs on, as it was chosen and found.
struct EngineInUse {
    EngineChoice Choice;
    // Empty for the system's Firebird.
    std::optional<FirebirdRuntime> Runtime;
    std::string ClientLibraryFile;
    // The FIREBIRD that the environment gave the program, which the system's Firebird is left to read
    // and another engine overrides.
    std::optional<std::string> OwnFirebirdVariable;
};

// Puts the process on choice's Firebird, first thing, before any call into a client library: the
// system's is the library that the program is linked with, checked to be Firebird 3 (the environment's
// LD_LIBRARY_PATH can put another before it); for another one the program starts itself again (this
// call does not return then) with FIREBIRD naming the runtime's folder and the runtime's libraries
// first on LD_LIBRARY_PATH, and in that second start it checks that the library loaded is the
// runtime's. Raises EngineError when choice names nothing usable or the library loaded is not its,
// Exception when the program cannot start itself again.
EngineInUse TakeEngine(const EngineChoice& choice, char* argv[]);

// The Firebird of a process that was started on runtime (ProgramEnvironment), or on the system's
// Firebird with none, checked as TakeEngine checks its second start: the library loaded is the
// runtime's, or Firebird 3's for the system's. For a process whose starter found the runtime, which it
// takes as found. Raises EngineError.
EngineInUse EngineStartedOn(const EngineChoice& choice, std::optional<FirebirdRuntime> runtime);
