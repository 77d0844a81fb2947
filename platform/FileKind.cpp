/*
 * Tests the file type bits of a stat mode one after another, ignoring permissions; a mode that
 * matches no test gets the last name.
 */
#include "platform/FileKind.h"

#include <sys/stat.h>

std::string FileKindName(mode_t mode)
{
    if (S_ISREG(mode))
        return "a regular file";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a symbolic link";
}
