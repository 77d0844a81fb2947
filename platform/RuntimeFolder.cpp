/*
 * Keeps a non-empty XDG_RUNTIME_DIR; otherwise exports a per-user folder once its type, owner and
 * mode are checked.
 */
#include "platform/RuntimeFolder.h"

#include <cstdlib>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

void ProvideRuntimeFolder()
{
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set && *set)
        return;
    const char* temporary = std::getenv("TMPDIR");
    const passwd* user = ::getpwuid(::geteuid());
    // With TMPDIR unset, user ann gets /tmp/runtime-ann; user id 1000 without a passwd entry gets
    // /tmp/runtime-1000.
    const std::string folder = std::string(temporary && *temporary ? temporary : "/tmp") + "/runtime-" +
        (user ? user->pw_name : std::to_string(::geteuid()));
    ::mkdir(folder.c_str(), 0700);
    // The result of mkdir is ignored because it also fails when the folder already exists; this
    // status decides either way.
    struct stat status { };
    // lstat: a symbolic link planted at that name is not followed.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 0777) != 0700)
        return;
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}
