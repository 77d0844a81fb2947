#pragma once

#include "platform/Exception.h"
#include "runner/engine/EngineChoice.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A Firebird runtime other than the system's: a wheel's firebird/embedded/runtime folder, or an
// installation such as /opt/firebird with its library in lib/.
struct FirebirdRuntime {
    // What FIREBIRD names: the folder of plugins/, firebird.conf and firebird.msg.
    std::string Root;
    // The folder of libfbclient.so.2.
    std::string LibraryFolder;
    std::string ClientLibrary;
    // plugins/libEngine13.so (or 12); empty for an installation of the client alone.
    std::string EnginePlugin;
    // firebird.conf leaves Providers at its default or lists Remote in it: servers can be reached.
    bool ReachesServers = true;
};

// An engine that names nothing usable; the message says what is missing, without the option that
// named the engine, which the command line adds.
class EngineError : public Exception {
public:
    EngineError(EngineChoice of, const std::string& message) : Exception(message), of_(std::move(of)) { }
    const EngineChoice& Of() const { return of_; }

private:
    EngineChoice of_;
};

// Where the set-up installs the runtimes, one folder per version (build/firebird/5.0.4).
std::string InstalledRuntimesFolder();

// The runtime that choice names, checked: a client library for this machine's architecture, no file or
// folder of it that another user could change (the process loads code and takes settings from there),
// and a start of the program on it that gets past the loader. Empty for the system's Firebird. Raises
// EngineError.
std::optional<FirebirdRuntime> FindRuntime(const EngineChoice& choice);

// The LD_LIBRARY_PATH that the program runs with on runtime: its library folder, the set-up's compat/
// folder, then the environment's own path.
std::string RuntimeLibraryPath(const FirebirdRuntime& runtime);

// The environment that the program is started with on runtime, as execve takes it ("NAME=value"):
// this process's, with FIREBIRD naming the runtime's folder and RuntimeLibraryPath as LD_LIBRARY_PATH,
// and the variables of more over it; with no runtime (the system's Firebird) this process's and more.
// The program's restart on an engine, its trial start and an experiment's workers all start on it.
std::vector<std::string> ProgramEnvironment(const std::optional<FirebirdRuntime>& runtime,
                                            const std::map<std::string, std::string>& more = {});

// Why runtime cannot reach a database of that kind (no engine plugin for a file, no remote provider for
// a server); empty when it can.
std::string WhyRuntimeCannotReach(const FirebirdRuntime& runtime, bool embedded);
