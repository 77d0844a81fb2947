/*
 * Zeroes the soft and the hard limit; child processes inherit both.
 */
#include "platform/CoreFiles.h"

#include <sys/resource.h>

void DisableCoreFiles()
{
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}
