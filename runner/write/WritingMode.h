#pragma once

#include "platform/db/BlobWriting.h"

#include <cstdint>
#include <string>

// How the application writes its rows: how many go into one transaction, and how their blobs are
// handed to the client.
struct WritingMode {
    std::int32_t RowsPerTransaction = 1;
    TBlobWriting Blobs;
    // Rows a batch execution through Firebird's batch interface; 0 for row by row.
    std::int32_t Batch = 0;

    // The window's way: a transaction per row, and blobs in segments of the most bytes a call takes.
    // It runs through the window's own insert; any other way through the runner's writer.
    bool WindowsWay() const
    {
        return RowsPerTransaction == 1 && Blobs.Type == TBlobType::Segmented &&
            Blobs.SegmentBytes == MaxBlobSegment && Batch == 0;
    }
    // The rows of a commit unit: the rows per transaction, or with batches and no rows per
    // transaction asked for, a batch's; a batch never spans two transactions.
    std::int32_t UnitRows() const
    {
        return RowsPerTransaction > 1 || Batch == 0 ? RowsPerTransaction : Batch;
    }
};

// "segmented" or "stream", as --blob-type takes it.
std::string BlobTypeName(TBlobType type);

// "1 row per transaction, segmented blobs in segments of 65535 bytes": the mode as the summary says it.
std::string WritingText(const WritingMode& mode);
