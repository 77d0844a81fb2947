#pragma once

#include <cstdint>
#include <set>
#include <string>

class TestDatabase;

// Puts database triggers in place that make the commit of every transaction that inserted the T_BLOB
// row with this ID fail with an exception: the database refuses while the connection stays up.
void RefuseCommitsOfRow(const TestDatabase& database, std::int32_t id);

// The sockets of this process connected to the port of server, given as the settings name it:
// "host/port", or a host alone for Firebird's port 3050.
std::set<int> SocketsTo(const std::string& server);

// Shuts the sockets down as a lost network would: the client's next exchange on them fails, while
// the server lives on and only sees its connections end.
void Cut(const std::set<int>& sockets);
