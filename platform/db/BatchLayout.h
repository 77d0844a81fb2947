#pragma once

#include "platform/db/BlobWriting.h"

#include <cstddef>
#include <cstdint>

// How a batch of rows carries its blobs, worked out before any batch is made: what the writer does
// and what the run says it did come from the same rules.

// The most bytes that a batch's buffer holds.
constexpr std::size_t MaxBatchBuffer = 256u << 20;

// Where a batch's rows take their blobs from: inline in the batch's own buffer, or written the
// usual way beforehand and registered with the batch.
enum class TBatchBlobs { Inline, Registered };

// The most bytes that Firebird 4 and 5 store in one segment of a blob that a batch carries inline:
// the engine writes a longer segment as several. Registered blobs keep the segments written.
constexpr std::size_t MaxInlineSegment = 32768;

// What rows rows of blobs blobs of blobBytes in all take of a batch's buffer inline, with room for the
// message and for the headers and alignment of every blob and segment.
std::size_t InlineBufferBytes(std::int32_t rows, std::size_t blobBytes, std::size_t blobs, std::size_t segmentBytes);

// How a batch of rowsPerBatch rows, each with blobs blobs of rowBlobBytes in all written as writing
// says, carries them: inline while they fit in bufferLimit (at most MaxBatchBuffer), else registered.
TBatchBlobs BatchBlobsFor(const TBlobWriting& writing, std::int32_t rowsPerBatch, std::size_t rowBlobBytes,
                          std::size_t blobs, std::size_t bufferLimit = MaxBatchBuffer);

// The most bytes that one stored segment of a segmented blob holds, written as writing says and
// carried as blobs says.
std::size_t StoredSegmentBytes(const TBlobWriting& writing, TBatchBlobs blobs);
