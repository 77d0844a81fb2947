#pragma once

#include <set>

class TestDatabase;

// The types of every blob stored in T_BLOB, as Firebird tells them (isc_info_blob_type): 0 for
// segmented, 1 for stream.
std::set<int> StoredBlobTypes(const TestDatabase& database);
