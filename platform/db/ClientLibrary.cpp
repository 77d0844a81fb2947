#include "platform/db/ClientLibrary.h"

#include "platform/db/FirebirdApi.h"

std::string ClientLibraryVersion()
{
    // The library writes at most 80 characters and their terminator.
    char version[128] = {};
    isc_get_client_version(version);
    return version;
}
