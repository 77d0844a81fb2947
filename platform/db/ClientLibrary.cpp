/*
 * Asks the loaded Firebird client library for its version and the dynamic linker for the library's
 * file. The major version then decides which engine plugin EmbeddedEngineOnly names.
 */
#include "platform/db/ClientLibrary.h"

#include "platform/db/FirebirdApi.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

std::string ClientLibraryVersion()
{
    // The library writes at most 80 characters and their terminator.
    char version[128] = {};
    isc_get_client_version(version);
    return version;
}

int ClientLibraryMajorVersion()
{
    // The major version sits above the low byte: 0x0300, Firebird 3.0, gives 3.
    return static_cast<int>(fbapi::Util()->getClientVersion() >> 8);
}

std::string ClientLibraryFile()
{
    Dl_info library{};
    if (::dladdr(reinterpret_cast<void*>(&Firebird::fb_get_master_interface), &library) == 0 ||
        !library.dli_fname)
        return {};
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(library.dli_fname, error);
    // A path that cannot be resolved is returned as the linker reports it.
    return error ? library.dli_fname : file.string();
}

const char* EmbeddedEngineOnly()
{
    return ClientLibraryMajorVersion() >= 4 ? "Providers = Engine13" : "Providers = Engine12";
}
