/*
 * Makes commits fail on purpose in two ways: through triggers, so that the database itself
 * refuses, and by shutting down this process's own sockets under a live connection. SocketsTo
 * finds those sockets among the descriptors in /proc/self/fd, and a caller hands Cut the ones it
 * wants to lose.
 */
#include "tests/platform/db/ConnectionFaults.h"

#include "tests/support/TestDatabase.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

void RefuseCommitsOfRow(const TestDatabase& database, std::int32_t id)
{
    // The insert trigger leaves a mark in its transaction's own context and the commit trigger
    // looks for it there, so other transactions still commit. SET TERM lets the trigger bodies
    // contain semicolons.
    database.Execute("SET TERM ^;\n"
                     "CREATE EXCEPTION E_COMMIT_REFUSED 'this commit is refused on purpose'^\n"
                     "CREATE TRIGGER T_BLOB_MARK_REFUSED FOR T_BLOB AFTER INSERT AS\n"
                     "  DECLARE DONE INTEGER;\n"
                     "BEGIN\n"
                     "  IF (NEW.ID = " +
                     std::to_string(id) +
                     ") THEN\n"
                     "    DONE = RDB$SET_CONTEXT('USER_TRANSACTION', 'REFUSE_COMMIT', '1');\n"
                     "END^\n"
                     "CREATE TRIGGER T_REFUSE_COMMIT ON TRANSACTION COMMIT AS\n"
                     "BEGIN\n"
                     "  IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'REFUSE_COMMIT') = '1') THEN\n"
                     "    EXCEPTION E_COMMIT_REFUSED;\n"
                     "END^\n"
                     "SET TERM ;^\n");
}

namespace {

// The TCP port at the far end of a socket, in network byte order; 0 for any other socket.
in_port_t PeerPort(int fd)
{
    struct stat status { };
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode) ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return 0;
    if (peer.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(peer).sin_port;
    if (peer.ss_family == AF_INET6)
        return reinterpret_cast<const sockaddr_in6&>(peer).sin6_port;
    return 0;
}

}  // namespace

std::set<int> SocketsTo(const std::string& server)
{
    const std::size_t slash = server.find('/');
    // "host/3051" gives 3051, "host" gives 3050; a port that is not a number makes stoi throw.
    const int port = slash == std::string::npos ? 3050 : std::stoi(server.substr(slash + 1));
    std::set<int> sockets;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        // Only the port is compared, so a connection to the same port on another host is found
        // too.
        if (PeerPort(fd) == htons(static_cast<in_port_t>(port)))
            sockets.insert(fd);
    }
    return sockets;
}

void Cut(const std::set<int>& sockets)
{
    // Shut down, not closed: the descriptors stay with their owner, and their numbers cannot be
    // reused under it.
    for (int fd : sockets)
        ::shutdown(fd, SHUT_RDWR);
}
