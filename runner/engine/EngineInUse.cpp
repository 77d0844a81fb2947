#include "runner/engine/EngineInUse.h"

#include "platform/db/ClientLibrary.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// Set for the program's second start: the runtime it was started on, and the FIREBIRD that the
// environment gave its first start, if any.
const char* const StartedOnVariable = "BLOB_INSERT_BENCH_RUNTIME";
const char* const OwnFirebirdVariable = "BLOB_INSERT_BENCH_OWN_FIREBIRD";

// What the first start leaves for the second: the process keeps its number through the restart,
// which a variable in anyone's environment cannot know beforehand, so it changes nothing there.
std::string StartedOn(const FirebirdRuntime& runtime)
{
    return std::to_string(::getpid()) + ":" + runtime.Root;
}

std::optional<std::string> Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

[[noreturn]] void StartAgainOn(const FirebirdRuntime& runtime, char* argv[])
{
    std::map<std::string, std::string> more{{StartedOnVariable, StartedOn(runtime)}};
    if (const std::optional<std::string> own = Variable("FIREBIRD"))
        more[OwnFirebirdVariable] = *own;
    std::vector<std::string> environment = ProgramEnvironment(runtime, more);
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    ::execve("/proc/self/exe", argv, envp.data());
    throw Exception("could not start again on " + runtime.Root + ": " + std::strerror(errno));
}

// The program is linked with the system's client library, but the loader takes the first
// libfbclient.so.2 that LD_LIBRARY_PATH or LD_PRELOAD names: a run that says "the system's Firebird"
// must not be made on another one. Only the library already loaded is asked, before any connection.
void CheckSystemsLibrary(const EngineInUse& engine)
{
    const int major = ClientLibraryMajorVersion();
    if (major == SystemMajorVersion)
        return;
    const std::string loaded = std::to_string(major);
    throw EngineError(engine.Choice,
                      "the program loaded " + engine.ClientLibraryFile + " (" + ClientLibraryVersion() +
                          "), Firebird " + loaded + "'s client, not the system's Firebird " +
                          std::to_string(SystemMajorVersion) +
                          "'s; the environment's LD_LIBRARY_PATH or LD_PRELOAD put it first: "
                          "leave it out, or give --engine " +
                          loaded + " or its runtime's folder");
}

}  // namespace

EngineInUse TakeEngine(const EngineChoice& choice, char* argv[])
{
    std::optional<FirebirdRuntime> runtime = FindRuntime(choice);
    const bool restarted = runtime && Variable(StartedOnVariable) == StartedOn(*runtime);
    if (runtime && !restarted) {
        ::unsetenv(OwnFirebirdVariable);
        StartAgainOn(*runtime, argv);
    }
    const std::optional<std::string> own = Variable(restarted ? OwnFirebirdVariable : "FIREBIRD");
    ::unsetenv(OwnFirebirdVariable);
    ::unsetenv(StartedOnVariable);
    EngineInUse engine = EngineStartedOn(choice, std::move(runtime));
    engine.OwnFirebirdVariable = own;
    return engine;
}

EngineInUse EngineStartedOn(const EngineChoice& choice, std::optional<FirebirdRuntime> runtime)
{
    EngineInUse engine{choice, std::move(runtime), ClientLibraryFile(), {}};
    if (!engine.Runtime) {
        CheckSystemsLibrary(engine);
        return engine;
    }
    std::error_code error;
    if (!std::filesystem::equivalent(engine.ClientLibraryFile, engine.Runtime->ClientLibrary, error))
        throw EngineError(choice,
                          "the program loaded " + engine.ClientLibraryFile + ", not " +
                              engine.Runtime->ClientLibrary);
    if (choice.What == EngineChoice::Kind::Installed && ClientLibraryMajorVersion() != choice.Major)
        throw EngineError(choice,
                          engine.Runtime->ClientLibrary + " is " + ClientLibraryVersion() +
                              ", not Firebird " + std::to_string(choice.Major));
    return engine;
}
