#pragma once

#include "platform/db/BlobWriting.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Which code writes the rows: the window's own insert, or the runner's writer.
enum class Writer { Window, Runner };

// How the application writes its rows: how many go into one transaction, and how their blobs are
// handed to the client.
struct WritingMode {
    // As given; none when not, for one row a transaction, or with batches a batch's rows.
    std::optional<std::int32_t> RowsPerTransaction;
    TBlobWriting Blobs;
    // The most rows a batch execution through Firebird's batch interface takes; 0 for row by row.
    std::int32_t Batch = 0;
    // As given: the runner's writer even where the window's insert would do, so that set-ups that
    // must be alike in all but what they vary write through the same code. None for whichever fits.
    std::optional<Writer> WriterAsked;

    // The window's way: a transaction per row, and blobs in segments of the most bytes a call takes.
    // It runs through the window's own insert unless the runner's writer is asked for; the window's
    // insert writes no other way.
    bool WindowsWay() const
    {
        return UnitRows() == 1 && Blobs.Type == TBlobType::Segmented && Blobs.SegmentBytes == MaxBlobSegment &&
            Batch == 0;
    }
    Writer WrittenBy() const { return WriterAsked.value_or(WindowsWay() ? Writer::Window : Writer::Runner); }
    // The rows of a commit unit: the rows per transaction given, or with batches and none given, a
    // batch's. A transaction holds one batch execution, of its rows.
    std::int32_t UnitRows() const { return RowsPerTransaction.value_or(Batch > 0 ? Batch : 1); }
};

// "segmented" or "stream", as --blob-type takes it.
std::string BlobTypeName(TBlobType type);

// "window" or "runner", as --writer takes it.
std::string WriterName(Writer writer);

// The most bytes that a stored segment holds where the database stores less than a call hands over:
// in a batch whose rows, of rowBlobBytes of blobs each, carry them inline, segmented blobs in calls
// above MaxInlineSegment. None where the segments are stored as written.
std::optional<std::size_t> CappedSegmentBytes(const WritingMode& mode, std::size_t rowBlobBytes);

// "1 row per transaction, segmented blobs written 65535 bytes a call": the mode as the summary says
// it, for rows of rowBlobBytes of blobs each.
std::string WritingText(const WritingMode& mode, std::size_t rowBlobBytes);
