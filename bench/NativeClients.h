#pragma once

#include "bench/ClientsRun.h"

class TestDatabase;

// The reference loop as several clients of database, each on a thread of its own with a connection
// of its own, all inserting into its one table. All connect before the common start, which the wall
// time counts from; a client that fails raises here once every client has ended.
ClientsRun RunNativeClients(const TestDatabase& database, const ClientLoad& load);
