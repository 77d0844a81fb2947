#pragma once

#include "bench/ClientsRun.h"

class TestDatabase;

// The tool's own run of several clients (RunClients, behind blob-insert-bench --clients) into
// database, each row carrying the two built-in pictures. Each run connects its clients and waits its
// second before the common start, outside the wall time. Raises when a client cannot connect or a
// row fails.
ClientsRun RunToolClients(const TestDatabase& database, const ClientLoad& load);
