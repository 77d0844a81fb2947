#pragma once

#include "platform/Exception.h"
#include "runner/engine/EngineChoice.h"

#include <optional>
#include <string>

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

// An --engine that names nothing usable; the message says what is missing.
class EngineError : public Exception {
public:
    using Exception::Exception;
};

// Where the set-up installs the runtimes, one folder per version (build/firebird/5.0.4).
std::string InstalledRuntimesFolder();

// The runtime that choice names, checked: a client library for this machine's architecture, and no
// folder on the way to it that others could write to (the process loads code from there). Empty for
// the system's Firebird. Raises EngineError.
std::optional<FirebirdRuntime> FindRuntime(const EngineChoice& choice);

// Why runtime cannot reach a database of that kind (no engine plugin for a file, no remote provider for
// a server); empty when it can.
std::string WhyRuntimeCannotReach(const FirebirdRuntime& runtime, bool embedded);
