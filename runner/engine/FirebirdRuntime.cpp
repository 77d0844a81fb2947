#include "runner/engine/FirebirdRuntime.h"

#include "platform/FileKind.h"
#include "platform/db/ClientLibrary.h"
#include "runner/engine/RuntimeFiles.h"
#include "runner/engine/StartTrial.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <system_error>
#include <vector>

#include <sys/stat.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* const ClientLibraryName = "libfbclient.so.2";

bool IsFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The runtime in folder: a wheel's runtime folder itself, an installation with lib/, or the folder
// that pip installed a wheel into.
std::optional<FirebirdRuntime> RuntimeIn(const fs::path& folder)
{
    const struct {
        fs::path Root;
        fs::path Library;
    } layouts[] = {{folder, folder},
                   {folder, folder / "lib"},
                   {folder / "firebird/embedded/runtime", folder / "firebird/embedded/runtime"}};
    for (const auto& layout : layouts) {
        if (!IsFile(layout.Library / ClientLibraryName))
            continue;
        FirebirdRuntime runtime;
        runtime.Root = layout.Root.string();
        runtime.LibraryFolder = layout.Library.string();
        runtime.ClientLibrary = (layout.Library / ClientLibraryName).string();
        for (const char* plugin : {"plugins/libEngine13.so", "plugins/libEngine12.so"})
            if (IsFile(layout.Root / plugin)) {
                runtime.EnginePlugin = (layout.Root / plugin).string();
                break;
            }
        return runtime;
    }
    return std::nullopt;
}

// "5.0.4" before "5.0.10": the version's numbers compared one by one.
std::vector<int> VersionNumbers(const std::string& name)
{
    std::vector<int> numbers;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t end = std::min(name.find('.', at), name.size());
        numbers.push_back(std::atoi(name.substr(at, end - at).c_str()));
        at = end + 1;
    }
    return numbers;
}

FirebirdRuntime InstalledRuntime(const EngineChoice& choice)
{
    const int major = choice.Major;
    const fs::path folder = InstalledRuntimesFolder();
    const std::regex versionOfMajor(std::to_string(major) + R"(\.\d+\.\d+)");
    std::optional<fs::path> newest;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, versionOfMajor) &&
            (!newest || VersionNumbers(name) > VersionNumbers(newest->filename().string())))
            newest = entry.path();
    }
    std::optional<FirebirdRuntime> runtime = newest ? RuntimeIn(*newest) : std::nullopt;
    if (!runtime)
        throw EngineError(
            choice,
            "Firebird " + std::to_string(major) + " is not installed in " + folder.string() +
                " (scripts/run.sh and scripts/test.sh install 4 and 5); 3 is the system's, or name "
                "the folder of a Firebird runtime");
    return *runtime;
}

// The first bytes of an ELF file that say which machines can load it: its class, byte order and
// machine.
std::optional<std::string> ElfMachine(const std::string& file)
{
    char header[20] = {};
    std::ifstream in(file, std::ios::binary);
    if (!in.read(header, sizeof header) ||
        std::memcmp(header,
                    "\x7f"
                    "ELF",
                    4) != 0)
        return std::nullopt;
    return std::string(header + 4, 2) + std::string(header + 18, 2);
}

void CheckLoadableHere(const EngineChoice& choice, const std::string& library)
{
    const std::optional<std::string> machine = ElfMachine(library);
    if (!machine)
        throw EngineError(choice, library + " is not a shared library");
    if (machine != ElfMachine("/proc/self/exe"))
        throw EngineError(choice, library + " is a library for another kind of machine than this program's");
}

// The program's restart on the runtime fails in the loader, before any message of its own could say
// why (a library that is not Firebird's, or one that needs a library that is not there): a start of the
// program as the restart makes it is tried first. A library already loaded here needs no trial.
void CheckStartsOn(const EngineChoice& choice, const FirebirdRuntime& runtime)
{
    std::error_code error;
    if (fs::equivalent(ClientLibraryFile(), runtime.ClientLibrary, error))
        return;
    const std::string why = WhyProgramWouldNotStart(ProgramEnvironment(runtime, {{"LD_BIND_NOW", "1"}}));
    if (!why.empty())
        throw EngineError(choice, "its client library cannot be loaded: " + why);
}

