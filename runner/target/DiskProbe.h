#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How long the disk under a database takes for a page write made as the engine makes it, apart from
// anything the engine itself does: the floor under the time of an insert that has to write pages.
struct DiskProbeResult {
    std::string Folder;
    int PageSize = 0;
    // Whether the writes went through O_DSYNC, as with forced writes on.
    bool Synced = false;
    std::size_t Writes = 0;
    // Over the writes' times in microseconds; nearest-rank percentiles.
    std::int64_t P50Us = 0;
    std::int64_t P99Us = 0;
    double MeanUs = 0;
};

// Times writes overwrites of one page of pageSize bytes each in a scratch file of its own in folder
// (the database file's), opened as the engine opens the database with forcedWrites on or off, at
// page-aligned offsets spread over the file. pageSize and writes must be positive. Raises Exception
// naming the folder and the OS error when the folder cannot take the file or a write fails; the file
// is gone either way.
DiskProbeResult ProbeDisk(const std::string& folder, int pageSize, bool forcedWrites, int writes = 200);
