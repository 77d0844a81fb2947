#include "runner/engine/EngineInUse.h"

#include "platform/db/ClientLibrary.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace {

// Set for the program's second start: the runtime it was started on, and the FIREBIRD that the
// environment gave its first start, if any.
const char* const StartedOnVariable = "BLOB_INSERT_BENCH_RUNTIME";
const char* const OwnFirebirdVariable = "BLOB_INSERT_BENCH_OWN_FIREBIRD";

std::optional<std::string> Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Firebird 4's libraries ask for libtommath.so.0, which Debian 12 has as libtommath.so.1; the set-up
// links the one name to the other in a folder of its own.
std::string LibraryPath(const FirebirdRuntime& runtime)
{
    std::string path = runtime.LibraryFolder;
    const std::filesystem::path compat = std::filesystem::path(InstalledRuntimesFolder()) / "compat";
    std::error_code error;
    if (std::filesystem::is_directory(compat, error))
        path += ":" + compat.string();
    if (const std::optional<std::string> own = Variable("LD_LIBRARY_PATH"); own && !own->empty())
        path += ":" + *own;
    return path;
}

[[noreturn]] void StartAgainOn(const FirebirdRuntime& runtime, char* argv[])
{
    if (const std::optional<std::string> own = Variable("FIREBIRD"))
        ::setenv(OwnFirebirdVariable, own->c_str(), 1);
    ::setenv(StartedOnVariable, runtime.Root.c_str(), 1);
    ::setenv("FIREBIRD", runtime.Root.c_str(), 1);
    ::setenv("LD_LIBRARY_PATH", LibraryPath(runtime).c_str(), 1);
    ::execv("/proc/self/exe", argv);
    throw Exception("could not start again on " + runtime.Root + ": " + std::strerror(errno));
}

}  // namespace

EngineInUse TakeEngine(const EngineChoice& choice, char* argv[])
{
    EngineInUse engine{choice, FindRuntime(choice), {}, Variable("FIREBIRD")};
    const std::optional<std::string> startedOn = Variable(StartedOnVariable);
    if (engine.Runtime && startedOn != engine.Runtime->Root)
        StartAgainOn(*engine.Runtime, argv);
    if (engine.Runtime) {
        engine.OwnFirebirdVariable = Variable(OwnFirebirdVariable);
        ::unsetenv(OwnFirebirdVariable);
    }
    ::unsetenv(StartedOnVariable);

    engine.ClientLibraryFile = ClientLibraryFile();
    if (!engine.Runtime)
        return engine;
    const std::string given = "--engine " + choice.Text() + ": ";
    std::error_code error;
    if (!std::filesystem::equivalent(engine.ClientLibraryFile, engine.Runtime->ClientLibrary, error))
        throw EngineError(given + "the program loaded " + engine.ClientLibraryFile + ", not " +
                          engine.Runtime->ClientLibrary);
    if (choice.What == EngineChoice::Kind::Installed && ClientLibraryMajorVersion() != choice.Major)
        throw EngineError(given + engine.Runtime->ClientLibrary + " is " + ClientLibraryVersion() +
                          ", not Firebird " + std::to_string(choice.Major));
    return engine;
}