// Whether the runtime's firebird.conf lets its client reach servers: Providers left at its default,
// or listing Remote.
bool ListsRemoteProvider(const fs::path& root)
{
    std::ifstream conf(root / "firebird.conf");
    const std::regex providers(R"(^\s*Providers\s*=\s*(.*)$)", std::regex::icase);
    const std::regex remote(R"((^|[\s,])Remote($|[\s,]))", std::regex::icase);
    bool reaches = true;
    std::smatch match;
    for (std::string line; std::getline(conf, line);)
        if (std::regex_match(line, match, providers))
            reaches = std::regex_search(match[1].str(), remote);
    return reaches;
}

}  // namespace

std::string InstalledRuntimesFolder()
{
    return FIREBIRD_RUNTIMES_DIR;
}

// Firebird 4's libraries ask for libtommath.so.0, which Debian 12 has as libtommath.so.1; the set-up
// links the one name to the other in a folder of its own.
std::string RuntimeLibraryPath(const FirebirdRuntime& runtime)
{
    std::string path = runtime.LibraryFolder;
    const fs::path compat = fs::path(InstalledRuntimesFolder()) / "compat";
    std::error_code error;
    if (fs::is_directory(compat, error))
        path += ":" + compat.string();
    if (const char* own = std::getenv("LD_LIBRARY_PATH"); own && *own)
        path += ":" + std::string(own);
    return path;
}

std::vector<std::string> ProgramEnvironment(const std::optional<FirebirdRuntime>& runtime,
                                            const std::map<std::string, std::string>& more)
{
    std::map<std::string, std::string> set;
    if (runtime)
        set = {{"FIREBIRD", runtime->Root}, {"LD_LIBRARY_PATH", RuntimeLibraryPath(*runtime)}};
    for (const auto& [name, value] : more)
        set[name] = value;
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (set.count(text.substr(0, text.find('='))) == 0)
            environment.push_back(text);
    }
    for (const auto& [name, value] : set)
        environment.push_back(name + "=" + value);
    return environment;
}

std::optional<FirebirdRuntime> FindRuntime(const EngineChoice& choice)
{
    if (choice.System())
        return std::nullopt;
    FirebirdRuntime runtime;
    if (choice.What == EngineChoice::Kind::Installed) {
        runtime = InstalledRuntime(choice);
    } else {
        struct stat status { };
        if (::stat(choice.Folder.c_str(), &status) != 0)
            throw EngineError(choice, "no such folder");
        if (!S_ISDIR(status.st_mode))
            throw EngineError(choice,
                              FileKindName(status.st_mode) + ", not the folder of a Firebird runtime");
        std::optional<FirebirdRuntime> found = RuntimeIn(choice.Folder);
        if (!found)
            throw EngineError(choice,
                              std::string("no Firebird client library in it (") + ClientLibraryName +
                                  ", lib/" + ClientLibraryName + " or firebird/embedded/runtime/" +
                                  ClientLibraryName + ")");
        runtime = *found;
    }
    for (std::string* path : {&runtime.Root, &runtime.LibraryFolder, &runtime.ClientLibrary})
        *path = fs::absolute(*path).lexically_normal().string();
    if (!runtime.EnginePlugin.empty())
        runtime.EnginePlugin = fs::absolute(runtime.EnginePlugin).lexically_normal().string();
    CheckLoadableHere(choice, runtime.ClientLibrary);
    // Another user who could change what the program loads or reads could run code as this one.
    if (const std::string why = FirstRuntimeFileOpenToOthers(runtime); !why.empty())
        throw EngineError(choice, why);
    CheckStartsOn(choice, runtime);
    runtime.ReachesServers = ListsRemoteProvider(runtime.Root);
    return runtime;
}

std::string WhyRuntimeCannotReach(const FirebirdRuntime& runtime, bool embedded)
{
    if (embedded && runtime.EnginePlugin.empty())
        return runtime.Root +
            " holds no engine plugin (plugins/libEngine13.so): a client alone reaches servers only, "
            "so give a host:path location, or a runtime with its engine";
    if (!embedded && !runtime.ReachesServers)
        return runtime.Root +
            "/firebird.conf leaves the Remote provider out of Providers: it reaches no "
            "server";
    return {};
}
