/*
 * Compares the two standard streams by device and inode, then asks the kernel which process made
 * the socket.
 */
#include "platform/ParentChannel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

bool StandardStreamsAreParentsChannel()
{
    struct stat input {};
    struct stat output {};
    if (::fstat(STDIN_FILENO, &input) != 0 || ::fstat(STDOUT_FILENO, &output) != 0)
        return false;
    if (!S_ISSOCK(input.st_mode) || input.st_dev != output.st_dev || input.st_ino != output.st_ino)
        return false;
    // A socket pair's peer is the process that made the pair.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(STDIN_FILENO, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    // Once the parent has exited, getppid names the process that adopted this one, which no longer
    // matches the socket's maker.
    return peer.pid == ::getppid();
}
