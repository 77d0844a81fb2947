#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

class TestDatabase;

// The types of every blob stored in T_BLOB, as Firebird tells them (isc_info_blob_type): 0 for
// segmented, 1 for stream.
std::set<int> StoredBlobTypes(const TestDatabase& database);

// The longest segment of any blob stored in T_BLOB: as a getSegment loop reads the blobs back, and
// as Firebird tells it (isc_info_blob_max_segment).
struct StoredSegments {
    std::size_t Read = 0;
    std::int64_t Told = 0;
};
StoredSegments LongestStoredSegment(const TestDatabase& database);
