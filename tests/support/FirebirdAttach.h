#pragma once

// Tests that talk to Firebird's own interfaces, below platform/db's.

#include "platform/db/FirebirdApi.h"

class TestDatabase;

// A new attachment to database, whose one reference the caller owns.
Firebird::IAttachment* AttachDirectly(const TestDatabase& database);
